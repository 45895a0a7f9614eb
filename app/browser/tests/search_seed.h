#pragma once

// The service and the local database the search-control tests drive: two scopes with attributed
// datasets on a few days (one before 2000), an admin and two standard users, and two datasets
// that only the local database holds, one collected late in the evening UTC so that its day
// differs between UTC and Berlin.
#include "app/core/api_client/api_client.h"
#include "app/core/api_client/local_db_manager.h"
#include "app/core/models/query_selection_notifier.h"
#include "testing/app_test_env.h"
#include "testing/run_task.h"
#include "tools/stand_in_service/stand_in_service.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <filesystem>
#include <fstream>
#include <string>

namespace sorvan::app::testing {

// Fixed ids shared by the seed and the tests. Cryo and Bench are the two scopes the seed writes.
inline const char* kScopeCryo = "5c000000-0000-4000-8000-00000000000a";
inline const char* kScopeBench = "5c000000-0000-4000-8000-00000000000b";
inline const char* kScopeGone = "5c000000-0000-4000-8000-00000000000c";
inline const char* kSchemaBench = "5e000000-0000-4000-8000-00000000000b";
inline const char* kLateLocalDataset = "d9000000-0000-4000-8000-000000000001";
// All three users share this password. It is hashed once for the seed, and login() sends it in
// plain form.
inline const char* kPassword = "search-pw";

inline void writeSearchSeed(const QString& seedDir)
{
    using nlohmann::json;
    const std::filesystem::path dir = seedDir.toStdString();
    std::filesystem::create_directories(dir);
    // The hash is computed once and reused in every user record.
    const std::string hash = standin::StandInService::hashPassword(kPassword);
    json users = json::array({
        {{"username", "ann"},
         {"email", "ann@x.org"},
         {"user_type", "admin"},
         {"password_hash", hash}},
        {{"username", "sam"},
         {"email", "sam@x.org"},
         {"user_type", "standard_user"},
         {"password_hash", hash}},
        {{"username", "nora"},
         {"email", "nora@x.org"},
         {"user_type", "standard_user"},
         {"password_hash", hash}},
    });
    json schemas = json::array(
        {{{"uuid", kSchemaBench}, {"name", "bench"}, {"schema", {{"attributes", json::array()}}}}});
    // Cryo lab lists only ann as a member, while the bench scope lists ann and sam and uses the
    // bench schema. nora belongs to neither.
    json scopes = json::array({
        {{"uuid", kScopeCryo}, {"name", "Cryo lab"}, {"description", "cold"}, {"members", {"ann"}}},
        {{"uuid", kScopeBench},
         {"name", "Microwave bench"},
         {"description", "warm"},
         {"schema_uuid", kSchemaBench},
         {"members", {"ann", "sam"}}},
    });
    // The number becomes a zero-padded 12-digit tail, so n = 3 gives
    // "d5000000-0000-4000-8000-000000000003". Those 36 characters plus the terminator fit in the
    // 40-byte buffer.
    auto dataset = [](int n, const char* scope, const char* collected, json attributes) {
        char uuid[40];
        std::snprintf(uuid, sizeof uuid, "d5000000-0000-4000-8000-%012d", n);
        return json{{"uuid", uuid},           {"name", "run " + std::to_string(n)},
                    {"collected", collected}, {"creator", "ann"},
                    {"scope_uuid", scope},    {"attributes", attributes}};
    };
    // In Cryo lab, sample takes three values (S1 twice, S2 and S3) and cooler takes two, since
    // dataset 4 has no cooler. That gives five chips in all, with cooler listed first. Under
    // cooler = wet only dataset 3 is left, so sample narrows to S1.
    json datasets = json::array({
        dataset(1, kScopeCryo, "2024-01-10T10:00:00Z", {{"sample", "S1"}, {"cooler", "dry"}}),
        dataset(2, kScopeCryo, "2024-01-12T10:00:00Z", {{"sample", "S2"}, {"cooler", "dry"}}),
        dataset(3, kScopeCryo, "2024-01-15T12:00:00Z", {{"sample", "S1"}, {"cooler", "wet"}}),
        dataset(4, kScopeCryo, "1995-06-01T10:00:00Z", {{"sample", "S3"}}),
        dataset(5, kScopeBench, "2024-02-01T10:00:00Z", {{"band", "X"}}),
    });
    // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
    // before the function returns.
    std::ofstream(dir / "seed.json") << json{
        {"users", users},
        {"schemas", schemas},
        {"scopes", scopes},
        {"datasets", datasets}}.dump();
}

// A dataset of the Cryo lab that only the local database holds.
inline brannoc::DatasetRead localOnlyDataset(const char* uuid, const char* collected,
                                             const char* sample)
{
    // The nested scope repeats Cryo lab's seeded name and description with a null schema. The
    // dataset has ranking 0 and no keywords or files.
    nlohmann::json j = {{"uuid", uuid},
                        {"collected", collected},
                        {"name", std::string("local ") + sample},
                        {"creator", "ann"},
                        {"keywords", nlohmann::json::array()},
                        {"ranking", 0},
                        {"created", "2024-01-20T08:00:00Z"},
                        {"modified", "2024-01-21T09:00:00Z"},
                        {"scope",
                         {{"name", "Cryo lab"},
                          {"uuid", kScopeCryo},
                          {"description", "cold"},
                          {"archived", false},
                          {"created", "2023-12-01T00:00:00Z"},
                          {"modified", "2023-12-02T00:00:00Z"},
                          {"schema", nullptr}}},
                        {"attributes", {{"sample", sample}}},
                        {"files", nlohmann::json::array()}};
    return brannoc::DatasetRead::fromJson(brannoc::JsonValue(j));
}

// One stand-in service and one database file per test program.
class SearchEnvironment
{
public:
    // The order matters: the seed writer runs inside init, then the service starts, then the two
    // local datasets are added. Each addition is awaited with runBlocking before the constructor
    // returns.
    explicit SearchEnvironment(const QString& name)
    {
        _env.init(name, writeSearchSeed);
        _env.startService();
        // The navigator is replaced with a lambda that ignores the text it is given.
        ApiClient::instance().setNavigator([](const QString&) {});
        // 23:30 UTC on 13 January is already 14 January in Berlin.
        testkit::runBlocking(LocalDbManager::instance().addRemoteDataset(
            localOnlyDataset(kLateLocalDataset, "2024-01-13T23:30:00Z", "L1")));
        // The same day as a service dataset: listed once.
        testkit::runBlocking(LocalDbManager::instance().addRemoteDataset(localOnlyDataset(
            "d9000000-0000-4000-8000-000000000002", "2024-01-12T08:00:00Z", "L2")));
    }
    ~SearchEnvironment() { _env.stopService(); }

    // The service pointer is dereferenced without a check, so this is valid only after the
    // constructor has started the service.
    standin::StandInService& service() { return *_env.service; }

    bool login(const char* user)
    {
        // Every seeded user shares kPassword, so only the user name varies between logins.
        return testkit::runBlocking(ApiClient::instance().login(
            QString::fromLatin1(user), QString::fromLatin1(kPassword), false));
    }

    // Requests whose path contains the text.
    int requests(const std::string& pathPart) const
    {
        int n = 0;
        for (const auto& r : _env.service->requestLog()) {
            // The bool adds 1 for each logged request whose path contains the text anywhere.
            // "/datasets/attributes" therefore also counts longer paths that include it.
            n += r.path.find(pathPart) != std::string::npos;
        }
        return n;
    }

private:
    testkit::AppTestEnv _env;
};

inline brannoc::ScopeRead scopeRecord(const char* uuid, const char* name, const char* description)
{
    // The builder gets fixed created and modified times, the same as the nested scope in
    // localOnlyDataset. The lambda's captures by reference are used only inside create().
    return brannoc::ScopeRead::create([&](brannoc::ScopeRead::Builder& b) {
        b.name(name).uuid(uuid).description(description).archived(false);
        b.created(DateTime::utc(2023, 12, 1)).modified(DateTime::utc(2023, 12, 2));
    });
}

// The selection to start each test from: nothing chosen, no ranking filter.
inline void resetSelection()
{
    // This acts on the process-wide singleton, so selections carry over between cases unless each
    // init calls this.
    QuerySelectionNotifier& s = QuerySelectionNotifier::instance();
    s.clear();
    s.updateRanking(std::nullopt);  // before any control listens
}

}  // namespace sorvan::app::testing
