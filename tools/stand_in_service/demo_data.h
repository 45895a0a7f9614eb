#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace standin {

struct DemoDataOptions
{
    // Password of every demo account; kept in the seed only as a hash.
    std::string password = "sorvan-demo";
    int datasets = 30;
};

struct DemoLogin
{
    std::string username;
    std::string userType;  // wire name
};

// The demo accounts, one of each user type; the first is the one to show.
const std::vector<DemoLogin>& demoLogins();

// True when <dir>/seed.json exists (it is written last, after every file).
bool demoDataPresent(const std::filesystem::path& dir);

// Writes a seed folder: two scopes with schemas, `datasets` datasets over
// the recent days (dates relative to the day the service starts), each with
// a JSON metadata file and an HDF5 data file, some with several versions, one
// favourite, and the demo accounts. Throws std::runtime_error.
void writeDemoData(const std::filesystem::path& dir, const DemoDataOptions& options = {});

}  // namespace standin
