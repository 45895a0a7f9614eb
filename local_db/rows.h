#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/date_time.h"
#include "local_db/converters.h"
#include "local_db/tables.h"

namespace sorvan::db {

// One immutable record per table row, members in column order. Date-times
// read from the database are UTC; uuids are the dashed lower-case form.

struct Schema
{
    int64_t id = 0;
    std::string uuid;
    std::string name;
    std::string description;
    DateTime date;
    int64_t version = 0;
    std::string schema;
    bool operator==(const Schema&) const = default;
};

struct Scope
{
    int64_t id = 0;
    std::string uuid;
    DateTime created;
    DateTime modified;
    std::string name;
    std::string description;
    bool archived = false;
    std::optional<int64_t> schemaId;
    bool operator==(const Scope&) const = default;
};

struct Dataset
{
    int64_t id = 0;
    std::string uuid;
    std::optional<std::string> altUid;
    DateTime collected;
    DateTime created;
    DateTime modified;
    std::string name;
    int64_t scopeId = 0;
    std::string creator;
    std::optional<std::string> description;
    std::vector<std::string> keywords;
    std::string searchHelper;
    int64_t ranking = 0;
    bool synchronized = false;
    bool operator==(const Dataset&) const = default;
};

struct DatasetAttr
{
    int64_t id = 0;
    std::string key;
    std::string value;
    int64_t scopeId = 0;
    bool operator==(const DatasetAttr&) const = default;
};

struct File
{
    int64_t id = 0;
    std::string name;
    std::string filename;
    std::optional<std::string> fileGenerator;
    std::string uuid;
    int64_t versionId = 0;
    std::string creator;
    FileType type = FileType::UNKNOWN;
    int64_t scopeId = 0;
    int64_t datasetId = 0;
    DateTime collected;
    DateTime created;
    DateTime modified;
    std::optional<std::string> etag;
    int64_t size = 0;
    FileStatus status = FileStatus::unavailable;
    std::optional<std::string> localPath;
    std::optional<std::string> S3Link;
    std::optional<DateTime> S3Validity;
    std::optional<DateTime> lastAccessed;

    // The same version, now on disk.
    File copyWith() const
    {
        File f = *this;
        f.status = FileStatus::available;
        return f;
    }
    bool operator==(const File&) const = default;
};

struct DsAttrLink
{
    int64_t datasetId = 0;
    int64_t datasetAttrId = 0;
    bool operator==(const DsAttrLink&) const = default;
};

struct User
{
    int64_t id = 0;
    std::string username;
    std::string firstname;
    std::string lastname;
    std::string email;
    std::string password;
    DateTime created;
    DateTime modified;
    bool active = true;
    std::optional<DateTime> disableOn;
    bool operator==(const User&) const = default;
};

struct Token
{
    int64_t sessionId = 0;
    int64_t tokenId = 0;
    int64_t userId = 0;
    bool operator==(const Token&) const = default;
};

struct ScopeUserLink
{
    int64_t scope = 0;
    int64_t userId = 0;
    bool operator==(const ScopeUserLink&) const = default;
};

struct AlembicVersion
{
    std::string versionNum;
    bool operator==(const AlembicVersion&) const = default;
};

struct SyncSource
{
    int64_t id = 0;
    std::string name;
    int64_t type = 0;
    int64_t status = 0;
    int64_t itemsSynchronized = 0;
    int64_t itemsTotal = 0;
    DateTime lastUpdate;
    std::string configData;
    bool operator==(const SyncSource&) const = default;
};

struct OrlemSyncData
{
    int64_t id = 0;
    std::string databaseId;
    int64_t orlemId = 0;
    std::optional<DateTime> collected;
    bool operator==(const OrlemSyncData&) const = default;
};

// Per record type: its class name, its table and its members in column order.
// The generic readers and writers in record.h walk these lists.
template <class R>
struct RecordTraits;

#define SORVAN_DB_RECORD(Type, tableFn, ...)                              \
    template <>                                                           \
    struct RecordTraits<Type>                                             \
    {                                                                     \
        static constexpr std::string_view className = #Type;              \
        static const TableDef& table() { return tableFn(); }              \
        static constexpr auto fields = std::make_tuple(__VA_ARGS__);      \
        static constexpr bool hidesPassword = std::is_same_v<Type, User>; \
    };

SORVAN_DB_RECORD(Schema, schemasTable, &Schema::id, &Schema::uuid, &Schema::name,
                 &Schema::description, &Schema::date, &Schema::version, &Schema::schema)
SORVAN_DB_RECORD(Scope, scopesTable, &Scope::id, &Scope::uuid, &Scope::created, &Scope::modified,
                 &Scope::name, &Scope::description, &Scope::archived, &Scope::schemaId)
SORVAN_DB_RECORD(Dataset, datasetsTable, &Dataset::id, &Dataset::uuid, &Dataset::altUid,
                 &Dataset::collected, &Dataset::created, &Dataset::modified, &Dataset::name,
                 &Dataset::scopeId, &Dataset::creator, &Dataset::description, &Dataset::keywords,
                 &Dataset::searchHelper, &Dataset::ranking, &Dataset::synchronized)
SORVAN_DB_RECORD(DatasetAttr, datasetAttrsTable, &DatasetAttr::id, &DatasetAttr::key,
                 &DatasetAttr::value, &DatasetAttr::scopeId)
SORVAN_DB_RECORD(File, filesTable, &File::id, &File::name, &File::filename, &File::fileGenerator,
                 &File::uuid, &File::versionId, &File::creator, &File::type, &File::scopeId,
                 &File::datasetId, &File::collected, &File::created, &File::modified, &File::etag,
                 &File::size, &File::status, &File::localPath, &File::S3Link, &File::S3Validity,
                 &File::lastAccessed)
SORVAN_DB_RECORD(DsAttrLink, dsAttrLinksTable, &DsAttrLink::datasetId, &DsAttrLink::datasetAttrId)
SORVAN_DB_RECORD(User, usersTable, &User::id, &User::username, &User::firstname, &User::lastname,
                 &User::email, &User::password, &User::created, &User::modified, &User::active,
                 &User::disableOn)
SORVAN_DB_RECORD(Token, tokensTable, &Token::sessionId, &Token::tokenId, &Token::userId)
SORVAN_DB_RECORD(ScopeUserLink, scopeUserLinksTable, &ScopeUserLink::scope, &ScopeUserLink::userId)
SORVAN_DB_RECORD(AlembicVersion, alembicVersionsTable, &AlembicVersion::versionNum)
SORVAN_DB_RECORD(SyncSource, syncSourcesTable, &SyncSource::id, &SyncSource::name,
                 &SyncSource::type, &SyncSource::status, &SyncSource::itemsSynchronized,
                 &SyncSource::itemsTotal, &SyncSource::lastUpdate, &SyncSource::configData)
SORVAN_DB_RECORD(OrlemSyncData, orlemSyncDatasTable, &OrlemSyncData::id, &OrlemSyncData::databaseId,
                 &OrlemSyncData::orlemId, &OrlemSyncData::collected)

#undef SORVAN_DB_RECORD

}  // namespace sorvan::db
