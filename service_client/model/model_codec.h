/*
 * Implements what BRANNOC_DEFINE_MODEL plugs into each model: JSON writing and reading, equality,
 * hashing, the text form and the builder's build step. Every operation walks a model's fields
 * through M::forEachField, whose descriptors give a JSON key (or none), a member pointer into the
 * model's Data, a member pointer to the builder's slot, a presence rule and a secret flag. Writing
 * dispatches by type in writeValue and reading in readRaw, with readValue adding one
 * DeserializationError wrapper per nesting level. ModelAccess is the one place that reaches into a
 * model's shared Data and a builder's slots.
 */
#pragma once

// The generic machinery behind BRANNOC_DECLARE_MODEL: building, equality,
// hash, text form and JSON. Include only from .cpp files (it pulls in
// nlohmann/json.hpp).

#include <cmath>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "service_client/model/model.h"
#include "service_client/model/serializers.h"

namespace brannoc::detail {

using Json = nlohmann::ordered_json;

// Forwarders to the private internals of models (the shared Data pointer) and builders (the
// slots), used by the free functions below.
struct ModelAccess
{
    template <class M>
    static M make(std::shared_ptr<const typename M::Data> d)
    {
        // Wraps finished Data in a model; the shared pointer is moved, so the model shares that
        // Data.
        return M(std::move(d));
    }
    template <class M>
    static const typename M::Data& data(const M& m)
    {
        return *m._d;
    }
    template <class M>
    static bool same(const M& a, const M& b)
    {
        // Compares Data pointers, so this is identity, not field equality; modelEquals uses it
        // only as a fast path.
        return a._d == b._d;
    }
    template <class M>
    static typename M::Slots& slots(BuilderBase<M>& b)
    {
        // Gives readModel direct access to a builder's raw per-field slots.
        return b._s;
    }
};

// The declared wire type of a field descriptor, with reference and const stripped from the
// descriptor first.
template <class F>
using FieldType = typename std::decay_t<F>::Type;

// ---- type names used in read errors ------------------------------------------------------

template <class... A>
std::string anyOfName(AnyOf<A...>*);

// Builds the type name used in read error messages, recursing into containers: a list of maps of
// int64_t becomes "List<Map<String, int>>". A map's value type is taken from what at("") returns.
// A type matching no branch fails at compile time.
template <class T>
std::string typeName()
{
    if constexpr (std::is_same_v<T, std::string>)
        return "String";
    else if constexpr (std::is_same_v<T, int64_t>)
        return "int";
    else if constexpr (std::is_same_v<T, bool>)
        return "bool";
    else if constexpr (std::is_same_v<T, double>)
        return "double";
    else if constexpr (std::is_same_v<T, Number>)
        return "num";
    else if constexpr (std::is_same_v<T, sorvan::DateTime>)
        return "DateTime";
    else if constexpr (std::is_same_v<T, Date>)
        return "Date";
    else if constexpr (std::is_same_v<T, JsonValue>)
        return "JsonValue";
    else if constexpr (WireModel<T>)
        return T::kClassName;
    else if constexpr (WireEnum<T>)
        return EnumTraits<T>::kName;
    else if constexpr (IsList<T>::value)
        return "List<" + typeName<typename T::value_type>() + ">";
    else if constexpr (IsMap<T>::value)
        return "Map<String, " + typeName<std::decay_t<decltype(std::declval<T>().at(""))>>() + ">";
    else if constexpr (IsAnyOf<T>::value)
        return anyOfName(static_cast<T*>(nullptr));
    else
        static_assert(!sizeof(T), "not a wire type");
}

// Declared ahead of typeName so the AnyOf branch can call it; for AnyOf<std::string, int64_t> it
// returns "AnyOf<String, int>".
template <class... A>
std::string anyOfName(AnyOf<A...>*)
{
    std::string out = "AnyOf<";
    bool first = true;
    ((out += (first ? "" : ", ") + typeName<A>(), first = false), ...);
    return out + ">";
}

// Only the kind of the offending value goes into the message: the value
// itself may be a credential.
inline const char* kindOf(const Json& j)
{
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a real";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "an unsupported value";
    }
}

// Yields messages such as "expected a JSON string, got an integer".
[[noreturn]] inline void wrongKind(const char* expected, const Json& j)
{
    throw JsonKindError(std::string("expected ") + expected + ", got " + kindOf(j));
}

// ---- writing -------------------------------------------------------------------------------

template <class T>
Json writeValue(const T& v);

template <WireModel M>
Json writeModel(const M& m);

// Merges the JSON of each present alternative. Object results are merged key by key, a later
// alternative overwriting an earlier one's key, so {"a":1} and {"b":2} give {"a":1,"b":2}. The
// first non-object result stops the walk and is returned alone. With no alternative present the
// result is an empty object.
template <class... A>
Json writeAnyOf(const AnyOf<A...>& a)
{
    Json merged = Json::object();
    std::optional<Json> bare;
    std::apply(
        [&](const auto&... alt) {
            auto one = [&](const auto& opt) {
                if (bare || !opt)
                    return;
                Json j = writeValue(*opt);
                if (j.is_object())
                    for (auto& [k, v] : j.items())
                        merged[k] = v;
                else
                    bare = std::move(j);
            };
            (one(alt), ...);
        },
        a.values());
    // A non-object result takes precedence over anything merged before it.
    return bare ? *bare : merged;
}

template <class T>
Json writeValue(const T& v)
{
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, int64_t> ||
                  std::is_same_v<T, bool>) {
        return Json(v);
    } else if constexpr (std::is_same_v<T, double>) {
        // A double goes through Number, so non-finite values get the same string spellings.
        return writeValue(Number(v));
    } else if constexpr (std::is_same_v<T, Number>) {
        // An integer Number stays a JSON integer. JSON has no NaN or infinity, so those become the
        // strings "NaN", "INF" and "-INF", which readRaw<Number> accepts back.
        if (v.isInteger())
            return Json(v.toInteger());
        const double d = v.toDouble();
        if (std::isnan(d))
            return Json("NaN");
        if (std::isinf(d))
            return Json(d > 0 ? "INF" : "-INF");
        return Json(d);
    } else if constexpr (std::is_same_v<T, sorvan::DateTime>) {
        // Only UTC date-times are written; anything else throws ArgumentError carrying the ISO
        // text as the invalid value.
        if (!v.isUtc())
            throw ArgumentError("Must be in utc for serialization.", "dateTime", v.toIsoString());
        return Json(v.toIsoUtcString());
    } else if constexpr (std::is_same_v<T, Date>) {
        return Json(v.toString());
    } else if constexpr (std::is_same_v<T, JsonValue>) {
        return v.native();
    } else if constexpr (WireEnum<T>) {
        // Writes the enumerator's wire name, or its member name when no wire name is set.
        std::string_view w = wireName(v);
        return Json(std::string(w.empty() ? memberName(v) : w));
    } else if constexpr (IsList<T>::value) {
        Json arr = Json::array();
        for (const auto& e : v)
            arr.push_back(writeValue(e));
        return arr;
    } else if constexpr (IsMap<T>::value) {
        Json obj = Json::object();
        for (const auto& [k, e] : v)
            obj[k] = writeValue(e);
        return obj;
    } else if constexpr (IsAnyOf<T>::value) {
        return writeAnyOf(v);
    } else if constexpr (WireModel<T>) {
        // A nested model writes through its own writeJson, which BRANNOC_DEFINE_MODEL maps to
        // writeModel.
        return v.writeJson();
    } else {
        static_assert(!sizeof(T), "not a wire type");
    }
}

// Writes each present field under its key. Absent Nullable fields are written as explicit null;
// other absent fields are omitted. A field without a key is the bare value: when present, the
// model is written as that value alone instead of as an object.
template <WireModel M>
Json writeModel(const M& m)
{
    const auto& d = ModelAccess::data(m);
    Json obj = Json::object();
    std::optional<Json> bare;
    M::forEachField([&](const auto& f) {
        using F = std::decay_t<decltype(f)>;
        const auto& v = d.*(f.value);
        if (!f.key) {
            if (v)
                bare = writeValue(*v);
            return;
        }
        if constexpr (F::presence == Presence::Nullable)
            obj[f.key] = v ? writeValue(*v) : Json(nullptr);
        else if (v)
            obj[f.key] = writeValue(*v);
    });
    return bare ? *bare : obj;
}

// ---- reading -------------------------------------------------------------------------------

template <class T>
T readValue(const Json& j);

template <WireModel M>
M readModel(const Json& j);

// Tries every alternative against the same JSON and keeps each one that reads, swallowing the
// failures, so several alternatives may end up set. The JSON "5" (a string) for AnyOf<std::string,
// int64_t> sets only the string. When none reads, UnsupportedOperationError names the whole AnyOf
// type.
template <class... A>
AnyOf<A...> readAnyOf(const Json& j)
{
    using W = AnyOf<A...>;
    W out;
    // An immediately invoked template lambda, used to get the alternative indices as a pack.
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        auto one = [&]<size_t K>(std::integral_constant<size_t, K>) {
            try {
                out.template set<K>(readValue<typename W::template Alternative<K>>(j));
            } catch (const std::exception&) {
            }
        };
        (one(std::integral_constant<size_t, I>{}), ...);
    }
    (std::index_sequence_for<A...>{});
    if (out.empty())
        throw UnsupportedOperationError("failed to deserialize to any of the provided types: " +
                                        typeName<W>());
    return out;
}

// For a string, a matching wire name wins; any other input falls through to valueOf<E> with the
// string's text, or with no text for a non-string.
template <WireEnum E>
E readEnum(const Json& j)
{
    const std::string name = j.is_string() ? j.get<std::string>() : std::string();
    if (j.is_string())
        for (const auto& e : EnumTraits<E>::entries)
            if (e.wireName == name)
                return e.member;
    return valueOf<E>(name);
}

// Tag overload that lets readRaw deduce the alternatives A... from an AnyOf type T.
template <class... A>
AnyOf<A...> readAnyOf(const Json& j, AnyOf<A...>*);

// Reads one value of type T with no error wrapping; readValue supplies the wrapping, and nested
// values are read through readValue.
template <class T>
T readRaw(const Json& j)
{
    if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string())
            wrongKind("a JSON string", j);
        return j.get<std::string>();
    } else if constexpr (std::is_same_v<T, int64_t>) {
        // is_number_integer is true for unsigned JSON numbers too, so values above INT64_MAX must
        // be rejected first, or get<int64_t> would return a wrapped value.
        if (j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(INT64_MAX))
            wrongKind("a 64-bit integer", j);
        // Reals such as 1.0 are rejected even when whole.
        if (!j.is_number_integer())
            wrongKind("a JSON integer", j);
        return j.get<int64_t>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean())
            wrongKind("true or false", j);
        return j.get<bool>();
    } else if constexpr (std::is_same_v<T, double>) {
        // Goes through Number so that the "NaN", "INF" and "-INF" strings are accepted too.
        return readRaw<Number>(j).toDouble();
    } else if constexpr (std::is_same_v<T, Number>) {
        // An unsigned value too large for int64_t becomes an approximate real:
        // 18446744073709551615 reads as the double 2^64.
        if (j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(INT64_MAX))
            return Number(static_cast<double>(j.get<uint64_t>()));
        if (j.is_number_integer())
            return Number(j.get<int64_t>());
        if (j.is_number_float())
            return Number(j.get<double>());
        // The only strings accepted are the three non-finite spellings that writeValue produces.
        if (j.is_string()) {
            const auto& s = j.get_ref<const std::string&>();
            if (s == "NaN")
                return Number(std::nan(""));
            if (s == "INF")
                return Number(HUGE_VAL);
            if (s == "-INF")
                return Number(-HUGE_VAL);
        }
        wrongKind("a JSON number", j);
    } else if constexpr (std::is_same_v<T, sorvan::DateTime>) {
        if (!j.is_string())
            wrongKind("a date-time string", j);
        // The parsed date-time is converted to UTC. A parse failure leaves as
        // sorvan::DateTimeParseError, which readValue passes through.
        return sorvan::DateTime::parseIso(j.get_ref<const std::string&>()).toUtc();
    } else if constexpr (std::is_same_v<T, Date>) {
        if (!j.is_string())
            wrongKind("a date string", j);
        return Date::parse(j.get_ref<const std::string&>());
    } else if constexpr (std::is_same_v<T, JsonValue>) {
        return JsonValue(j);
    } else if constexpr (WireEnum<T>) {
        return readEnum<T>(j);
    } else if constexpr (IsList<T>::value) {
        if (!j.is_array())
            wrongKind("a JSON array", j);
        T out;
        out.reserve(j.size());
        // Each element goes through readValue, so a bad element nests the messages: "Deserializing
        // to 'List<int>' failed due to: Deserializing to 'int' failed due to: expected a JSON
        // integer, got a string".
        for (const auto& e : j)
            out.push_back(readValue<typename T::value_type>(e));
        return out;
    } else if constexpr (IsMap<T>::value) {
        if (!j.is_object())
            wrongKind("a JSON object", j);
        using V = std::decay_t<decltype(std::declval<T>().at(""))>;
        T out;
        for (const auto& [k, e] : j.items())
            out.set(k, readValue<V>(e));
        return out;
    } else if constexpr (IsAnyOf<T>::value) {
        return readAnyOf(j, static_cast<T*>(nullptr));
    } else if constexpr (WireModel<T>) {
        return T::readJson(j);
    } else {
        static_assert(!sizeof(T), "not a wire type");
    }
}

// Forwards to the pack form; the pointer only carries the type.
template <class... A>
AnyOf<A...> readAnyOf(const Json& j, AnyOf<A...>*)
{
    return readAnyOf<A...>(j);
}

// One read level: failures inside are wrapped with the expected type; a date
// text that does not parse passes through untouched.
template <class T>
T readValue(const Json& j)
{
    try {
        return readRaw<T>(j);
    } catch (const sorvan::DateTimeParseError&) {
        throw;
    } catch (const std::exception& e) {
        // Each level adds its own wrapper, naming the type expected at that level.
        throw DeserializationError(typeName<T>(), e.what());
    }
}

// A nested model value goes into the slot's builder through replace, creating the builder first if
// the slot is empty; other values are assigned to the slot.
template <class Slot, class T>
void putSlot(std::optional<Slot>& slot, T&& value)
{
    if constexpr (WireModel<std::decay_t<T>>) {
        if (!slot)
            slot.emplace();
        slot->replace(value);
    } else {
        slot = std::forward<T>(value);
    }
}

// If any field has no key, the whole JSON is read into each such field, keys are ignored and the
// builder is built at once. Otherwise the JSON must be an object: null members are skipped,
// unknown keys are ignored, and each key is matched against every field. Required checks happen in
// build.
template <WireModel M>
M readModel(const Json& j)
{
    typename M::Builder b;
    auto& s = ModelAccess::slots<M>(b);
    bool bare = false;
    M::forEachField([&](const auto& f) {
        if (!f.key) {
            bare = true;
            putSlot(s.*(f.slot), readValue<FieldType<decltype(f)>>(j));
        }
    });
    if (bare)
        return b.build();
    if (!j.is_object())
        wrongKind("a JSON object", j);
    for (const auto& [key, value] : j.items()) {
        // Skipped nulls leave the slot as it was, so Defaulted fields keep their defaults and
        // missing required ones are reported by build.
        if (value.is_null())
            continue;
        M::forEachField([&](const auto& f) {
            if (f.key && key == f.key)
                putSlot(s.*(f.slot), readValue<FieldType<decltype(f)>>(value));
        });
    }
    return b.build();
}

// ---- equality, hash, text ------------------------------------------------------------------

inline size_t hashCombine(size_t seed, size_t h)
{
    // Mixes h into seed with an additive constant and shifts of seed, so combining is order
    // sensitive.
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Lists chain their elements, so order matters. Maps add up per-entry hashes, so entry order does
// not matter. An AnyOf mixes each present value with its index, so the same value in different
// alternatives hashes differently, and absent alternatives add a fixed constant. Enums hash their
// underlying value, and all other types use std::hash.
template <class T>
size_t hashValue(const T& v)
{
    if constexpr (IsList<T>::value) {
        size_t h = 0x51ed27;
        for (const auto& e : v)
            h = hashCombine(h, hashValue(e));
        return h;
    } else if constexpr (IsMap<T>::value) {
        size_t h = 0x3c6ef372;
        for (const auto& [k, e] : v)
            h += hashCombine(std::hash<std::string>()(k), hashValue(e));
        return h;
    } else if constexpr (IsAnyOf<T>::value) {
        size_t h = 0xa54ff53a;
        size_t i = 0;
        std::apply(
            [&](const auto&... alt) {
                ((h = hashCombine(h, alt ? hashCombine(i, hashValue(*alt)) : 0x1f83d9ab), ++i),
                 ...);
            },
            v.values());
        return h;
    } else if constexpr (WireEnum<T>) {
        return std::hash<std::underlying_type_t<T>>()(static_cast<std::underlying_type_t<T>>(v));
    } else {
        return std::hash<T>()(v);
    }
}

template <WireModel M>
bool modelEquals(const M& a, const M& b)
{
    if (ModelAccess::same(a, b))
        return true;
    const auto& da = ModelAccess::data(a);
    const auto& db = ModelAccess::data(b);
    bool equal = true;
    // Optionals compare equal when both are empty. After the first mismatch, && stops evaluating
    // further comparisons, though the walk itself still visits every field.
    M::forEachField([&](const auto& f) { equal = equal && da.*(f.value) == db.*(f.value); });
    return equal;
}

// Seeded with the class name, so models of different classes with equal field values still tend to
// hash differently. An absent field contributes a fixed constant, so it is not ignored.
template <WireModel M>
size_t modelHash(const M& m)
{
    const auto& d = ModelAccess::data(m);
    size_t h = std::hash<std::string>()(M::kClassName);
    M::forEachField([&](const auto& f) {
        const auto& v = d.*(f.value);
        h = hashCombine(h, v ? hashValue(*v) : size_t(0x6a09e667));
    });
    return h;
}

template <class T>
void appendText(std::string& out, const T& v, int indent);

// Writes "Name {", then one "name=value," line per present field indented by indent + 2, then "}"
// at indent. A model A with x=3 at indent 0 gives "A {\n  x=3,\n}". Values of secret fields are
// masked.
template <WireModel M>
void appendModelText(std::string& out, const M& m, int indent)
{
    const auto& d = ModelAccess::data(m);
    out += M::kClassName;
    out += " {\n";
    M::forEachField([&](const auto& f) {
        using F = std::decay_t<decltype(f)>;
        const auto& v = d.*(f.value);
        if (!v)
            return;
        out.append(indent + 2, ' ');
        out += f.name;
        out += '=';
        if constexpr (F::secret)
            out += "********";
        else
            appendText(out, *v, indent + 2);
        out += ",\n";
    });
    out.append(indent, ' ');
    out += '}';
}

// Strings are written raw without quotes, date-times in their own ISO form without UTC conversion,
// and enums by member name, not wire name. Lists and maps stay on one line and keep the current
// indent. An AnyOf prints "{index: value}" for each present alternative, such as "{1: 5}" when
// only the second is set.
template <class T>
void appendText(std::string& out, const T& v, int indent)
{
    if constexpr (std::is_same_v<T, std::string>) {
        out += v;
    } else if constexpr (std::is_same_v<T, bool>) {
        out += v ? "true" : "false";
    } else if constexpr (std::is_same_v<T, int64_t>) {
        out += std::to_string(v);
    } else if constexpr (std::is_same_v<T, Number> || std::is_same_v<T, Date>) {
        out += v.toString();
    } else if constexpr (std::is_same_v<T, double>) {
        out += Number(v).toString();
    } else if constexpr (std::is_same_v<T, sorvan::DateTime>) {
        out += v.toIsoString();
    } else if constexpr (std::is_same_v<T, JsonValue>) {
        out += v.dump();
    } else if constexpr (WireEnum<T>) {
        out += memberName(v);
    } else if constexpr (IsList<T>::value) {
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first)
                out += ", ";
            first = false;
            appendText(out, e, indent);
        }
        out += ']';
    } else if constexpr (IsMap<T>::value) {
        out += '{';
        bool first = true;
        for (const auto& [k, e] : v) {
            if (!first)
                out += ", ";
            first = false;
            out += k;
            out += ": ";
            appendText(out, e, indent);
        }
        out += '}';
    } else if constexpr (IsAnyOf<T>::value) {
        out += '{';
        bool first = true;
        size_t i = 0;
        std::apply(
            [&](const auto&... alt) {
                auto one = [&](const auto& opt) {
                    if (opt) {
                        if (!first)
                            out += ", ";
                        first = false;
                        out += std::to_string(i) + ": ";
                        appendText(out, *opt, indent);
                    }
                    // Incremented for absent alternatives too, so the printed index is the
                    // alternative's position.
                    ++i;
                };
                (one(alt), ...);
            },
            v.values());
        out += '}';
    } else if constexpr (WireModel<T>) {
        // Nested models go back through appendModelText with the current indent, so their fields
        // indent one more step.
        v.describeTo(out, indent);
    } else {
        static_assert(!sizeof(T), "not a wire type");
    }
}

// ---- builders ------------------------------------------------------------------------------

template <class M>
BuilderBase<M>::BuilderBase()
{
    // Pre-fills Defaulted fields with their defaults; model-typed fields are left out, since their
    // slots hold nested builders.
    M::forEachField([&](const auto& f) {
        using F = std::decay_t<decltype(f)>;
        if constexpr (F::presence == Presence::Defaulted && !WireModel<typename F::Type>)
            _s.*(f.slot) = f.defaultValue();
    });
}

// Keeps the whole model as the builder's content without touching the slots; while it is held,
// build returns it as is.
template <class M>
typename BuilderBase<M>::Builder& BuilderBase<M>::replace(const M& value)
{
    _wrapped = value;
    return self();
}

// Turns a held model back into slots: plain values are copied, nested models become builders
// through toBuilder, and absent nested models reset their slots. Clearing _wrapped afterwards
// makes build use the slots.
template <class M>
void BuilderBase<M>::unwrap()
{
    if (!_wrapped)
        return;
    const auto& d = ModelAccess::data(*_wrapped);
    M::forEachField([&](const auto& f) {
        using T = FieldType<decltype(f)>;
        auto& slot = _s.*(f.slot);
        const auto& v = d.*(f.value);
        if constexpr (WireModel<T>) {
            if (v)
                slot = v->toBuilder();
            else
                slot.reset();
        } else {
            slot = v;
        }
    });
    _wrapped.reset();
}

// Returns a held model directly, sharing its Data. Otherwise it fills new Data from the slots: a
// required nested model with no builder is built from an empty one, so its own required checks
// run; required lists and maps default to empty; any other required field left empty throws
// RequiredMemberError.
template <class M>
M BuilderBase<M>::build()
{
    if (_wrapped)
        return *_wrapped;
    auto data = std::make_shared<typename M::Data>();
    try {
        M::forEachField([&](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            using T = typename F::Type;
            auto& slot = _s.*(f.slot);
            auto& out = (*data).*(f.value);
            if constexpr (WireModel<T>) {
                if (F::presence == Presence::Required && !slot)
                    slot.emplace();
                if (slot)
                    out = slot->build();
            } else if constexpr (IsList<T>::value || IsMap<T>::value) {
                if (F::presence == Presence::Required)
                    out = slot ? *slot : T{};
                else
                    out = slot;
            } else {
                if (F::presence == Presence::Required && !slot)
                    throw RequiredMemberError(M::kClassName, f.name);
                out = slot;
            }
        });
    } catch (const std::exception&) {
        // A broken nested builder is the more useful report, so it wins.
        M::forEachField([&](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            // Runs after a failure: the first nested builder whose build throws is reported as
            // NestedMemberError. Required nested slots are created here the same way as in the
            // first pass.
            if constexpr (WireModel<typename F::Type>) {
                auto& slot = _s.*(f.slot);
                if (F::presence == Presence::Required && !slot)
                    slot.emplace();
                if (!slot)
                    return;
                try {
                    (void)slot->build();
                } catch (const std::exception& e) {
                    throw NestedMemberError(M::kClassName, f.name, e.what());
                }
            }
        });
        // When no nested builder fails on its own, the original error, such as
        // RequiredMemberError, propagates.
        throw;
    }
    M value = ModelAccess::make<M>(std::move(data));
    // Holding the result means a second build without changes returns the same Data, so
    // ModelAccess::same holds for the two results.
    _wrapped = value;
    return value;
}

}  // namespace brannoc::detail

namespace brannoc {

// Wraps writeValue's output; BRANNOC_DEFINE_MODEL instantiates this for each model and for lists
// of it.
template <class T>
JsonValue Serializers::serialize(const T& value) const
{
    return JsonValue(detail::writeValue(value));
}

template <class T>
T Serializers::deserialize(const JsonValue& json) const
{
    // Goes through readValue, so even a top-level failure carries a DeserializationError naming T.
    return detail::readValue<T>(json.native());
}

}  // namespace brannoc

// Defines the members of a model declared with BRANNOC_DECLARE_MODEL and
// registers it (and lists of it) with the serializers.
#define BRANNOC_DEFINE_MODEL(Name)                                                             \
    Name::Builder Name::toBuilder() const                                                      \
    {                                                                                          \
        Builder b;                                                                             \
        b.replace(*this);                                                                      \
        return b;                                                                              \
    }                                                                                          \
    bool Name::operator==(const Name& other) const                                             \
    {                                                                                          \
        return ::brannoc::detail::modelEquals(*this, other);                                   \
    }                                                                                          \
    size_t Name::hash() const                                                                  \
    {                                                                                          \
        return ::brannoc::detail::modelHash(*this);                                            \
    }                                                                                          \
    std::string Name::toString() const                                                         \
    {                                                                                          \
        std::string out;                                                                       \
        describeTo(out, 0);                                                                    \
        return out;                                                                            \
    }                                                                                          \
    ::brannoc::JsonValue Name::toJson() const                                                  \
    {                                                                                          \
        return standardSerializers().serialize(*this);                                         \
    }                                                                                          \
    Name Name::fromJson(const ::brannoc::JsonValue& json)                                      \
    {                                                                                          \
        return standardSerializers().deserialize<Name>(json);                                  \
    }                                                                                          \
    Name Name::readJson(const nlohmann::ordered_json& json)                                    \
    {                                                                                          \
        return ::brannoc::detail::readModel<Name>(json);                                       \
    }                                                                                          \
    nlohmann::ordered_json Name::writeJson() const                                             \
    {                                                                                          \
        return ::brannoc::detail::writeModel(*this);                                           \
    }                                                                                          \
    void Name::describeTo(std::string& out, int indent) const                                  \
    {                                                                                          \
        ::brannoc::detail::appendModelText(out, *this, indent);                                \
    }                                                                                          \
    template class ::brannoc::detail::BuilderBase<Name>;                                       \
    template ::brannoc::JsonValue Serializers::serialize<Name>(const Name&) const;             \
    template Name Serializers::deserialize<Name>(const ::brannoc::JsonValue&) const;           \
    template ::brannoc::JsonValue Serializers::serialize<List<Name>>(const List<Name>&) const; \
    template List<Name> Serializers::deserialize<List<Name>>(const ::brannoc::JsonValue&) const;
