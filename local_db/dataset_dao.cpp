/*
 * Builds and runs the SQL behind the dataset search and the dataset writes. The static builders
 * nest into one another: the scope-id query becomes a subquery of the attribute query, both feed
 * the paged dataset-id query, and joinedQuery wraps those ids in a five-table outer join whose
 * rows parseRows folds back into one result per dataset. Every builder returns its parameters in
 * the same order as the ? marks in its text, and a caller that embeds a subquery appends that
 * subquery's parameters exactly where its text goes. The coroutine methods build statements on the
 * calling side and run them on the database executor's worker, and the write path keeps scope,
 * dataset, attributes, links and files in one transaction.
 */
#include "local_db/dataset_dao.h"

#include <set>
#include <string_view>
#include <unordered_map>

#include "common/trace.h"
#include "local_db/dao_support.h"
#include "local_db/dataset_did_dao.h"
#include "local_db/file_dao.h"
#include "local_db/scope_dao.h"
#include "local_db/sorvan_db.h"

namespace sorvan::db {

namespace {

// Comma-separated ? marks for an IN list: 3 gives "?, ?, ?", and 0 gives an empty string, so an
// empty uuid list becomes "IN ()".
std::string placeholders(size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += i ? ", ?" : "?";
    return out;
}

// Parameters of an embedded subquery must follow those already bound, in the order their text was
// appended.
void append(std::vector<SqlValue>& to, const std::vector<SqlValue>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

const std::string& joinedSelect()
{
    // Built once on first use. parseRows reads the columns under the prefixes datasets, files,
    // scopes and dataset_attr, so the select list must label them that way. Attributes are reached
    // only through ds_attr_link, so an attribute row appears only where a link exists.
    static const std::string sql =
        "SELECT " + prefixedSelectList(datasetsTable()) + ", " + prefixedSelectList(filesTable()) +
        ", " + prefixedSelectList(scopesTable()) + ", " + prefixedSelectList(dsAttrLinksTable()) +
        ", " + prefixedSelectList(datasetAttrsTable()) +
        " FROM \"datasets\""
        " LEFT OUTER JOIN \"files\" ON \"files\".\"dataset_id\" = \"datasets\".\"id\""
        " LEFT OUTER JOIN \"scopes\" ON \"scopes\".\"id\" = \"datasets\".\"scope_id\""
        " LEFT OUTER JOIN \"ds_attr_link\" ON \"ds_attr_link\".\"dataset_id\" = \"datasets\".\"id\""
        " LEFT OUTER JOIN \"dataset_attr\" ON \"dataset_attr\".\"id\" = "
        "\"ds_attr_link\".\"dataset_attr_id\"";
    return sql;
}

// Newest first; the row id settles equal times so that pages are disjoint.
constexpr const char* kNewestFirst =
    " ORDER BY \"datasets\".\"collected\" DESC, \"datasets\".\"id\" DESC";

const std::string& datasetUuid(const DatasetsCompanion& values)
{
    // The dataset's uuid slot, the value that both the lookup and the duplicate check in
    // addDatasetScopeFilesDIDsOn key on.
    return detail::requiredSlot(values.uuid, "DatasetsCompanion", "uuid");
}

std::optional<int64_t> lookupDataset(SqliteConnection& c, const std::string& uuid)
{
    // The uuid is converted to its stored form first, so it compares equal to what insertValues
    // wrote through the Uuid encoding.
    return detail::lookupId<Dataset>(
        c, "\"datasets\".\"uuid\" = ? AND \"datasets\".\"uuid\" IS NOT NULL",
        {UUIDTypeConverter::toSql(uuid)});
}

int64_t getOrCreateDatasetOn(SqliteConnection& c, const DatasetsCompanion& values)
{
    // An existing row is returned as it is; the other slots in values are not written to it.
    if (auto id = lookupDataset(c, datasetUuid(values)))
        return *id;
    return insertValues(c, values);
}

}  // namespace

SqlQuery DatasetDao::getScopeIdsQuery(const std::optional<std::vector<std::string>>& scopeUuids)
{
    // Without a uuid list this selects every scope id, which is how "all scopes" reaches the other
    // builders.
    SqlQuery q{"SELECT \"scopes\".\"id\" FROM \"scopes\"", {}};
    if (scopeUuids) {
        q.sql += " WHERE \"scopes\".\"uuid\" IN (" + placeholders(scopeUuids->size()) +
                 ") AND \"scopes\".\"uuid\" IS NOT NULL";
        for (const auto& uuid : *scopeUuids)
            q.params.emplace_back(UUIDTypeConverter::toSql(uuid));
    }
    return q;
}

SqlQuery DatasetDao::getQueryDatasetIdsMatchingAttributes(
    const AttributeMap& attributes, const std::optional<std::vector<std::string>>& scopeUuids)
{
    // The scope parameters come first because the scope subquery text precedes every attribute
    // mark.
    const SqlQuery scopes = getScopeIdsQuery(scopeUuids);
    SqlQuery q{
        "SELECT \"ds_attr_link\".\"dataset_id\" FROM \"ds_attr_link\" INNER JOIN "
        "\"dataset_attr\" ON \"dataset_attr\".\"id\" = \"ds_attr_link\".\"dataset_attr_id\" "
        "WHERE \"dataset_attr\".\"scope_id\" IN (" +
            scopes.sql + ")",
        scopes.params};
    if (!attributes.empty()) {
        q.sql += " AND (";
        // Each entry becomes "(key = ? AND value IN (...))", ORed together; its key is bound
        // before its values to match the text. For [("color",["red","blue"]),("size",["L"])] the
        // parameters after the scopes are color, red, blue, size, L.
        for (size_t i = 0; i < attributes.size(); ++i) {
            const auto& [key, values] = attributes[i];
            q.sql += (i ? " OR " : "");
            q.sql += "(\"dataset_attr\".\"key\" = ? AND \"dataset_attr\".\"value\" IN (" +
                     placeholders(values.size()) + "))";
            q.params.emplace_back(key);
            for (const auto& v : values)
                q.params.emplace_back(v);
        }
        q.sql += ")";
    }
    // Distinct keys: two values of one key on a dataset must not stand in for a missing key.
    q.sql +=
        " GROUP BY \"ds_attr_link\".\"dataset_id\" HAVING COUNT(DISTINCT \"dataset_attr\".\"key\") "
        ">= ?";
    // A key named twice counts once, or such a filter could never match.
    std::set<std::string_view> keys;
    // For the example above the set holds color and size, so HAVING needs 2 distinct keys. With an
    // empty map the bound is 0 and every dataset linked in the scopes passes; the callers call
    // this only with a non-empty map.
    for (const auto& entry : attributes)
        keys.insert(entry.first);
    q.params.emplace_back(static_cast<int64_t>(keys.size()));
    return q;
}

SqlQuery DatasetDao::filterDatasetQuery(const DatasetFilter& f)
{
    SqlQuery q{"SELECT \"datasets\".\"id\" FROM \"datasets\"", {}};
    // Conditions and parameters are pushed in step, and the conditions are joined in the same
    // order below, so the marks and the values stay aligned.
    std::vector<std::string> conditions;
    if (f.scopeUuids) {
        const SqlQuery scopes = getScopeIdsQuery(f.scopeUuids);
        conditions.push_back("\"datasets\".\"scope_id\" IN (" + scopes.sql + ")");
        append(q.params, scopes.params);
    }
    if (f.startDate) {
        conditions.push_back("\"datasets\".\"collected\" > ?");
        // Both bounds are strict: a dataset collected exactly at startDate or endDate is left out.
        q.params.emplace_back(SqlAlchemyCompatibleDateTime::write(*f.startDate));
    }
    if (f.endDate) {
        conditions.push_back("\"datasets\".\"collected\" < ?");
        q.params.emplace_back(SqlAlchemyCompatibleDateTime::write(*f.endDate));
    }
    if (f.uuid) {
        conditions.push_back("\"datasets\".\"uuid\" = ? AND \"datasets\".\"uuid\" IS NOT NULL");
        q.params.emplace_back(UUIDTypeConverter::toSql(*f.uuid));
    }
    if (f.searchQuery) {
        const std::string& text = *f.searchQuery;
        size_t start = 0;
        for (;;) {
            // Each blank ends a word. "a b" adds two LIKE conditions with "%a%" and "%b%"; two
            // blanks in a row give an empty word whose pattern "%%" matches any non-null helper
            // text.
            const size_t blank = text.find(' ', start);
            // With no blank left, npos as the length takes the rest of the text.
            const std::string word =
                text.substr(start, blank == std::string::npos ? blank : blank - start);
            conditions.push_back("\"datasets\".\"search_helper\" COLLATE NOCASE LIKE ?");
            q.params.emplace_back("%" + word + "%");
            if (blank == std::string::npos)
                break;
            start = blank + 1;
        }
    }
    if (f.attributes && !f.attributes->empty()) {
        // The attribute subquery gets the same scope list, so only attributes of the selected
        // scopes can match.
        const SqlQuery attrs = getQueryDatasetIdsMatchingAttributes(*f.attributes, f.scopeUuids);
        conditions.push_back("\"datasets\".\"id\" IN (" + attrs.sql + ")");
        append(q.params, attrs.params);
    }
    if (f.ranking) {
        conditions.push_back("\"datasets\".\"ranking\" = ?");
        q.params.emplace_back(*f.ranking);
    }
    for (size_t i = 0; i < conditions.size(); ++i)
        q.sql += (i ? " AND " : " WHERE ") + conditions[i];
    // Integers only, so nothing but digits reaches the statement text.
    q.sql += std::string(kNewestFirst) + " LIMIT " + std::to_string(f.limit) + " OFFSET " +
             std::to_string(f.offset);
    return q;
}

SqlQuery DatasetDao::joinedQuery(const DatasetFilter& filter)
{
    const SqlQuery ids = filterDatasetQuery(filter);
    // LIMIT and OFFSET sit inside the id subquery, so a page counts datasets, not joined rows. The
    // outer ORDER BY is repeated because an IN list gives the joined rows no order.
    return {joinedSelect() + " WHERE \"datasets\".\"id\" IN (" + ids.sql + ")" + kNewestFirst,
            ids.params};
}

SqlQuery DatasetDao::distinctDatesQuery(const AttributeMap& attributes,
                                        const std::optional<std::vector<std::string>>& scopeUuids)
{
    // With no scope list the scope subquery selects every scope id, so every dataset with a scope
    // is counted.
    const SqlQuery scopes = getScopeIdsQuery(scopeUuids);
    // The local calendar day, the same day the local day filter selects.
    SqlQuery q{
        "SELECT DISTINCT DATE(\"datasets\".\"collected\", 'localtime') FROM \"datasets\" "
        "WHERE \"datasets\".\"scope_id\" IN (" +
            scopes.sql + ")",
        scopes.params};
    if (!attributes.empty()) {
        const SqlQuery attrs = getQueryDatasetIdsMatchingAttributes(attributes, scopeUuids);
        q.sql += " AND \"datasets\".\"id\" IN (" + attrs.sql + ")";
        // These parameters include a second copy of the scope uuids, because the attribute
        // subquery embeds its own scope subquery.
        append(q.params, attrs.params);
    }
    return q;
}

std::vector<DatasetScopeFileAttr> DatasetDao::parseRows(const ResultSet& rows)
{
    std::vector<DatasetScopeFileAttr> results;
    // Maps a dataset id to its index in results, so rows of one dataset fold into one entry and
    // datasets keep the order of their first row.
    std::unordered_map<int64_t, size_t> byId;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ResultSet::RowView row = rows.row(i);
        // The dataset is read before the scope check, so a dataset row that does not decode throws
        // its own ReadError first.
        Dataset dataset = readRecord<Dataset>(row, "datasets");
        // The scope is joined by an outer join, so a dataset whose scope_id names no scope arrives
        // with all scope columns null.
        if (!recordPresent<Scope>(row, "scopes"))
            throw ReadError("Dataset " + std::to_string(dataset.id) + " has no scope row");
        auto [it, added] = byId.try_emplace(dataset.id, results.size());
        if (added)
            results.push_back({std::move(dataset), readRecord<Scope>(row, "scopes"), {}, {}});
        DatasetScopeFileAttr& result = results[it->second];
        // A missing file or attribute leaves all columns of that table null in the row, and then
        // nothing is added.
        if (recordPresent<File>(row, "files"))
            result.files.push_back(readRecord<File>(row, "files"));
        if (recordPresent<DatasetAttr>(row, "dataset_attr"))
            result.attrs.push_back(readRecord<DatasetAttr>(row, "dataset_attr"));
    }
    return results;
}

std::vector<DatasetScopeFileAttr> DatasetDao::getDatasetScopeFileAttrsOn(
    SqliteConnection& c, const DatasetFilter& filter)
{
    const SqlQuery q = joinedQuery(filter);
    return parseRows(c.query(q.sql, q.params));
}

QCoro::Task<std::vector<DatasetScopeFileAttr>> DatasetDao::getDatasetScopeFileAttrs(
    DatasetFilter filter)
{
    SqlQuery q = joinedQuery(filter);  // bad uuids fail here, before the worker
    // The statement is moved into the job, and filter is taken by value, so both outlive the
    // caller across the suspension.
    auto job = _db.executor().submit(
        [q = std::move(q)](SqliteConnection& c) { return parseRows(c.query(q.sql, q.params)); });
    co_return co_await job;
}

QCoro::Task<DatasetScopeFileAttr> DatasetDao::getDatasetById(int64_t id)
{
    auto job = _db.executor().submit([id](SqliteConnection& c) {
        // One id can still produce many joined rows, and parseRows folds them into at most one
        // result.
        auto results = parseRows(c.query(joinedSelect() + " WHERE \"datasets\".\"id\" = ?", {id}));
        if (results.empty())
            throw NoElementError();
        return std::move(results.front());
    });
    co_return co_await job;
}

QCoro::Task<std::vector<DateTime>> DatasetDao::getDistinctDates(
    AttributeMap attributes, std::optional<std::vector<std::string>> scopeUuids)
{
    SqlQuery q = distinctDatesQuery(attributes, scopeUuids);
    auto job = _db.executor().submit([q = std::move(q)](SqliteConnection& c) {
        const ResultSet rows = c.query(q.sql, q.params);
        std::vector<DateTime> days;
        for (size_t i = 0; i < rows.size(); ++i) {
            // DATE() gives NULL for text it cannot parse, and such rows are skipped.
            const auto* text = std::get_if<std::string>(&rows.row(i).at(0));
            if (!text)
                continue;  // a collected text DATE() cannot read
            int y = 0, m = 0, d = 0;
            // A row whose text does not yield all three year, month and day numbers from the
            // YYYY-MM-DD form is skipped.
            if (std::sscanf(text->c_str(), "%d-%d-%d", &y, &m, &d) != 3)
                continue;
            // The day becomes local midnight, matching the 'localtime' shift used in the query.
            days.push_back(DateTime::local(y, m, d));
        }
        return days;
    });
    co_return co_await job;
}

std::string DatasetDao::generateSearchHelper(const DatasetsCompanion& values)
{
    // The uuid and name are always written, each as an empty string when absent. For uuid u, name
    // n and keywords [a, b] the result is "u n a b".
    std::string text = values.uuid.present() ? values.uuid.value() : std::string();
    text += " " + (values.name.present() ? values.name.value() : std::string());
    // The description and altUid slots hold optionals, so a slot that is present but null adds
    // nothing.
    if (values.description.present() && values.description.value())
        text += " " + *values.description.value();
    if (values.altUid.present() && values.altUid.value())
        text += " " + *values.altUid.value();
    if (values.keywords.present())
        for (const auto& k : values.keywords.value())
            text += " " + k;
    return text;
}

int64_t DatasetDao::addDatasetScopeFilesDIDsOn(SqliteConnection& c,
                                               const DatasetScopeFileAttrCompanion& bundle)
{
    traceLine("adding " + (bundle.dataset.name.present() ? bundle.dataset.name.value() : ""));
    // One transaction: a failure part-way leaves nothing, so a retry writes everything.
    Transaction tx(c);
    // The scope id is needed first: the dataset, every attribute and every file row store it.
    const int64_t scopeId = ScopeDao::getOrCreateOn(c, bundle.scope);
    DatasetsCompanion dataset = bundle.dataset;
    dataset.scopeId = scopeId;
    // Built from the caller's value set; the copy differs only in scopeId, which the helper does
    // not read.
    dataset.searchHelper = generateSearchHelper(bundle.dataset);
    // A dataset already stored ends the call: its attributes, links and files are left unchanged,
    // and the transaction is committed with just the scope write.
    if (auto existing = lookupDataset(c, datasetUuid(dataset))) {
        tx.commit();
        return *existing;
    }
    const int64_t datasetId = getOrCreateDatasetOn(c, dataset);
    // All attribute ids are collected before any link is written. An attribute listed twice yields
    // the same id and so two link inserts.
    std::vector<int64_t> attrIds;
    attrIds.reserve(bundle.attrs.size());
    for (DatasetAttrsCompanion attr : bundle.attrs) {
        attr.scopeId = scopeId;
        attrIds.push_back(DatasetDIDDao::getOrCreateOn(c, attr));
    }
    for (int64_t attrId : attrIds)
        insertValues(c, DsAttrLinksCompanion{.datasetId = datasetId, .datasetAttrId = attrId});
    for (FilesCompanion file : bundle.files) {
        // A file version already stored under its uuid and version id keeps its own dataset and
        // scope; getOrCreateOn does not update it.
        file.datasetId = datasetId;
        file.scopeId = scopeId;
        FileDao::getOrCreateOn(c, file);
    }
    tx.commit();
    return datasetId;
}

QCoro::Task<int64_t> DatasetDao::addDatasetScopeFilesDIDs(DatasetScopeFileAttrCompanion bundle)
{
    auto job = _db.executor().submit([bundle = std::move(bundle)](SqliteConnection& c) {
        return addDatasetScopeFilesDIDsOn(c, bundle);
    });
    co_return co_await job;
}

QCoro::Task<int64_t> DatasetDao::getOrCreate(DatasetsCompanion values)
{
    // getOrCreateDatasetOn checks the uuid before inserting, so an existing dataset's id is
    // returned unchanged.
    return detail::getOrCreateOnWorker(_db.executor(), std::move(values), &getOrCreateDatasetOn);
}

QCoro::Task<int64_t> DatasetDao::createDataset(DatasetsCompanion values)
{
    // Insert with the checks of insertValues but no uuid lookup.
    return detail::insertOnWorker(_db.executor(), std::move(values));
}

QCoro::Task<int64_t> DatasetDao::updateDataset(std::string uuid, DatasetsCompanion values)
{
    // modified is always present, so updateValues never finds an empty SET list and never returns
    // 0 early.
    values.modified = DateTime::now();
    // The uuid is converted before submitting, so a uuid the converter rejects fails in the
    // caller, not on the worker.
    std::string stored = UUIDTypeConverter::toSql(uuid);
    auto job = _db.executor().submit(
        [values = std::move(values), stored = std::move(stored)](SqliteConnection& c) {
            return updateValues(c, values, "\"uuid\" = ? AND \"uuid\" IS NOT NULL", {stored});
        });
    co_return co_await job;
}

}  // namespace sorvan::db
