/*
 * Builds each table's definition from the column list its record type declares: tableOf turns
 * every ColumnSpec of RecordTraits<R> into a ColumnDef and adds the keys named by SQL name. Each
 * accessor keeps its TableDef in a function-local static, built on first call and then shared by
 * reference, so the pointers in allTableDefs stay valid for the program's life.
 */
#include "local_db/tables.h"

#include "local_db/rows.h"

namespace sorvan::db {

namespace {

ColumnDef columnDef(const ColumnSpec& spec)
{
    // Integer and Boolean values are stored as INTEGER; every other encoding, dates and UUIDs
    // included, as TEXT.
    const bool integer = spec.encoding == Encoding::Integer || spec.encoding == Encoding::Boolean;
    const bool generated = spec.options.insert == OnInsert::Generated;
    // Positional aggregate initialization: the values must follow ColumnDef's field order, and a
    // reordering of same-typed fields would still compile. A generated column gets PRIMARY KEY
    // AUTOINCREMENT in place of any declared constraint, and a maxLength of 0 means no limit.
    return {std::string(spec.sqlName),
            std::string(spec.member),
            integer ? "INTEGER" : "TEXT",
            spec.nullable,
            spec.options.insert == OnInsert::Required,
            generated,
            generated ? "PRIMARY KEY AUTOINCREMENT" : std::string(spec.options.constraint),
            std::string(spec.options.defaultValue),
            spec.encoding,
            spec.options.maxLength ? std::optional<size_t>(spec.options.maxLength) : std::nullopt};
}

// The table of record type R: its columns from R's column list.
template <class R>
TableDef tableOf(std::string sqlName, std::vector<std::string> primaryKey,
                 std::vector<std::vector<std::string>> uniqueKeys = {})
{
    // Columns keep the order of R's column list, which is also their order in CREATE TABLE.
    TableDef t{std::move(sqlName), {}, std::move(primaryKey), std::move(uniqueKeys)};
    for (const ColumnSpec& spec : RecordTraits<R>::columns)
        t.columns.push_back(columnDef(spec));
    return t;
}

}  // namespace

const TableDef& schemasTable()
{
    static const TableDef t = tableOf<Schema>("schemas", {"id"});
    return t;
}

const TableDef& scopesTable()
{
    static const TableDef t = tableOf<Scope>("scopes", {"id"});
    return t;
}

const TableDef& datasetsTable()
{
    static const TableDef t = tableOf<Dataset>("datasets", {"id"});
    return t;
}

const TableDef& datasetAttrsTable()
{
    static const TableDef t =
        tableOf<DatasetAttr>("dataset_attr", {"id"}, {{"key", "value", "scope_id"}});
    return t;
}

const TableDef& filesTable()
{
    static const TableDef t = tableOf<File>("files", {"id"}, {{"uuid", "version_id"}});
    return t;
}

const TableDef& dsAttrLinksTable()
{
    // With no key named, createStatement writes no table-level PRIMARY KEY; the dataset and
    // attribute pair is kept unique instead.
    static const TableDef t =
        tableOf<DsAttrLink>("ds_attr_link", {}, {{"dataset_id", "dataset_attr_id"}});
    return t;
}

const TableDef& usersTable()
{
    static const TableDef t = tableOf<User>("users", {"id"});
    return t;
}

const TableDef& tokensTable()
{
    static const TableDef t = tableOf<Token>("tokens", {"session_id"});
    return t;
}

const TableDef& scopeUserLinksTable()
{
    static const TableDef t = tableOf<ScopeUserLink>("scope_user_links", {"scope", "user_id"});
    return t;
}

const TableDef& alembicVersionsTable()
{
    static const TableDef t = tableOf<AlembicVersion>("alembic_version", {"version_num"});
    return t;
}

const TableDef& syncSourcesTable()
{
    static const TableDef t = tableOf<SyncSource>("sync_sources", {"id"});
    return t;
}

const TableDef& orlemSyncDatasTable()
{
    static const TableDef t =
        tableOf<OrlemSyncData>("orlem_sync_datas", {"id"}, {{"database_id", "orlem_id"}});
    return t;
}

const std::vector<const TableDef*>& allTableDefs()
{
    // The first call builds all twelve definitions, listed in the order the tables are created.
    static const std::vector<const TableDef*> all = {
        &schemasTable(),         &scopesTable(),      &datasetsTable(),
        &datasetAttrsTable(),    &filesTable(),       &dsAttrLinksTable(),
        &usersTable(),           &tokensTable(),      &scopeUserLinksTable(),
        &alembicVersionsTable(), &syncSourcesTable(), &orlemSyncDatasTable()};
    return all;
}

}  // namespace sorvan::db
