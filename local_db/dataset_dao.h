#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/date_time.h"
#include "local_db/companions.h"
#include "local_db/dataset_scope_file_attr.h"
#include "local_db/sql_value.h"

namespace sorvan::db {

class SorvanDb;
class SqliteConnection;
class ResultSet;

// Attribute key to accepted values, in the caller's order.
using AttributeMap = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The filters of the dataset search; every one is optional.
struct DatasetFilter
{
    std::optional<std::vector<std::string>> scopeUuids{};  // an empty list matches nothing
    std::optional<DateTime> startDate{};                   // collected strictly after
    std::optional<DateTime> endDate{};                     // collected strictly before
    std::optional<std::string> uuid{};
    // Split at every blank; each word must occur, ignoring ASCII case. "%" and
    // "_" inside a word act as wildcards.
    std::optional<std::string> searchQuery{};
    std::optional<AttributeMap> attributes{};  // for each key one of its values; empty = none
    std::optional<int64_t> ranking{};
    int64_t limit = 1000;  // datasets, not joined rows
    int64_t offset = 0;
};

// A statement with its bound parameters, built but not run.
struct SqlQuery
{
    std::string sql;
    std::vector<SqlValue> params;
};

class DatasetDao
{
public:
    explicit DatasetDao(SorvanDb& db) : _db(db) {}

    // One page of datasets with scope, files and attributes, newest collection
    // first (ties by row id, so pages never overlap).
    QCoro::Task<std::vector<DatasetScopeFileAttr>> getDatasetScopeFileAttrs(
        DatasetFilter filter = {});
    // Throws NoElementError when no dataset has that id.
    QCoro::Task<DatasetScopeFileAttr> getDatasetById(int64_t id);
    // Local calendar days (at local midnight) with datasets of the given
    // scopes (all scopes when absent) that match the attributes.
    QCoro::Task<std::vector<DateTime>> getDistinctDates(
        AttributeMap attributes, std::optional<std::vector<std::string>> scopeUuids);

    // Inserts a dataset with its scope, attributes, links and file versions in
    // one transaction and gives its id; a dataset already stored (by uuid) is
    // left as it is and its id returned. Prints "adding <name>".
    QCoro::Task<int64_t> addDatasetScopeFilesDIDs(DatasetScopeFileAttrCompanion bundle);
    QCoro::Task<int64_t> getOrCreate(DatasetsCompanion values);
    QCoro::Task<int64_t> createDataset(DatasetsCompanion values);
    // Writes the present slots and `modified` = now; gives the rows changed.
    QCoro::Task<int64_t> updateDataset(std::string uuid, DatasetsCompanion values);

    // uuid, name, then description, alternative id and keywords when present.
    static std::string generateSearchHelper(const DatasetsCompanion& values);

    // The statements behind the search, built and not run. Uuids are checked
    // here (UuidFormatError).
    static SqlQuery getScopeIdsQuery(const std::optional<std::vector<std::string>>& scopeUuids);
    static SqlQuery getQueryDatasetIdsMatchingAttributes(
        const AttributeMap& attributes, const std::optional<std::vector<std::string>>& scopeUuids);
    static SqlQuery filterDatasetQuery(const DatasetFilter& filter);
    static SqlQuery joinedQuery(const DatasetFilter& filter);
    static SqlQuery distinctDatesQuery(const AttributeMap& attributes,
                                       const std::optional<std::vector<std::string>>& scopeUuids);
    static std::vector<DatasetScopeFileAttr> parseRows(const ResultSet& rows);

    // Worker-side forms.
    static std::vector<DatasetScopeFileAttr> getDatasetScopeFileAttrsOn(
        SqliteConnection& connection, const DatasetFilter& filter);
    static int64_t addDatasetScopeFilesDIDsOn(SqliteConnection& connection,
                                              const DatasetScopeFileAttrCompanion& bundle);

private:
    SorvanDb& _db;
};

class NoElementError : public std::runtime_error
{
public:
    NoElementError() : std::runtime_error("No element") {}
};

}  // namespace sorvan::db
