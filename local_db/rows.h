/*
 * Declares one plain struct per table of the local database and, for each one, a RecordTraits
 * specialization. Every SORVAN_DB_*_COLUMNS list is expanded twice: once by SORVAN_DB_ROW_MEMBER
 * inside the struct to make its members, and once by SORVAN_DB_RECORD to make the column specs and
 * the member-pointer tuple. Because both expansions come from the same list, member order, column
 * order and pointer order always agree. A column is added or moved by editing its one C entry.
 * Each C entry gives the member name, the SQL column name, the C++ type, a fourth value, and
 * designated options such as .insert, .encoding, .constraint, .defaultValue or .maxLength.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/date_time.h"
#include "local_db/column_list.h"
#include "local_db/converters.h"
#include "local_db/tables.h"

namespace sorvan::db {

// Per record type: its class name, its table, its column rows and the matching
// members. The generic readers and writers in record.h walk these.
template <class R>
struct RecordTraits;

// Declared ahead of every record so that the hidesPassword test in SORVAN_DB_RECORD can name User.
// Schema and the other records are expanded before User is defined, and std::is_same_v accepts an
// incomplete type.
struct User;

// std::array and std::tuple deduce their element types from the expanded lists. The static_assert
// fails the build if the column-spec and member-pointer expansions yield different counts.
// className is the stringized type, for example "Schema". hasRowid is false for every record here.
// hidesPassword is true only for User.
#define SORVAN_DB_RECORD(Type, tableFn, COLUMNS)                               \
    template <>                                                                \
    struct RecordTraits<Type>                                                  \
    {                                                                          \
        using Self = Type;                                                     \
        static constexpr std::string_view className = #Type;                   \
        static const TableDef& table() { return tableFn(); }                   \
        static constexpr std::array columns{COLUMNS(SORVAN_DB_COLUMN_SPEC)};   \
        static constexpr std::tuple fields{COLUMNS(SORVAN_DB_MEMBER_POINTER)}; \
        static constexpr size_t columnCount = columns.size();                  \
        static constexpr bool hasRowid = false;                                \
        static constexpr bool hidesPassword = std::is_same_v<Type, User>;      \
        static_assert(std::tuple_size_v<decltype(fields)> == columnCount);     \
    };

// One immutable record per table row, members in column order. Date-times
// read from the database are UTC; uuids are the dashed lower-case form.

#define SORVAN_DB_SCHEMA_COLUMNS(C)                                                      \
    C(id, "id", int64_t, {}, .insert = kGenerated)                                       \
    C(uuid, "uuid", std::string, {}, .encoding = Encoding::Uuid, .constraint = "UNIQUE") \
    C(name, "name", std::string, {}, .constraint = "UNIQUE")                             \
    C(description, "description", std::string, {}, .constraint = "UNIQUE")               \
    C(date, "date", DateTime, {})                                                        \
    C(version, "version", int64_t, {})                                                   \
    C(schema, "schema", std::string, {})

// Row of the schemas table: seven columns, with id marked kGenerated and uuid, name and
// description each UNIQUE.
struct Schema
{
    // Expands to the members in list order, so the first member is id and the last is schema.
    SORVAN_DB_SCHEMA_COLUMNS(SORVAN_DB_ROW_MEMBER)
    bool operator==(const Schema&) const = default;
};
// Must follow the struct because the fields tuple takes member pointers, which need the complete
// type. table() forwards to schemasTable().
SORVAN_DB_RECORD(Schema, schemasTable, SORVAN_DB_SCHEMA_COLUMNS)

#define SORVAN_DB_SCOPE_COLUMNS(C)                                                       \
    C(id, "id", int64_t, {}, .insert = kGenerated)                                       \
    C(uuid, "uuid", std::string, {}, .encoding = Encoding::Uuid, .constraint = "UNIQUE") \
    C(created, "created", DateTime, {})                                                  \
    C(modified, "modified", DateTime, {})                                                \
    C(name, "name", std::string, {})                                                     \
    C(description, "description", std::string, {})                                       \
    C(archived, "archived", bool, {}, .constraint = "CHECK (\"archived\" IN (0, 1))")    \
    C(schemaId, "schema_id", std::optional<int64_t>, {}, .insert = kOptional,            \
      .constraint = "REFERENCES schemas (id)")

struct Scope
{
    // Eight members. archived is a bool with a CHECK limiting it to 0 or 1. schemaId is optional
    // and kOptional, and it references schemas (id).
    SORVAN_DB_SCOPE_COLUMNS(SORVAN_DB_ROW_MEMBER)
    bool operator==(const Scope&) const = default;
};
// Traits for Scope, bound to scopesTable().
SORVAN_DB_RECORD(Scope, scopesTable, SORVAN_DB_SCOPE_COLUMNS)

#define SORVAN_DB_DATASET_COLUMNS(C)                                                     \
    C(id, "id", int64_t, {}, .insert = kGenerated)                                       \
    C(uuid, "uuid", std::string, {}, .encoding = Encoding::Uuid, .constraint = "UNIQUE") \
    C(altUid, "alt_uid", std::optional<std::string>, {}, .insert = kOptional,            \
      .constraint = "UNIQUE")                                                            \
    C(collected, "collected", DateTime, {})                                              \
    C(created, "created", DateTime, {})                                                  \
    C(modified, "modified", DateTime, {})                                                \
    C(name, "name", std::string, {})                                                     \
    C(scopeId, "scope_id", int64_t, {}, .constraint = "REFERENCES scopes (id)")          \
    C(creator, "creator", std::string, {})                                               \
    C(description, "description", std::optional<std::string>, {}, .insert = kOptional)   \
    C(keywords, "keywords", std::vector<std::string>, {})                                \
    C(searchHelper, "search_helper", std::string, {})                                    \
    C(ranking, "ranking", int64_t, {})                                                   \
    C(synchronized, "synchronized", bool, {}, .constraint = "CHECK (\"synchronized\" IN (0, 1))")

struct Dataset
{
    // Fourteen members. keywords is a whole std::vector<std::string> held in the single "keywords"
    // column. altUid is optional yet UNIQUE. scopeId references scopes (id).
    SORVAN_DB_DATASET_COLUMNS(SORVAN_DB_ROW_MEMBER)
    bool operator==(const Dataset&) const = default;
};
// Traits for Dataset, bound to datasetsTable().
SORVAN_DB_RECORD(Dataset, datasetsTable, SORVAN_DB_DATASET_COLUMNS)

#define SORVAN_DB_DATASET_ATTR_COLUMNS(C)          \
    C(id, "id", int64_t, {}, .insert = kGenerated) \
    C(key, "key", std::string, {})                 \
    C(value, "value", std::string, {})             \
    C(scopeId, "scope_id", int64_t, {}, .constraint = "REFERENCES scopes (id)")

struct DatasetAttr
{
    // Key/value pair tied to a scope. Datasets reach these rows through DsAttrLink.
    SORVAN_DB_DATASET_ATTR_COLUMNS(SORVAN_DB_ROW_MEMBER)
    bool operator==(const DatasetAttr&) const = default;
};
// Traits for DatasetAttr, bound to datasetAttrsTable().
SORVAN_DB_RECORD(DatasetAttr, datasetAttrsTable, SORVAN_DB_DATASET_ATTR_COLUMNS)

#define SORVAN_DB_FILE_COLUMNS(C)                                                           \
    C(id, "id", int64_t, {}, .insert = kGenerated)                                          \
    C(name, "name", std::string, {})                                                        \
    C(filename, "filename", std::string, {})                                                \
    C(fileGenerator, "file_generator", std::optional<std::string>, {}, .insert = kOptional) \
    C(uuid, "uuid", std::string, {}, .encoding = Encoding::Uuid)                            \
    C(versionId, "version_id", int64_t, {})                                                 \
    C(creator, "creator", std::string, {})                                                  \
    C(type, "type", FileType, FileType::UNKNOWN)                                            \
    C(scopeId, "scope_id", int64_t, {}, .constraint = "REFERENCES scopes (id)")             \
    C(datasetId, "dataset_id", int64_t, {}, .constraint = "REFERENCES datasets (id)")       \
    C(collected, "collected", DateTime, {})                                                 \
    C(created, "created", DateTime, {})                                                     \
    C(modified, "modified", DateTime, {})                                                   \
    C(etag, "etag", std::optional<std::string>, {}, .insert = kOptional)                    \
    C(size, "size", int64_t, {})                                                            \
    C(status, "status", FileStatus, FileStatus::unavailable)                                \
    C(localPath, "local_path", std::optional<std::string>, {}, .insert = kOptional)         \
    C(S3Link, "S3_link", std::optional<std::string>, {}, .insert = kOptional)               \
    C(S3Validity, "S3_validity", std::optional<DateTime>, {}, .insert = kOptional)          \
    C(lastAccessed, "last_accessed", std::optional<DateTime>, {}, .insert = kOptional)

struct File
{
    // Twenty members. Unlike Scope and Dataset, uuid has no UNIQUE constraint, so several rows may
    // hold the same uuid. type and status are the only entries whose fourth value is not {}.
    SORVAN_DB_FILE_COLUMNS(SORVAN_DB_ROW_MEMBER)

    // The same version, now on disk.
    File copyWith() const
    {
        // Copies every member, including id, so the result still names the same row.
        File f = *this;
        // Only status changes. For example, a row with status unavailable comes back identical
        // except that status is available.
        f.status = FileStatus::available;
        return f;
    }
    // Defaulted equality compares all twenty members in order, so copyWith() of an unavailable row
    // compares unequal to its source.
    bool operator==(const File&) const = default;
};
// Traits for File, bound to filesTable().
SORVAN_DB_RECORD(File, filesTable, SORVAN_DB_FILE_COLUMNS)

#define SORVAN_DB_DS_ATTR_LINK_COLUMNS(C)                                             \
    C(datasetId, "dataset_id", int64_t, {}, .constraint = "REFERENCES datasets (id)") \
    C(datasetAttrId, "dataset_attr_id", int64_t, {}, .constraint = "REFERENCES dataset_attr (id)")

struct DsAttrLink
{
    // Link row with no id column: each row pairs a dataset with a dataset_attr row.
    SORVAN_DB_DS_ATTR_LINK_COLUMNS(SORVAN_DB_ROW_MEMBER)
    bool operator==(const DsAttrLink&) const = default;
};
// Traits for DsAttrLink, bound to dsAttrLinksTable().
SORVAN_DB_RECORD(DsAttrLink, dsAttrLinksTable, SORVAN_DB_DS_ATTR_LINK_COLUMNS)

#define SORVAN_DB_USER_COLUMNS(C)                                        \
    C(id, "id", int64_t, {}, .insert = kGenerated)                       \
    C(username, "username", std::string, {}, .constraint = "UNIQUE")     \
    C(firstname, "firstname", std::string, {})                           \
    C(lastname, "lastname", std::string, {})                             \
    C(email, "email", std::string, {}, .constraint = "UNIQUE")           \
    C(password, "password", std::string, {})                             \
    C(created, "created", DateTime, {})                                  \
    C(modified, "modified", DateTime, {})                                \
    C(active, "active", bool, true, .insert = kOptional,                 \
      .constraint = "CHECK (\"active\" IN (0, 1))", .defaultValue = "1") \
    C(disableOn, "disable_on", std::optional<DateTime>, {}, .insert = kOptional)

struct User
{
    // active is kOptional, with the SQL default "1" and the fourth value true. disableOn is an
    // optional DateTime.
    SORVAN_DB_USER_COLUMNS(SORVAN_DB_ROW_MEMBER)
    bool operator==(const User&) const = default;
};
// The only record whose hidesPassword is true, through the std::is_same_v test in
// SORVAN_DB_RECORD.
SORVAN_DB_RECORD(User, usersTable, SORVAN_DB_USER_COLUMNS)

#define SORVAN_DB_TOKEN_COLUMNS(C)                                \
    C(sessionId, "session_id", int64_t, {}, .insert = kGenerated) \
    C(tokenId, "token_id", int64_t, {})                           \
    C(userId, "user_id", int64_t, {}, .constraint = "REFERENCES users (id)")

struct Token
{
    // Its generated key is sessionId rather than an id member. userId references users (id).
    SORVAN_DB_TOKEN_COLUMNS(SORVAN_DB_ROW_MEMBER)
    bool operator==(const Token&) const = default;
};
// Traits for Token, bound to tokensTable().
SORVAN_DB_RECORD(Token, tokensTable, SORVAN_DB_TOKEN_COLUMNS)

#define SORVAN_DB_SCOPE_USER_LINK_COLUMNS(C)                               \
    C(scope, "scope", int64_t, {}, .constraint = "REFERENCES scopes (id)") \
    C(userId, "user_id", int64_t, {}, .constraint = "REFERENCES users (id)")

struct ScopeUserLink
{
    // The member and column are named scope, not scopeId, although the column references scopes
    // (id) like the other scope links.
    SORVAN_DB_SCOPE_USER_LINK_COLUMNS(SORVAN_DB_ROW_MEMBER)
    bool operator==(const ScopeUserLink&) const = default;
};
// Traits for ScopeUserLink, bound to scopeUserLinksTable().
SORVAN_DB_RECORD(ScopeUserLink, scopeUserLinksTable, SORVAN_DB_SCOPE_USER_LINK_COLUMNS)

#define SORVAN_DB_ALEMBIC_VERSION_COLUMNS(C) \
    C(versionNum, "version_num", std::string, {}, .maxLength = 32)

struct AlembicVersion
{
    // Single-column row. SorvanDb::stampRevision builds its value set from this column, and
    // .maxLength = 32 is the only length limit in the file.
    SORVAN_DB_ALEMBIC_VERSION_COLUMNS(SORVAN_DB_ROW_MEMBER)
    bool operator==(const AlembicVersion&) const = default;
};
// Traits for AlembicVersion, bound to alembicVersionsTable().
SORVAN_DB_RECORD(AlembicVersion, alembicVersionsTable, SORVAN_DB_ALEMBIC_VERSION_COLUMNS)

#define SORVAN_DB_SYNC_SOURCE_COLUMNS(C)                            \
    C(id, "id", int64_t, {}, .insert = kGenerated)                  \
    C(name, "name", std::string, {}, .constraint = "UNIQUE")        \
    C(type, "type", int64_t, {})                                    \
    C(status, "status", int64_t, {})                                \
    C(itemsSynchronized, "items_synchronized", int64_t, {})         \
    C(itemsTotal, "items_total", int64_t, {})                       \
    C(lastUpdate, "last_update", DateTime, {}, .insert = kOptional) \
    C(configData, "config_data", std::string, {})

struct SyncSource
{
    // type and status are held as plain int64_t rather than enums. lastUpdate carries .insert =
    // kOptional while its member type is DateTime, not std::optional.
    SORVAN_DB_SYNC_SOURCE_COLUMNS(SORVAN_DB_ROW_MEMBER)
    bool operator==(const SyncSource&) const = default;
};
// Traits for SyncSource, bound to syncSourcesTable().
SORVAN_DB_RECORD(SyncSource, syncSourcesTable, SORVAN_DB_SYNC_SOURCE_COLUMNS)

#define SORVAN_DB_ORLEM_SYNC_DATA_COLUMNS(C)       \
    C(id, "id", int64_t, {}, .insert = kGenerated) \
    C(databaseId, "database_id", std::string, {})  \
    C(orlemId, "orlem_id", int64_t, {})            \
    C(collected, "collected", std::optional<DateTime>, {}, .insert = kOptional)

struct OrlemSyncData
{
    // databaseId is a string while orlemId is an integer. collected is an optional DateTime.
    SORVAN_DB_ORLEM_SYNC_DATA_COLUMNS(SORVAN_DB_ROW_MEMBER)
    bool operator==(const OrlemSyncData&) const = default;
};
// Last specialization; the macro is undefined right after it, so it cannot be used outside this
// header.
SORVAN_DB_RECORD(OrlemSyncData, orlemSyncDatasTable, SORVAN_DB_ORLEM_SYNC_DATA_COLUMNS)

#undef SORVAN_DB_RECORD

}  // namespace sorvan::db
