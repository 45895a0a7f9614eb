#pragma once

// The small seed both test programs serve: two scopes, three datasets, one
// file with a secured and a pending version, three accounts.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/stand_in_service/stand_in_service.h"

namespace standin::testing {

using SeedJson = nlohmann::json;
using standin::StandInService;

inline const char* kScopeA = "0a1b2c3d-0000-4000-8000-00000000000a";
inline const char* kScopeB = "0a1b2c3d-0000-4000-8000-00000000000b";
inline const char* kSchema = "5c4e0000-0000-4000-8000-000000000001";
inline const char* kDs1 = "d5000000-0000-4000-8000-000000000001";
inline const char* kDs2 = "d5000000-0000-4000-8000-000000000002";
inline const char* kDs3 = "d5000000-0000-4000-8000-000000000003";
inline const char* kFile = "f1000000-0000-4000-8000-000000000001";
// The two file versions differ in length (10000 bytes here against 14 for the second), so either
// one can be told apart by size alone.
inline const std::string kPayload(10000, 'x');

class TempDir
{
public:
    TempDir()
    {
        // The process id plus a per-process counter keeps paths distinct, both across test
        // processes and between TempDirs in one process; for example, pid 4242 on its first call
        // gives stand_in_test_4242_1.
        _path = std::filesystem::temp_directory_path() /
                ("stand_in_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter()));
        std::filesystem::create_directories(_path);
    }
    // remove_all deletes the whole tree, including the seed and payload files.
    ~TempDir() { std::filesystem::remove_all(_path); }
    const std::filesystem::path& path() const { return _path; }

private:
    static int& counter()
    {
        // A function-local static starts at zero and is shared by every TempDir in the process.
        static int c = 0;
        return c;
    }
    std::filesystem::path _path;
};

// Every account gets the same placeholder names and an email built from the username; the hash is
// passed in so one computed hash can serve all accounts.
inline SeedJson user(const std::string& name, const std::string& type, const std::string& hash)
{
    return {{"username", name},         {"firstname", "F"},  {"lastname", "L"},
            {"email", name + "@x.org"}, {"user_type", type}, {"password_hash", hash}};
}

// Two scopes; alice (standard user) sees scope A only; root is admin.
inline void writeSeed(const std::filesystem::path& dir)
{
    // The subdirectory must exist before the streams below open; otherwise they fail without
    // throwing and the seed would point at absent files.
    std::filesystem::create_directories(dir / "files");
    std::ofstream(dir / "files" / "v1.bin", std::ios::binary) << kPayload;
    std::ofstream(dir / "files" / "v2.bin", std::ios::binary) << "second version";
    // All three accounts share this password, which contains & and =, characters that are special
    // in URL-encoded form bodies.
    std::string hash = StandInService::hashPassword("secret pw&=");
    SeedJson seed;
    seed["users"] = {user("alice", "standard_user", hash), user("root", "admin", hash),
                     user("sam", "scope_admin", hash)};
    seed["schemas"] = {
        {{"uuid", kSchema}, {"name", "S"}, {"schema", {{"attributes", SeedJson::array()}}}}};
    seed["scopes"] = {
        {{"uuid", kScopeA},
         {"name", "A"},
         {"description", "scope a"},
         {"schema_uuid", kSchema},
         {"members", {"alice", "root"}}},
        {{"uuid", kScopeB}, {"name", "B"}, {"description", "scope b"}, {"members", {"root"}}}};
    // Both file entries share one uuid and differ only in version_id, status and path; each path
    // is relative to dir.
    seed["datasets"] = {{{"uuid", kDs1},
                         {"name", "first sweep"},
                         {"collected", "2024-03-05T10:00:00Z"},
                         {"creator", "alice"},
                         {"scope_uuid", kScopeA},
                         {"keywords", {"qubit"}},
                         {"ranking", 1},
                         {"attributes", {{"sample", "S1"}, {"operator", "ann"}}},
                         {"files",
                          {{{"uuid", kFile},
                            {"filename", "data.h5"},
                            {"version_id", 1},
                            {"type", "HDF5_NETCDF"},
                            {"status", "secured"},
                            {"path", "files/v1.bin"}},
                           {{"uuid", kFile},
                            {"filename", "data.h5"},
                            {"version_id", 2},
                            {"type", "HDF5_NETCDF"},
                            {"status", "pending"},
                            {"path", "files/v2.bin"}}}}},
                        {{"uuid", kDs2},
                         {"name", "second"},
                         {"collected", "2024-03-06T23:30:00Z"},
                         {"creator", "bob"},
                         {"scope_uuid", kScopeA},
                         {"description", "Resonator Scan"},
                         {"attributes", {{"sample", "S2"}, {"operator", "ann"}}}},
                        {{"uuid", kDs3},
                         {"name", "hidden"},
                         {"collected", "2024-03-07T08:00:00Z"},
                         {"creator", "root"},
                         {"scope_uuid", kScopeB}}};
    // The temporary stream flushes and closes at the end of this statement, and dump(2) indents by
    // two spaces.
    std::ofstream(dir / "seed.json") << seed.dump(2);
}

}  // namespace standin::testing
