#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/date_time.h"
#include "local_db/converters.h"
#include "local_db/rows.h"

namespace sorvan::db {

// One column of a value set: absent (left out of the statement) or present
// with a value. For nullable columns T is std::optional, so a present slot
// may hold null: `.altUid = std::nullopt` writes NULL, no `.altUid` writes nothing.
template <class T>
class ColumnSlot
{
public:
    ColumnSlot() = default;
    template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, ColumnSlot> && std::constructible_from<T, U&&>)
        ColumnSlot(U&& value)
        : _value(std::in_place, std::forward<U>(value))
    {}
    static ColumnSlot absent() { return {}; }

    bool present() const { return _value.has_value(); }
    const T& value() const { return *_value; }
    bool operator==(const ColumnSlot&) const = default;

private:
    std::optional<T> _value;
};

template <class C>
struct CompanionTraits;

// The traits of a value set over a table's column list; a value set may add
// the implicit row id as one slot after the columns.
#define SORVAN_DB_COMPANION_TRAITS(Type, Record, COLUMNS, withRowid, ...)                  \
    template <>                                                                            \
    struct CompanionTraits<Type>                                                           \
    {                                                                                      \
        using Self = Type;                                                                 \
        static constexpr std::string_view className = #Type;                               \
        static const TableDef& table() { return RecordTraits<Record>::table(); }           \
        static constexpr std::tuple fields{COLUMNS(SORVAN_DB_MEMBER_POINTER) __VA_ARGS__}; \
        static constexpr size_t columnCount = RecordTraits<Record>::columnCount;           \
        static constexpr bool hasRowid = withRowid;                                        \
        static_assert(std::tuple_size_v<decltype(fields)> == columnCount + hasRowid);      \
    };
#define SORVAN_DB_COMPANION(Type, Record, COLUMNS) \
    SORVAN_DB_COMPANION_TRAITS(Type, Record, COLUMNS, false)
#define SORVAN_DB_COMPANION_WITH_ROWID(Type, Record, COLUMNS) \
    SORVAN_DB_COMPANION_TRAITS(Type, Record, COLUMNS, true, &Self::rowid)

struct ScopesCompanion
{
    SORVAN_DB_SCOPE_COLUMNS(SORVAN_DB_SLOT_MEMBER)
    bool operator==(const ScopesCompanion&) const = default;
};
SORVAN_DB_COMPANION(ScopesCompanion, Scope, SORVAN_DB_SCOPE_COLUMNS)

struct DatasetsCompanion
{
    SORVAN_DB_DATASET_COLUMNS(SORVAN_DB_SLOT_MEMBER)
    bool operator==(const DatasetsCompanion&) const = default;
};
SORVAN_DB_COMPANION(DatasetsCompanion, Dataset, SORVAN_DB_DATASET_COLUMNS)

struct DatasetAttrsCompanion
{
    SORVAN_DB_DATASET_ATTR_COLUMNS(SORVAN_DB_SLOT_MEMBER)
    bool operator==(const DatasetAttrsCompanion&) const = default;
};
SORVAN_DB_COMPANION(DatasetAttrsCompanion, DatasetAttr, SORVAN_DB_DATASET_ATTR_COLUMNS)

struct FilesCompanion
{
    SORVAN_DB_FILE_COLUMNS(SORVAN_DB_SLOT_MEMBER)
    bool operator==(const FilesCompanion&) const = default;
};
SORVAN_DB_COMPANION(FilesCompanion, File, SORVAN_DB_FILE_COLUMNS)

struct DsAttrLinksCompanion
{
    SORVAN_DB_DS_ATTR_LINK_COLUMNS(SORVAN_DB_SLOT_MEMBER)
    ColumnSlot<int64_t> rowid{};
    bool operator==(const DsAttrLinksCompanion&) const = default;
};
SORVAN_DB_COMPANION_WITH_ROWID(DsAttrLinksCompanion, DsAttrLink, SORVAN_DB_DS_ATTR_LINK_COLUMNS)

struct AlembicVersionsCompanion
{
    SORVAN_DB_ALEMBIC_VERSION_COLUMNS(SORVAN_DB_SLOT_MEMBER)
    ColumnSlot<int64_t> rowid{};
    bool operator==(const AlembicVersionsCompanion&) const = default;
};
SORVAN_DB_COMPANION_WITH_ROWID(AlembicVersionsCompanion, AlembicVersion,
                               SORVAN_DB_ALEMBIC_VERSION_COLUMNS)

#undef SORVAN_DB_COMPANION_WITH_ROWID
#undef SORVAN_DB_COMPANION
#undef SORVAN_DB_COMPANION_TRAITS

// A whole dataset of the service, ready for DatasetDao::addDatasetScopeFilesDIDs.
struct DatasetScopeFileAttrCompanion
{
    DatasetsCompanion dataset;
    ScopesCompanion scope;
    std::vector<FilesCompanion> files;
    std::vector<DatasetAttrsCompanion> attrs;
    bool operator==(const DatasetScopeFileAttrCompanion&) const = default;
};

// Value sets are aggregates, so copyWith is a copy plus assignment:
//   auto changed = companion; changed.scopeId = 7;
template <class C, class F>
C copyWith(const C& companion, F&& change)
{
    C copy = companion;
    std::forward<F>(change)(copy);
    return copy;
}

}  // namespace sorvan::db
