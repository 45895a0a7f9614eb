// The names of download part files at the disk's limit for a name, on a real folder.

#include "app/core/models/part_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

using namespace sorvan::app;
namespace fs = std::filesystem;

namespace {

struct NameCase
{
    const char* what;
    std::string name;
    std::string partStart;  // the part file's name before its 12 hex digits
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.what;
}

class PartFileNames : public ::testing::TestWithParam<NameCase>
{
protected:
    void SetUp() override
    {
        _folder = fs::temp_directory_path() / ("sorvan-part-names-" + std::to_string(getpid()));
        fs::create_directories(_folder);
    }
    void TearDown() override { fs::remove_all(_folder); }

    fs::path _folder;
};

// ".part-" and 12 hex digits: 18 bytes after the kept part of the name.
const std::string k237(237, 'n');

}  // namespace

TEST_P(PartFileNames, FitTheDisk)
{
    const long limit = pathconf(_folder.c_str(), _PC_NAME_MAX);
    if (limit != 255) {
        GTEST_SKIP() << "the temporary folder's disk takes names of " << limit << " bytes";
    }
    const NameCase& c = GetParam();
    const std::string target = (_folder / c.name).string();
    const auto part = PartFile::create(target, 255);
    ASSERT_TRUE(part);
    const std::string name = fs::path(part->path()).filename().string();
    EXPECT_EQ(name.size(), c.partStart.size() + 12);
    EXPECT_EQ(name.substr(0, c.partStart.size()), c.partStart);
    EXPECT_TRUE(isPartFileName(name));
    EXPECT_TRUE(fs::exists(part->path()));
}

INSTANTIATE_TEST_SUITE_P(AtTheLimit, PartFileNames,
                         ::testing::Values(
                             // 237 + 18 = 255: whole.
                             NameCase{"exactly255", k237, k237 + ".part-"},
                             // 238 + 18 = 256, one past the limit: one byte goes.
                             NameCase{"oneOver", k237 + "x", k237 + ".part-"},
                             // A two-byte character across the cut goes whole.
                             NameCase{"characterAcrossTheCut", std::string(236, 'n') + "\xc3\xa9",
                                      std::string(236, 'n') + ".part-"},
                             NameCase{"short", "data.h5", "data.h5.part-"}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             return std::string(info.param.what);
                         });
