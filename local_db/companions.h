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
#include "local_db/tables.h"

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

struct ScopesCompanion
{
    ColumnSlot<int64_t> id{};
    ColumnSlot<std::string> uuid{};
    ColumnSlot<DateTime> created{};
    ColumnSlot<DateTime> modified{};
    ColumnSlot<std::string> name{};
    ColumnSlot<std::string> description{};
    ColumnSlot<bool> archived{};
    ColumnSlot<std::optional<int64_t>> schemaId{};
    bool operator==(const ScopesCompanion&) const = default;
};

struct DatasetsCompanion
{
    ColumnSlot<int64_t> id{};
    ColumnSlot<std::string> uuid{};
    ColumnSlot<std::optional<std::string>> altUid{};
    ColumnSlot<DateTime> collected{};
    ColumnSlot<DateTime> created{};
    ColumnSlot<DateTime> modified{};
    ColumnSlot<std::string> name{};
    ColumnSlot<int64_t> scopeId{};
    ColumnSlot<std::string> creator{};
    ColumnSlot<std::optional<std::string>> description{};
    ColumnSlot<std::vector<std::string>> keywords{};
    ColumnSlot<std::string> searchHelper{};
    ColumnSlot<int64_t> ranking{};
    ColumnSlot<bool> synchronized{};
    bool operator==(const DatasetsCompanion&) const = default;
};

struct DatasetAttrsCompanion
{
    ColumnSlot<int64_t> id{};
    ColumnSlot<std::string> key{};
    ColumnSlot<std::string> value{};
    ColumnSlot<int64_t> scopeId{};
    bool operator==(const DatasetAttrsCompanion&) const = default;
};

struct FilesCompanion
{
    ColumnSlot<int64_t> id{};
    ColumnSlot<std::string> name{};
    ColumnSlot<std::string> filename{};
    ColumnSlot<std::optional<std::string>> fileGenerator{};
    ColumnSlot<std::string> uuid{};
    ColumnSlot<int64_t> versionId{};
    ColumnSlot<std::string> creator{};
    ColumnSlot<FileType> type{};
    ColumnSlot<int64_t> scopeId{};
    ColumnSlot<int64_t> datasetId{};
    ColumnSlot<DateTime> collected{};
    ColumnSlot<DateTime> created{};
    ColumnSlot<DateTime> modified{};
    ColumnSlot<std::optional<std::string>> etag{};
    ColumnSlot<int64_t> size{};
    ColumnSlot<FileStatus> status{};
    ColumnSlot<std::optional<std::string>> localPath{};
    ColumnSlot<std::optional<std::string>> S3Link{};
    ColumnSlot<std::optional<DateTime>> S3Validity{};
    ColumnSlot<std::optional<DateTime>> lastAccessed{};
    bool operator==(const FilesCompanion&) const = default;
};

struct DsAttrLinksCompanion
{
    ColumnSlot<int64_t> datasetId{};
    ColumnSlot<int64_t> datasetAttrId{};
    ColumnSlot<int64_t> rowid{};
    bool operator==(const DsAttrLinksCompanion&) const = default;
};

struct AlembicVersionsCompanion
{
    ColumnSlot<std::string> versionNum{};
    ColumnSlot<int64_t> rowid{};
    bool operator==(const AlembicVersionsCompanion&) const = default;
};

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

template <class C>
struct CompanionTraits;

// Slots past the table's columns are the implicit row id.
#define SORVAN_DB_COMPANION(Type, tableFn, ...)                      \
    template <>                                                      \
    struct CompanionTraits<Type>                                     \
    {                                                                \
        static constexpr std::string_view className = #Type;         \
        static const TableDef& table() { return tableFn(); }         \
        static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
    };

SORVAN_DB_COMPANION(ScopesCompanion, scopesTable, &ScopesCompanion::id, &ScopesCompanion::uuid,
                    &ScopesCompanion::created, &ScopesCompanion::modified, &ScopesCompanion::name,
                    &ScopesCompanion::description, &ScopesCompanion::archived,
                    &ScopesCompanion::schemaId)
SORVAN_DB_COMPANION(DatasetsCompanion, datasetsTable, &DatasetsCompanion::id,
                    &DatasetsCompanion::uuid, &DatasetsCompanion::altUid,
                    &DatasetsCompanion::collected, &DatasetsCompanion::created,
                    &DatasetsCompanion::modified, &DatasetsCompanion::name,
                    &DatasetsCompanion::scopeId, &DatasetsCompanion::creator,
                    &DatasetsCompanion::description, &DatasetsCompanion::keywords,
                    &DatasetsCompanion::searchHelper, &DatasetsCompanion::ranking,
                    &DatasetsCompanion::synchronized)
SORVAN_DB_COMPANION(DatasetAttrsCompanion, datasetAttrsTable, &DatasetAttrsCompanion::id,
                    &DatasetAttrsCompanion::key, &DatasetAttrsCompanion::value,
                    &DatasetAttrsCompanion::scopeId)
SORVAN_DB_COMPANION(FilesCompanion, filesTable, &FilesCompanion::id, &FilesCompanion::name,
                    &FilesCompanion::filename, &FilesCompanion::fileGenerator,
                    &FilesCompanion::uuid, &FilesCompanion::versionId, &FilesCompanion::creator,
                    &FilesCompanion::type, &FilesCompanion::scopeId, &FilesCompanion::datasetId,
                    &FilesCompanion::collected, &FilesCompanion::created, &FilesCompanion::modified,
                    &FilesCompanion::etag, &FilesCompanion::size, &FilesCompanion::status,
                    &FilesCompanion::localPath, &FilesCompanion::S3Link,
                    &FilesCompanion::S3Validity, &FilesCompanion::lastAccessed)
SORVAN_DB_COMPANION(DsAttrLinksCompanion, dsAttrLinksTable, &DsAttrLinksCompanion::datasetId,
                    &DsAttrLinksCompanion::datasetAttrId, &DsAttrLinksCompanion::rowid)
SORVAN_DB_COMPANION(AlembicVersionsCompanion, alembicVersionsTable,
                    &AlembicVersionsCompanion::versionNum, &AlembicVersionsCompanion::rowid)

#undef SORVAN_DB_COMPANION

}  // namespace sorvan::db
