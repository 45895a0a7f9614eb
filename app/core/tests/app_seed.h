/*
 * Writes a seed folder that StandInService can load: three payload files under "files" and a
 * seed.json holding users, scopes, datasets and an empty schema list. The inline constants are the
 * uuids and the password that writeAppSeed puts into that JSON, so tests can refer to the same
 * records. Both files and seed.json are written with truncating streams, so calling it again on
 * the same folder replaces what was there.
 */
#pragma once

// A small seed for the stand-in service: one scope with a dataset that has a data file in two
// secured versions and a JSON file, a dataset with an announced version, one with a hostile file
// name, and many accounts so that the user and scope lists need more than one page.
#include "tools/stand_in_service/stand_in_service.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace sorvan::app::testing {

inline const char* kSeedScope = "0a1b2c3d-0000-4000-8000-00000000000a";
inline const char* kSeedDataset = "d5000000-0000-4000-8000-000000000001";
inline const char* kSeedAnnouncedDataset = "d5000000-0000-4000-8000-000000000002";
inline const char* kSeedHostileDataset = "d5000000-0000-4000-8000-000000000003";
inline const char* kSeedDataFile = "f1000000-0000-4000-8000-000000000001";
inline const char* kSeedJsonFile = "f1000000-0000-4000-8000-000000000002";
inline const char* kSeedAnnouncedFile = "f1000000-0000-4000-8000-000000000003";
inline const char* kSeedHostileFile = "f1000000-0000-4000-8000-000000000004";
inline const char* kSeedPassword = "pw with spaces & symbols=1";
inline const int kSeedExtraUsers = 520;
inline const int kSeedExtraScopes = 505;

// Builds 200000 + version copies of the letter 'a' + version: version 1 gives 200001 'b' bytes and
// version 2 gives 200002 'c' bytes, so the two versions differ in both size and content.
inline std::string payload(int version)
{
    return std::string(200000 + version, char('a' + version));
}

inline void writeAppSeed(const QString& folder)
{
    const std::filesystem::path dir = folder.toStdString();
    using nlohmann::json;
    // create_directories also makes the folder itself when it does not exist yet, and does nothing
    // when it does.
    std::filesystem::create_directories(dir / "files");
    std::ofstream(dir / "files" / "v1.bin", std::ios::binary) << payload(1);
    std::ofstream(dir / "files" / "v2.bin", std::ios::binary) << payload(2);
    std::ofstream(dir / "files" / "meta.json", std::ios::binary) << "{\"a\": 1}";
    // One hash serves every account, so each user, including the 520 extra ones, signs in with
    // kSeedPassword.
    const std::string hash = standin::StandInService::hashPassword(kSeedPassword);
    json users = json::array();
    users.push_back({{"username", "ann"},
                     {"firstname", "Ann"},
                     {"lastname", "Lee"},
                     {"email", "ann@x.org"},
                     {"user_type", "admin"},
                     {"password_hash", hash}});
    // The extra users carry only a username, an email and the hash; with ann the list holds 521
    // entries.
    for (int i = 0; i < kSeedExtraUsers; ++i) {
        users.push_back({{"username", "user" + std::to_string(i)},
                         {"email", "u@x.org"},
                         {"password_hash", hash}});
    }
    json scopes = json::array();
    scopes.push_back(
        {{"uuid", kSeedScope}, {"name", "A"}, {"description", "scope a"}, {"members", {"ann"}}});
    for (int i = 0; i < kSeedExtraScopes; ++i) {
        char uuid[40];
        // %012d pads the index to twelve digits, e.g. i = 7 gives
        // "0a1b2c3d-0000-4000-8001-000000000007", 36 characters, which fits the 40-byte buffer
        // with its terminator.
        std::snprintf(uuid, sizeof uuid, "0a1b2c3d-0000-4000-8001-%012d", i);
        scopes.push_back({{"uuid", uuid}, {"name", "S" + std::to_string(i)}});
    }
    // Both versions share kSeedDataFile as uuid and differ only in version_id and path.
    auto dataFile = [](int version, const char* path) {
        return json{{"uuid", kSeedDataFile}, {"name", "data"},        {"filename", "data.h5"},
                    {"version_id", version}, {"type", "HDF5_NETCDF"}, {"status", "secured"},
                    {"path", path}};
    };
    json datasets = json::array();
    datasets.push_back({{"uuid", kSeedDataset},
                        {"name", "first sweep"},
                        {"collected", "2024-03-05T10:00:00Z"},
                        {"creator", "ann"},
                        {"scope_uuid", kSeedScope},
                        {"keywords", {"qubit"}},
                        {"attributes", {{"sample", "S1"}}},
                        {"files",
                         {dataFile(1, "files/v1.bin"),
                          dataFile(2, "files/v2.bin"),
                          {{"uuid", kSeedJsonFile},
                           {"filename", "meta.json"},
                           {"type", "JSON"},
                           {"status", "secured"},
                           {"path", "files/meta.json"}}}}});
    // The announced file has no path, unlike every secured file in this seed.
    datasets.push_back({{"uuid", kSeedAnnouncedDataset},
                        {"name", "announced"},
                        {"collected", "2024-03-04T10:00:00Z"},
                        {"creator", "ann"},
                        {"scope_uuid", kSeedScope},
                        {"files",
                         {{{"uuid", kSeedAnnouncedFile},
                           {"filename", "later.h5"},
                           {"type", "HDF5_NETCDF"},
                           {"status", "announced"}}}}});
    // The filename leads upward out of any folder it is joined to, while its path reuses the
    // version 1 payload.
    datasets.push_back({{"uuid", kSeedHostileDataset},
                        {"name", "hostile"},
                        {"collected", "2024-03-03T10:00:00Z"},
                        {"creator", "ann"},
                        {"scope_uuid", kSeedScope},
                        {"files",
                         {{{"uuid", kSeedHostileFile},
                           {"filename", "../../../../escape.h5"},
                           {"type", "HDF5_NETCDF"},
                           {"status", "secured"},
                           {"path", "files/v1.bin"}}}}});
    json seed;
    seed["users"] = users;
    seed["schemas"] = json::array();
    seed["scopes"] = scopes;
    seed["datasets"] = datasets;
    // dump() without arguments writes the whole seed as compact JSON on a single line.
    std::ofstream(dir / "seed.json") << seed.dump();
}

}  // namespace sorvan::app::testing
