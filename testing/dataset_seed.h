#pragma once

// Datasets for the dataset list's tests, demo and benchmark: the same records on the stand-in
// service (its seed folder) and in the local database. Header only: a user links
// sorvan_app_core, sorvan_local_db, sorvan_stand_in_service and nlohmann_json.

#include "app/core/api_client/api_client.h"
#include "common/date_time.h"
#include "local_db/companions.h"
#include "local_db/dataset_dao.h"
#include "local_db/dataset_did_dao.h"
#include "local_db/record.h"
#include "local_db/scope_dao.h"
#include "local_db/sorvan_db.h"
#include "local_db/sqlite_connection.h"
#include "service_client/model/scope_models.h"
#include "testing/run_task.h"
#include "tools/stand_in_service/stand_in_service.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorvan::testkit {

inline const char* kSeedUser = "ann";
inline const char* kSeedUserPassword = "pw of the list tests";

// Signs the seed user in at the running stand-in, without storing the tokens.
inline bool loginSeedUser()
{
    return runBlocking(app::ApiClient::instance().login(
        QString::fromLatin1(kSeedUser), QString::fromLatin1(kSeedUserPassword), false));
}

// A uuid of the 8-4-4-4-12 form with the family in its first and the number in its last group.
inline std::string seedUuid(int family, int n)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012x", family, n);
    return buf;
}

struct SeedScope
{
    std::string uuid;
    std::string name;
};

// The scope as the selection holds it.
inline brannoc::ScopeRead seedScopeRead(const SeedScope& s)
{
    return brannoc::ScopeRead::create([&](brannoc::ScopeRead::Builder& b) {
        b.name(s.name).uuid(s.uuid).description("scope " + s.name).archived(false);
        b.created(DateTime::utc(2020, 1, 1)).modified(DateTime::utc(2020, 1, 1));
    });
}

struct SeedDataset
{
    SeedDataset(std::string uuid, std::string name, std::string scopeUuid, DateTime collected)
        : uuid(std::move(uuid)),
          name(std::move(name)),
          scopeUuid(std::move(scopeUuid)),
          collected(collected)
    {}

    std::string uuid;
    std::string name;
    std::string scopeUuid;
    DateTime collected;
    int64_t ranking = 0;
    std::optional<std::string> altUid;
    std::optional<std::string> description;
    std::vector<std::pair<std::string, std::string>> attributes;
    // A secured HDF5_NETCDF data file of this many bytes (none when 0), and its generator.
    int dataBytes = 0;
    std::string fileGenerator = "sweeper";
};

// The data file's uuid of a dataset.
inline std::string seedDataFileUuid(const SeedDataset& d)
{
    return "f" + d.uuid.substr(1);
}

// <dir>/seed.json: the admin account kSeedUser, the scopes (kSeedUser a member of each) and the
// datasets, each data file's bytes under <dir>/files/.
inline void writeDatasetSeed(const QString& folder, const std::vector<SeedScope>& scopes,
                             const std::vector<SeedDataset>& datasets)
{
    using nlohmann::json;
    const std::filesystem::path dir = folder.toStdString();
    std::filesystem::create_directories(dir / "files");
    json users = json::array();
    users.push_back({{"username", kSeedUser},
                     {"firstname", "Ann"},
                     {"lastname", "Lee"},
                     {"email", "ann@x.org"},
                     {"user_type", "admin"},
                     {"password_hash", standin::StandInService::hashPassword(kSeedUserPassword)}});
    json scopeList = json::array();
    for (const SeedScope& s : scopes) {
        scopeList.push_back({{"uuid", s.uuid},
                             {"name", s.name},
                             {"description", "scope " + s.name},
                             {"members", {kSeedUser}}});
    }
    json datasetList = json::array();
    for (const SeedDataset& d : datasets) {
        json j{{"uuid", d.uuid},
               {"name", d.name},
               {"collected", d.collected.toUtc().toIsoUtcString()},
               {"creator", kSeedUser},
               {"scope_uuid", d.scopeUuid},
               {"ranking", d.ranking},
               {"keywords", json::array()}};
        if (d.altUid) {
            j["alt_uid"] = *d.altUid;
        }
        if (d.description) {
            j["description"] = *d.description;
        }
        if (!d.attributes.empty()) {
            json attributes = json::object();
            for (const auto& [k, v] : d.attributes) {
                attributes[k] = v;
            }
            j["attributes"] = attributes;
        }
        json files = json::array();
        if (d.dataBytes > 0) {
            const std::string path = "files/" + d.uuid + ".bin";
            std::ofstream(dir / path, std::ios::binary) << std::string(size_t(d.dataBytes), 'x');
            files.push_back({{"uuid", seedDataFileUuid(d)},
                             {"name", "data"},
                             {"filename", "data.h5"},
                             {"file_generator", d.fileGenerator},
                             {"type", "HDF5_NETCDF"},
                             {"status", "secured"},
                             {"path", path}});
        }
        j["files"] = files;
        datasetList.push_back(j);
    }
    json seed;
    seed["users"] = users;
    seed["schemas"] = json::array();
    seed["scopes"] = scopeList;
    seed["datasets"] = datasetList;
    std::ofstream(dir / "seed.json") << seed.dump();
}

// Writes the datasets (without files) into the local database in one transaction, through the
// same inserts as the data-access objects. Run it on the database's worker:
//     co_await db.executor().run([&](SqliteConnection& c) { insertLocalDatasets(c, ...); });
inline void insertLocalDatasets(db::SqliteConnection& c, const std::vector<SeedScope>& scopes,
                                const std::vector<SeedDataset>& datasets)
{
    db::Transaction tx(c);
    std::vector<std::pair<std::string, int64_t>> scopeIds;
    for (const SeedScope& s : scopes) {
        const DateTime created = DateTime::utc(2020, 1, 1);
        db::ScopesCompanion scope;
        scope.uuid = s.uuid;
        scope.created = created;
        scope.modified = created;
        scope.name = s.name;
        scope.description = "scope " + s.name;
        scope.archived = false;
        scopeIds.emplace_back(s.uuid, db::ScopeDao::getOrCreateOn(c, scope));
    }
    for (const SeedDataset& d : datasets) {
        int64_t scopeId = 0;
        for (const auto& [uuid, id] : scopeIds) {
            if (uuid == d.scopeUuid) {
                scopeId = id;
            }
        }
        db::DatasetsCompanion values;
        values.uuid = d.uuid;
        values.altUid = d.altUid;
        values.collected = d.collected.toUtc();
        values.created = d.collected.toUtc();
        values.modified = d.collected.toUtc();
        values.name = d.name;
        values.scopeId = scopeId;
        values.creator = std::string(kSeedUser);
        values.description = d.description;
        values.keywords = std::vector<std::string>{};
        values.ranking = d.ranking;
        values.synchronized = true;
        values.searchHelper = db::DatasetDao::generateSearchHelper(values);
        const int64_t id = db::insertValues(c, values);
        for (const auto& [k, v] : d.attributes) {
            db::DatasetAttrsCompanion attr;
            attr.key = k;
            attr.value = v;
            attr.scopeId = scopeId;
            db::DsAttrLinksCompanion link;
            link.datasetId = id;
            link.datasetAttrId = db::DatasetDIDDao::getOrCreateOn(c, attr);
            db::insertValues(c, link);
        }
    }
    tx.commit();
}

}  // namespace sorvan::testkit
