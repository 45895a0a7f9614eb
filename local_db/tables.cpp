#include "local_db/tables.h"

namespace sorvan::db {

namespace {

// Column builders keep the declarations below close to a column table.
ColumnDef idColumn(std::string sqlName = "id", std::string member = "id")
{
    return {std::move(sqlName),
            std::move(member),
            "INTEGER",
            false,
            false,
            true,
            "PRIMARY KEY AUTOINCREMENT",
            "",
            Encoding::Integer,
            std::nullopt};
}

ColumnDef col(std::string sqlName, std::string member, Encoding enc, bool nullable, bool required,
              std::string constraint = "", std::string defaultValue = "")
{
    const bool integer = enc == Encoding::Integer || enc == Encoding::Boolean;
    return {std::move(sqlName),
            std::move(member),
            integer ? "INTEGER" : "TEXT",
            nullable,
            required,
            false,
            std::move(constraint),
            std::move(defaultValue),
            enc,
            std::nullopt};
}

constexpr bool kNull = true;
constexpr bool kNotNull = false;
constexpr bool kRequired = true;
constexpr bool kOptional = false;

}  // namespace

const TableDef& schemasTable()
{
    static const TableDef t{
        "schemas",
        {idColumn(), col("uuid", "uuid", Encoding::Uuid, kNotNull, kRequired, "UNIQUE"),
         col("name", "name", Encoding::Text, kNotNull, kRequired, "UNIQUE"),
         col("description", "description", Encoding::Text, kNotNull, kRequired, "UNIQUE"),
         col("date", "date", Encoding::DateTime, kNotNull, kRequired),
         col("version", "version", Encoding::Integer, kNotNull, kRequired),
         col("schema", "schema", Encoding::Text, kNotNull, kRequired)},
        {"id"},
        {}};
    return t;
}

const TableDef& scopesTable()
{
    static const TableDef t{
        "scopes",
        {idColumn(), col("uuid", "uuid", Encoding::Uuid, kNotNull, kRequired, "UNIQUE"),
         col("created", "created", Encoding::DateTime, kNotNull, kRequired),
         col("modified", "modified", Encoding::DateTime, kNotNull, kRequired),
         col("name", "name", Encoding::Text, kNotNull, kRequired),
         col("description", "description", Encoding::Text, kNotNull, kRequired),
         col("archived", "archived", Encoding::Boolean, kNotNull, kRequired,
             "CHECK (\"archived\" IN (0, 1))"),
         col("schema_id", "schemaId", Encoding::Integer, kNull, kOptional,
             "REFERENCES schemas (id)")},
        {"id"},
        {}};
    return t;
}

const TableDef& datasetsTable()
{
    static const TableDef t{
        "datasets",
        {idColumn(), col("uuid", "uuid", Encoding::Uuid, kNotNull, kRequired, "UNIQUE"),
         col("alt_uid", "altUid", Encoding::Text, kNull, kOptional, "UNIQUE"),
         col("collected", "collected", Encoding::DateTime, kNotNull, kRequired),
         col("created", "created", Encoding::DateTime, kNotNull, kRequired),
         col("modified", "modified", Encoding::DateTime, kNotNull, kRequired),
         col("name", "name", Encoding::Text, kNotNull, kRequired),
         col("scope_id", "scopeId", Encoding::Integer, kNotNull, kRequired,
             "REFERENCES scopes (id)"),
         col("creator", "creator", Encoding::Text, kNotNull, kRequired),
         col("description", "description", Encoding::Text, kNull, kOptional),
         col("keywords", "keywords", Encoding::TextList, kNotNull, kRequired),
         col("search_helper", "searchHelper", Encoding::Text, kNotNull, kRequired),
         col("ranking", "ranking", Encoding::Integer, kNotNull, kRequired),
         col("synchronized", "synchronized", Encoding::Boolean, kNotNull, kRequired,
             "CHECK (\"synchronized\" IN (0, 1))")},
        {"id"},
        {}};
    return t;
}

const TableDef& datasetAttrsTable()
{
    static const TableDef t{"dataset_attr",
                            {idColumn(), col("key", "key", Encoding::Text, kNotNull, kRequired),
                             col("value", "value", Encoding::Text, kNotNull, kRequired),
                             col("scope_id", "scopeId", Encoding::Integer, kNotNull, kRequired,
                                 "REFERENCES scopes (id)")},
                            {"id"},
                            {{"key", "value", "scope_id"}}};
    return t;
}

const TableDef& filesTable()
{
    static const TableDef t{
        "files",
        {idColumn(),
         col("name", "name", Encoding::Text, kNotNull, kRequired),
         col("filename", "filename", Encoding::Text, kNotNull, kRequired),
         col("file_generator", "fileGenerator", Encoding::Text, kNull, kOptional),
         col("uuid", "uuid", Encoding::Uuid, kNotNull, kRequired),
         col("version_id", "versionId", Encoding::Integer, kNotNull, kRequired),
         col("creator", "creator", Encoding::Text, kNotNull, kRequired),
         col("type", "type", Encoding::Enum, kNotNull, kRequired),
         col("scope_id", "scopeId", Encoding::Integer, kNotNull, kRequired,
             "REFERENCES scopes (id)"),
         col("dataset_id", "datasetId", Encoding::Integer, kNotNull, kRequired,
             "REFERENCES datasets (id)"),
         col("collected", "collected", Encoding::DateTime, kNotNull, kRequired),
         col("created", "created", Encoding::DateTime, kNotNull, kRequired),
         col("modified", "modified", Encoding::DateTime, kNotNull, kRequired),
         col("etag", "etag", Encoding::Text, kNull, kOptional),
         col("size", "size", Encoding::Integer, kNotNull, kRequired),
         col("status", "status", Encoding::Enum, kNotNull, kRequired),
         col("local_path", "localPath", Encoding::Text, kNull, kOptional),
         col("S3_link", "S3Link", Encoding::Text, kNull, kOptional),
         col("S3_validity", "S3Validity", Encoding::DateTime, kNull, kOptional),
         col("last_accessed", "lastAccessed", Encoding::DateTime, kNull, kOptional)},
        {"id"},
        {{"uuid", "version_id"}}};
    return t;
}

const TableDef& dsAttrLinksTable()
{
    static const TableDef t{"ds_attr_link",
                            {col("dataset_id", "datasetId", Encoding::Integer, kNotNull, kRequired,
                                 "REFERENCES datasets (id)"),
                             col("dataset_attr_id", "datasetAttrId", Encoding::Integer, kNotNull,
                                 kRequired, "REFERENCES dataset_attr (id)")},
                            {},
                            {{"dataset_id", "dataset_attr_id"}}};
    return t;
}

const TableDef& usersTable()
{
    static const TableDef t{
        "users",
        {idColumn(), col("username", "username", Encoding::Text, kNotNull, kRequired, "UNIQUE"),
         col("firstname", "firstname", Encoding::Text, kNotNull, kRequired),
         col("lastname", "lastname", Encoding::Text, kNotNull, kRequired),
         col("email", "email", Encoding::Text, kNotNull, kRequired, "UNIQUE"),
         col("password", "password", Encoding::Text, kNotNull, kRequired),
         col("created", "created", Encoding::DateTime, kNotNull, kRequired),
         col("modified", "modified", Encoding::DateTime, kNotNull, kRequired),
         col("active", "active", Encoding::Boolean, kNotNull, kOptional,
             "CHECK (\"active\" IN (0, 1))", "1"),
         col("disable_on", "disableOn", Encoding::DateTime, kNull, kOptional)},
        {"id"},
        {}};
    return t;
}

const TableDef& tokensTable()
{
    static const TableDef t{
        "tokens",
        {idColumn("session_id", "sessionId"),
         col("token_id", "tokenId", Encoding::Integer, kNotNull, kRequired),
         col("user_id", "userId", Encoding::Integer, kNotNull, kRequired, "REFERENCES users (id)")},
        {"session_id"},
        {}};
    return t;
}

const TableDef& scopeUserLinksTable()
{
    static const TableDef t{
        "scope_user_links",
        {col("scope", "scope", Encoding::Integer, kNotNull, kRequired, "REFERENCES scopes (id)"),
         col("user_id", "userId", Encoding::Integer, kNotNull, kRequired, "REFERENCES users (id)")},
        {"scope", "user_id"},
        {}};
    return t;
}

const TableDef& alembicVersionsTable()
{
    static const TableDef t = [] {
        TableDef d{"alembic_version",
                   {col("version_num", "versionNum", Encoding::Text, kNotNull, kRequired)},
                   {"version_num"},
                   {}};
        d.columns[0].maxLength = 32;
        return d;
    }();
    return t;
}

const TableDef& syncSourcesTable()
{
    static const TableDef t{
        "sync_sources",
        {idColumn(), col("name", "name", Encoding::Text, kNotNull, kRequired, "UNIQUE"),
         col("type", "type", Encoding::Integer, kNotNull, kRequired),
         col("status", "status", Encoding::Integer, kNotNull, kRequired),
         col("items_synchronized", "itemsSynchronized", Encoding::Integer, kNotNull, kRequired),
         col("items_total", "itemsTotal", Encoding::Integer, kNotNull, kRequired),
         col("last_update", "lastUpdate", Encoding::DateTime, kNotNull, kOptional),
         col("config_data", "configData", Encoding::Text, kNotNull, kRequired)},
        {"id"},
        {}};
    return t;
}

const TableDef& orlemSyncDatasTable()
{
    static const TableDef t{
        "orlem_sync_datas",
        {idColumn(), col("database_id", "databaseId", Encoding::Text, kNotNull, kRequired),
         col("orlem_id", "orlemId", Encoding::Integer, kNotNull, kRequired),
         col("collected", "collected", Encoding::DateTime, kNull, kOptional)},
        {"id"},
        {{"database_id", "orlem_id"}}};
    return t;
}

const std::vector<const TableDef*>& allTableDefs()
{
    static const std::vector<const TableDef*> all = {
        &schemasTable(),         &scopesTable(),      &datasetsTable(),
        &datasetAttrsTable(),    &filesTable(),       &dsAttrLinksTable(),
        &usersTable(),           &tokensTable(),      &scopeUserLinksTable(),
        &alembicVersionsTable(), &syncSourcesTable(), &orlemSyncDatasTable()};
    return all;
}

}  // namespace sorvan::db
