#pragma once

// The one mechanism behind every wire model. A model is declared by a field
// table, one F(member, "wire_key", Type, Presence, default) row per member, in
// member order:
//
//   #define BRANNOC_FILE_SELECT_FIELDS(F)
//       F(uuid, "uuid", std::string, Required, std::nullopt)
//       F(versionId, "version_id", int64_t, Optional, std::nullopt)
//
// (with line continuations)
//   BRANNOC_DECLARE_MODEL(FileSelect, BRANNOC_FILE_SELECT_FIELDS)
//
// and defined in one .cpp with BRANNOC_DEFINE_MODEL(FileSelect). The table
// drives building, equality, hash, text form and JSON; see model_codec.h.
//
// Types: std::string, int64_t, bool, Number, sorvan::DateTime, Date, a wire
// enumeration, JsonValue, List<T>, Map<T>, another model, AnyOf<...>
// (only as the single, keyless member of a model written as a bare value);
// Secret<std::string> is text shown masked in the text form. The default is
// std::nullopt except for Defaulted members.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "common/date_time.h"
#include "service_client/model/any_of.h"
#include "service_client/model/date.h"
#include "service_client/model/json_value.h"
#include "service_client/model/map.h"
#include "service_client/model/model_errors.h"
#include "service_client/model/number.h"
#include "service_client/model/wire_enum.h"

namespace brannoc {

// How a member is built, written and read.
//   Required:  always present; always written; must be read (lists and maps
//              build empty and nested models from an empty builder).
//   Optional:  may be absent; written only when present.
//   Defaulted: as Optional, but every new builder starts with the default.
//   Nullable:  may be absent; always written, as null when absent.
enum class Presence { Required, Optional, Defaulted, Nullable };

template <class T>
struct Secret;

template <class T>
concept WireModel = requires
{
    typename T::Builder;
    typename T::Data;
    T::kClassName;
};

namespace detail {

template <class T>
struct Unsecret
{
    using type = T;
    static constexpr bool secret = false;
};
template <class T>
struct Unsecret<Secret<T>>
{
    using type = T;
    static constexpr bool secret = true;
};
template <class T>
using Stored = typename Unsecret<T>::type;

template <class T>
struct SlotOf
{
    using type = T;
};
template <WireModel T>
struct SlotOf<T>
{
    using type = typename T::Builder;
};
// What a builder holds for a member: the value, or a nested builder of a model.
template <class T>
using Slot = typename SlotOf<Stored<T>>::type;

template <class T>
struct IsList : std::false_type
{
};
template <class T>
struct IsList<std::vector<T>> : std::true_type
{
};
template <class T>
struct IsMap : std::false_type
{
};
template <class T>
struct IsMap<Map<T>> : std::true_type
{
};
template <class T>
struct IsAnyOf : std::false_type
{
};
template <class... A>
struct IsAnyOf<AnyOf<A...>> : std::true_type
{
};

template <Presence P, class T>
using Access = std::conditional_t<P == Presence::Required, const T&, const std::optional<T>&>;

template <Presence P, class T>
Access<P, T> access(const std::optional<T>& v)
{
    if constexpr (P == Presence::Required)
        return *v;
    else
        return v;
}

// Builder accessor: a plain member gives its slot; a list, map or nested
// model member gives its nested builder, created empty when missing.
template <class T>
constexpr bool kNestedSlot = IsList<T>::value || IsMap<T>::value || requires
{
    typename T::Builder;
};

template <class T>
decltype(auto) slotAccess(std::optional<T>& slot)
{
    if constexpr (kNestedSlot<T>) {
        if (!slot)
            slot.emplace();
        return (*slot);
    } else {
        return (slot);
    }
}

// One row of a model's field table.
template <class M, class T, Presence P>
struct Field
{
    using Type = Stored<T>;
    using SlotType = Slot<T>;
    static constexpr Presence presence = P;
    static constexpr bool secret = Unsecret<T>::secret;
    const char* name;  // member name
    const char* key;   // wire key; null for the keyless member of a bare model
    std::optional<Type> M::Data::*value;
    std::optional<SlotType> M::Slots::*slot;
    std::optional<Type> (*defaultValue)();
};

struct ModelAccess;

// What every generated builder shares; defined in model_codec.h.
template <class M>
class BuilderBase
{
public:
    using Builder = typename M::Builder;

    // The built value, or the required-member / nested-member error. A build
    // that follows a build without a change returns the same value.
    M build();
    // Make this builder wrap a value; members are copied out on first access.
    Builder& replace(const M& value);
    template <class F>
    Builder& update(F&& updates)
    {
        std::forward<F>(updates)(self());
        return self();
    }

protected:
    BuilderBase();
    void unwrap();
    Builder& self() { return static_cast<Builder&>(*this); }

    typename M::Slots _s;
    std::optional<M> _wrapped;

    friend struct ModelAccess;
};

}  // namespace detail

#define BRANNOC_DETAIL_DATA_MEMBER(name, key, T, P, def) \
    std::optional<::brannoc::detail::Stored<T>> name;
#define BRANNOC_DETAIL_SLOT_MEMBER(name, key, T, P, def) \
    std::optional<::brannoc::detail::Slot<T>> name;
#define BRANNOC_DETAIL_VALUE_ACCESSOR(name, key, T, P, def)                                      \
    ::brannoc::detail::Access<::brannoc::Presence::P, ::brannoc::detail::Stored<T>> name() const \
    {                                                                                            \
        return ::brannoc::detail::access<::brannoc::Presence::P>(_d->name);                      \
    }
#define BRANNOC_DETAIL_FIELD_ROW(name, key, T, P, def)               \
    visit(::brannoc::detail::Field<Self, T, ::brannoc::Presence::P>{ \
        #name, key, &Data::name, &Slots::name,                       \
        +[]() -> std::optional<::brannoc::detail::Stored<T>> { return def; }});
#define BRANNOC_DETAIL_BUILDER_MEMBER(name, key, T, P, def)    \
    decltype(auto) name()                                      \
    {                                                          \
        this->unwrap();                                        \
        return ::brannoc::detail::slotAccess(this->_s.name);   \
    }                                                          \
    Builder& name(std::optional<::brannoc::detail::Slot<T>> v) \
    {                                                          \
        this->unwrap();                                        \
        this->_s.name = std::move(v);                          \
        return *this;                                          \
    }

// Declares model class Name and Name::Builder from a field table.
#define BRANNOC_DECLARE_MODEL(Name, FIELDS)                                       \
    class Name                                                                    \
    {                                                                             \
    public:                                                                       \
        class Builder;                                                            \
        static constexpr const char* kClassName = #Name;                          \
        struct Data                                                               \
        {                                                                         \
            FIELDS(BRANNOC_DETAIL_DATA_MEMBER)                                    \
        };                                                                        \
        struct Slots                                                              \
        {                                                                         \
            FIELDS(BRANNOC_DETAIL_SLOT_MEMBER)                                    \
        };                                                                        \
                                                                                  \
        /* A new builder (defaults applied), filled by updates, then built. */    \
        template <class F>                                                        \
        static Name create(F&& updates);                                          \
                                                                                  \
        FIELDS(BRANNOC_DETAIL_VALUE_ACCESSOR)                                     \
                                                                                  \
        Builder toBuilder() const;                                                \
        bool operator==(const Name& other) const;                                 \
        size_t hash() const;                                                      \
        std::string toString() const;                                             \
        /* JSON through standardSerializers(). */                                 \
        JsonValue toJson() const;                                                 \
        static Name fromJson(const JsonValue& json);                              \
        /* The same without the read-error level, for the codec. */               \
        static Name readJson(const nlohmann::ordered_json& json);                 \
        nlohmann::ordered_json writeJson() const;                                 \
        void describeTo(std::string& out, int indent) const;                      \
        /* Same shared instance (a rebuild without change gives the same one). */ \
        bool isSameInstance(const Name& other) const { return _d == other._d; }   \
                                                                                  \
        template <class V>                                                        \
        static void forEachField(V&& visit)                                       \
        {                                                                         \
            using Self = Name;                                                    \
            FIELDS(BRANNOC_DETAIL_FIELD_ROW)                                      \
        }                                                                         \
        friend std::ostream& operator<<(std::ostream& os, const Name& v)          \
        {                                                                         \
            return os << v.toString();                                            \
        }                                                                         \
                                                                                  \
    private:                                                                      \
        explicit Name(std::shared_ptr<const Data> d) : _d(std::move(d)) {}        \
        std::shared_ptr<const Data> _d;                                           \
        friend struct ::brannoc::detail::ModelAccess;                             \
    };                                                                            \
                                                                                  \
    class Name::Builder : public ::brannoc::detail::BuilderBase<Name>             \
    {                                                                             \
    public:                                                                       \
        Builder() = default;                                                      \
        FIELDS(BRANNOC_DETAIL_BUILDER_MEMBER)                                     \
    };                                                                            \
                                                                                  \
    extern template class ::brannoc::detail::BuilderBase<Name>;                   \
    template <class F>                                                            \
    Name Name::create(F&& updates)                                                \
    {                                                                             \
        Builder b;                                                                \
        std::forward<F>(updates)(b);                                              \
        return b.build();                                                         \
    }

}  // namespace brannoc

template <brannoc::WireModel M>
struct std::hash<M>
{
    size_t operator()(const M& m) const noexcept { return m.hash(); }
};
