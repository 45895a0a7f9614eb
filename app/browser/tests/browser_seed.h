#pragma once

// The datasets the browser page's tests open: one scope on one day with datasets that have a
// real HDF5 data file and a JSON file, one whose data file has two versions, one with only a
// JSON file, one whose data file is only announced, and a run of small datasets for the tab
// limit. All are on the stand-in service only, so opening one synchronises and downloads it.
#include "app/core/api_client/api_client.h"
#include "app/core/models/dataset_db.h"
#include "testing/app_test_env.h"
#include "testing/run_task.h"
#include "tools/h5_writer/h5_writer.h"
#include "tools/stand_in_service/stand_in_service.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace sorvan::app::testing {

inline const char* kBrowserScope = "5c000000-0000-4000-8000-0000000000b1";
inline const char* kBrowserUser = "ann";
inline const char* kBrowserPassword = "browser-pw";
inline const int kRunCount = 21;
// 423 bytes: more than a file name on disk may have.
inline const std::string kTooLongFileName = std::string(420, 'w') + ".h5";

inline std::string browserUuid(char family, int n)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%c9000000-0000-4000-8000-%012d", family, n);
    return buf;
}

// Datasets by number: 1 "sweep one", 2 and 5 "two versions" and "two versions b", 3 "json
// only", 4 "announced", 6 "broken once" and 7 "refused once" (for failed openings), 8 "long file
// name" (its data file's name is longer than a disk takes), and 100 + i the runs "run 01" ..
// "run 21".
inline std::string datasetUuid(int n)
{
    return browserUuid('d', n);
}
inline std::string dataFileUuid(int n)
{
    return browserUuid('f', n);
}
inline std::string jsonFileUuid(int n)
{
    return browserUuid('e', n);
}

inline void writeBrowserSeed(const QString& folder)
{
    using nlohmann::json;
    const std::filesystem::path dir = folder.toStdString();
    std::filesystem::create_directories(dir / "files");
    h5w::DemoOptions first;
    first.variant = 1;
    h5w::writeDemo((dir / "files" / "sweep.h5").string(), first);
    h5w::DemoOptions second;
    second.variant = 3;
    second.seed = 2;
    h5w::writeDemo((dir / "files" / "sweep_v2.h5").string(), second);
    std::ofstream(dir / "files" / "meta.json") << R"({"sample": "S1", "cooler": {"kind": "dry",)"
                                                  R"( "stage": "mixing"}, "notes": ["a", "b"]})";

    const std::string hash = standin::StandInService::hashPassword(kBrowserPassword);
    json users = json::array({{{"username", kBrowserUser},
                               {"email", "ann@x.org"},
                               {"user_type", "admin"},
                               {"password_hash", hash}}});
    json scopes =
        json::array({{{"uuid", kBrowserScope}, {"name", "Cryo lab"}, {"members", {kBrowserUser}}}});
    auto dataFile = [](int n, int version, const char* path, const char* status = "secured") {
        json f = {{"uuid", dataFileUuid(n)},  {"name", "sweep"},       {"filename", "sweep.h5"},
                  {"version_id", version},    {"type", "HDF5_NETCDF"}, {"status", status},
                  {"file_generator", "orlem"}};
        if (path) {
            f["path"] = path;
        }
        return f;
    };
    auto jsonFile = [](int n) {
        return json{{"uuid", jsonFileUuid(n)}, {"name", "meta"},      {"filename", "meta.json"},
                    {"type", "JSON"},          {"status", "secured"}, {"path", "files/meta.json"}};
    };
    auto dataset = [](int n, const std::string& name, const std::string& collected, json files) {
        return json{{"uuid", datasetUuid(n)},
                    {"name", name},
                    {"collected", collected},
                    {"creator", kBrowserUser},
                    {"scope_uuid", kBrowserScope},
                    {"attributes", {{"sample", "S1"}}},
                    {"files", files}};
    };
    json datasets = json::array({
        dataset(1, "sweep one", "2024-03-05T10:00:07Z",
                {dataFile(1, 1, "files/sweep.h5"), jsonFile(1)}),
        dataset(
            2, "two versions", "2024-03-05T09:00:00Z",
            {dataFile(2, 1, "files/sweep.h5"), dataFile(2, 2, "files/sweep_v2.h5"), jsonFile(2)}),
        dataset(
            5, "two versions b", "2024-03-05T08:30:00Z",
            {dataFile(5, 1, "files/sweep.h5"), dataFile(5, 2, "files/sweep_v2.h5"), jsonFile(5)}),
        dataset(3, "json only", "2024-03-05T08:00:00Z", {jsonFile(3)}),
        dataset(4, "announced", "2024-03-05T07:00:00Z", {dataFile(4, 1, nullptr, "announced")}),
        dataset(6, "broken once", "2024-03-05T06:00:00Z", {dataFile(6, 1, "files/sweep.h5")}),
        dataset(7, "refused once", "2024-03-05T05:00:00Z", {dataFile(7, 1, "files/sweep.h5")}),
    });
    json tooLong = dataFile(8, 1, "files/sweep.h5");
    tooLong["filename"] = kTooLongFileName;
    datasets.push_back(dataset(8, "long file name", "2024-03-05T04:00:00Z", {tooLong}));
    for (int i = 1; i <= kRunCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "run %02d", i);
        char collected[32];
        std::snprintf(collected, sizeof collected, "2024-03-04T%02d:%02d:00Z", i / 2, (i % 2) * 30);
        datasets.push_back(
            dataset(100 + i, name, collected, {dataFile(100 + i, 1, "files/sweep.h5")}));
    }
    std::ofstream(dir / "seed.json") << json{
        {"users", users},
        {"schemas", json::array()},
        {"scopes", scopes},
        {"datasets", datasets}}.dump();
}

// The dataset as a click leaves it: read from the service, copied into the local database.
inline DatasetDB syncedDataset(int n)
{
    ApiClient& api = ApiClient::instance();
    auto remote = testkit::runBlocking(api.getDataset(datasetUuid(n)));
    return testkit::runBlocking(
        DatasetDB::updateLocalRemoteAndSync(DatasetDB::fromRemoteDataset(*remote), api));
}

inline bool loginBrowserUser()
{
    return testkit::runBlocking(ApiClient::instance().login(
        QString::fromLatin1(kBrowserUser), QString::fromLatin1(kBrowserPassword), false));
}

}  // namespace sorvan::app::testing
