// The check of a virtual dataset's sources before its read, at its edges: loops behind external
// links and through block-numbered file names, sources that are no regular file, virtual
// datasets of many files under limits of open files and of memory, and the count of the
// sources it looks into. Reads that crash, block or run out of memory without the check run
// in a child process.

#include <gtest/gtest.h>

#include <hdf5.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "common/memory_room.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_file.h"
#include "hdf5/tests/fixture_files.h"
#include "hdf5/virtual_layout.h"
#include "hdf5/virtual_source_check.h"
#include "testing/lowered_limit.h"
#include "tools/h5_writer/h5_writer.h"

namespace sorvan::h5 {
namespace {

using test::readOutcome;

const std::string kDamaged = ", so it cannot be read; the file may be damaged";

// A text as a regular expression that matches just it.
std::string literal(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

struct Expected
{
    std::string file;
    std::string dataset;
    std::string outcome;  // a regular expression
};

// For a child process: reads each case, reports those whose outcome differs, removes the
// fixtures and exits with 0 when none did.
[[noreturn]] void exitComparing(const std::vector<Expected>& cases)
{
    int wrong = 0;
    for (const Expected& c : cases) {
        const std::string got = readOutcome(c.file, c.dataset);
        if (!std::regex_match(got, std::regex(c.outcome))) {
            std::fprintf(stderr, "%s:%s\n  read: %s\n  expected: %s\n", c.file.c_str(),
                         c.dataset.c_str(), got.c_str(), c.outcome.c_str());
            ++wrong;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(test::fixtureDir(), ec);
    std::exit(wrong == 0 ? 0 : 1);
}

std::string folder(const std::string& name)
{
    const std::filesystem::path dir = test::fixtureDir() / name;
    std::filesystem::create_directories(dir);
    return dir.string();
}

TEST(VirtualSourceNames, BlockNumbersAndPercentSignsAreMadeAsTheLibraryMakesThem)
{
    const struct
    {
        const char* pattern;
        std::uint64_t block;
        bool blocks;
        const char* name;
    } cases[] = {
        {"a%b.h5", 0, true, "a0.h5"},      {"a%b.h5", 12, true, "a12.h5"},
        {"p%%q%b.h5", 3, true, "p%q3.h5"}, {"a%%b.h5", 5, false, "a%b.h5"},
        {"/d%b_%b", 7, true, "/d7_7"},     {"plain.h5", 4, false, "plain.h5"},
        {"end%", 1, false, "end%"},        {"%%%b", 9, true, "%9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(namesBlocks(c.pattern), c.blocks) << c.pattern;
        EXPECT_EQ(blockSourceName(c.pattern, c.block), c.name) << c.pattern;
    }
}

// The loop is in the file an external link of the dataset's own file leads to; looking the
// mappings of the linked dataset up in the own file missed it, and the library's read recursed
// until the stack was gone.
TEST(VirtualSourceCheckDeathTest, ALoopBehindAnExternalLinkIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string dir = folder("links");
            h5w::writeVirtualLinks(dir);
            exitComparing({
                {dir + "/a.h5", "linked_loop",
                 literal("the dataset linked_loop is a virtual dataset whose values come from "
                         "/ext, a virtual dataset whose values come from itself" +
                         kDamaged)},
                {dir + "/a.h5", "linked", "1 2 3 4"},
                {dir + "/b.h5", "w",
                 literal("the dataset w is a virtual dataset whose values come from itself "
                         "through /w2" +
                         kDamaged)},
            });
        },
        ::testing::ExitedWithCode(0), "");
}

// Block b of a mapping without end comes from the names with "%b" made b: each block's file is
// followed like any other, block after block while one is found, so a loop through one is
// refused and sound blocks read.
TEST(VirtualSourceCheckDeathTest, LoopsThroughBlockNumberedSourcesAreRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string dir = folder("blocks");
            h5w::writeVirtualBlocks(dir);
            const std::string a = dir + "/a0.h5";
            const std::string loop = " is a virtual dataset whose values come from itself";
            exitComparing({
                {a, "itself", literal("the dataset itself" + loop + kDamaged)},
                {a, "across",
                 literal("the dataset across" + loop + " through b0.h5:/w" + kDamaged)},
                {a, "late", literal("the dataset late" + loop + " through c1.h5:/d" + kDamaged)},
                // Block 2 is missing: s3.h5 is not read.
                {a, "blocks", "1 2 3 4 11 12 13 14"},
                {a, "percent", "41 42 43 44"},
            });
        },
        ::testing::ExitedWithCode(0), "");
}

// A source file name that the library would try and that is no regular file is refused before
// the read, naming it: a FIFO blocked the library's open for good. The file's other datasets
// read; a source file that does not exist is left to the library, which fills.
TEST(VirtualSourceCheckDeathTest, SourcesThatAreNoRegularFileAreRefusedByName)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Without the check the FIFO's open never returns.
            alarm(60);
            const std::string dir = folder("non_files");
            const std::string file = dir + "/non_files.h5";
            h5w::writeVirtualNonFiles(file);
            if (mkfifo((dir + "/pipe.h5").c_str(), 0600) != 0 ||
                mkdir((dir + "/folder.h5").c_str(), 0700) != 0) {
                std::exit(2);
            }
            const int s = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string socketPath = dir + "/socket.h5";
            if (s < 0 || socketPath.size() >= sizeof address.sun_path) {
                std::exit(2);
            }
            socketPath.copy(address.sun_path, socketPath.size());
            if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                std::exit(2);
            }
            const auto refused = [&](const std::string& dataset, const std::string& source,
                                     const std::string& kind) {
                return literal("the dataset " + dataset + " cannot be read: its source file " +
                               source + " is " + kind + ", not a file");
            };
            exitComparing({
                {file, "fifo", refused("fifo", dir + "/pipe.h5", "a FIFO")},
                {file, "folder", refused("folder", dir + "/folder.h5", "a folder")},
                {file, "socket", refused("socket", dir + "/socket.h5", "a socket")},
                {file, "device", refused("device", "/dev/zero", "a device")},
                {file, "no_file", "0 0 0 0"},
                {file, "sound", "1 2 3 4"},
            });
        },
        ::testing::ExitedWithCode(0), "");
}

// A source seen sound is not walked again: without that, the ways down a fan of mappings grow
// as width ^ levels (6 ^ 4 = 1296 here; 20 ^ 5 took 43 s), while there are only width x levels
// datasets to look into.
TEST(VirtualSourceCheck, LooksIntoEachSourceOnce)
{
    const std::string path = (test::fixtureDir() / "fan.h5").string();
    h5w::writeVirtualFan(path, 4, 6);
    auto file = H5File::open(path);
    const H5Dataset top = file->openDataset("/top");
    VirtualSources sources;
    test::expectNoOpenObjects([&] { sources = checkVirtualSources(top.datasetId(), "top"); },
                              "fan");
    EXPECT_EQ(sources.visits, 24);
    EXPECT_EQ(sources.datasets, 24);
    EXPECT_EQ(sources.files, 0);
    const H5Dataset plain = file->openDataset("/level4_0");
    EXPECT_EQ(checkVirtualSources(plain.datasetId(), "level4_0").visits, 0);
    EXPECT_EQ(top.getData().size(), 4);
}

// The files of many sources, each behind its own file, in dir: 200 whose last loops back, 200,
// and 20.
std::vector<std::string> manySources()
{
    const std::tuple<const char*, int, bool> kinds[] = {
        {"looping", 200, true}, {"many", 200, false}, {"few", 20, false}};
    std::vector<std::string> files;
    for (const auto& [name, count, loop] : kinds) {
        const std::string dir = folder(name);
        h5w::writeManySources(dir, count, loop);
        files.push_back(dir + "/many.h5");
    }
    return files;
}

std::string firstValues(int count)
{
    std::string values;
    for (int i = 0; i < 4 * count; ++i) {
        values += (i == 0 ? "" : " ") + std::to_string(i);
    }
    return values;
}

std::int64_t openDescriptors()
{
    std::int64_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// The check holds a few files open at a time, so it walks 200 files with room for 100 and
// finds the loop behind the last (it missed it once opens failed, and the library's read then
// filled). A read whose sources cannot all be open at once (the library would fill the rest)
// is refused in words; one whose sources fit reads.
TEST(VirtualSourceCheckDeathTest, ManySourceFilesNeedFewOpenAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::vector<std::string> files = manySources();
            // The array library is loaded on the first read; not under the limit.
            if (readOutcome(test::fixture("small"), "d") != "1 2 3") {
                std::exit(2);
            }
            const testkit::LoweredLimit limit(RLIMIT_NOFILE, openDescriptors() + 100);
            if (!limit.set()) {
                std::exit(2);
            }
            exitComparing({
                {files[0], "v",
                 literal("the dataset v is a virtual dataset whose values come from itself "
                         "through src_00199.h5:/d" +
                         kDamaged)},
                {files[1], "v",
                 literal("the dataset v cannot be read: its values come from 200 other files, "
                         "and the program may open only ") +
                     "[0-9]+ more files at once"},
                {files[2], "v", firstValues(20)},
            });
        },
        ::testing::ExitedWithCode(0), "");
}

// What the library holds for each source while the dataset is open (about half a megabyte a
// file) is weighed with the read: 200 sources do not fit into 64 MiB, and the read is refused in
// words instead of running out of memory inside the library; 20 fit.
TEST(VirtualSourceCheckDeathTest, TheMemoryOfTheSourcesIsWeighed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::vector<std::string> files = manySources();
            if (readOutcome(test::fixture("small"), "d") != "1 2 3") {
                std::exit(2);
            }
            const testkit::LoweredLimit limit = testkit::addressRoomOf(std::int64_t{64} << 20);
            if (!limit.set()) {
                std::exit(2);
            }
            exitComparing({
                {files[1], "v",
                 literal("the dataset v is too large for the memory available: reading and "
                         "plotting it takes about 114.5 MiB (6.2 KiB of values, 114.5 MiB for its "
                         "200 sources in 200 other files), and ") +
                     "[0-9.]+ (MiB|KiB) are available"},
                {files[2], "v", firstValues(20)},
            });
        },
        ::testing::ExitedWithCode(0), "");
}

// What the library holds for each mapping from the read on (about 2 KiB for a source's
// selections) is weighed with the read: 100 rows of one source in the dataset's own file take
// 240 KiB (40 KiB for the source, 200 KiB for its mappings), and the read of 7.6 MiB of values
// (three times that in doubles, and two buffers of a 1 MiB piece)
// is refused in words under a limit of 16 MiB above what the child maps.
TEST(VirtualSourceCheckDeathTest, TheMemoryOfTheMappingsIsWeighed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string file = (test::fixtureDir() / "rows.h5").string();
            h5w::writeRowMappings(file, 100, 10000);
            if (readOutcome(test::fixture("small"), "d") != "1 2 3") {
                std::exit(2);
            }
            const testkit::LoweredLimit limit = testkit::addressRoomOf(std::int64_t{16} << 20);
            if (!limit.set()) {
                std::exit(2);
            }
            exitComparing({
                {file, "v",
                 literal("the dataset v is too large for the memory available: reading and "
                         "plotting it takes about 25.1 MiB (7.6 MiB of values, 240.0 KiB for its "
                         "1 source in its own file), and ") +
                     "[0-9.]+ (MiB|KiB) are available"},
            });
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
// The count of a virtual dataset's mappings, read from the file's bytes before the library is
// asked to open it: in the files the writer makes (version 1 object headers), and in files of the
// latest format (version 2 headers) behind a user block, where addresses count from the
// superblock, with the creation order of attributes tracked. Other layouts and objects give none.
TEST(VirtualMappingCount, ReadFromTheLayoutMessage)
{
    const std::string many = (test::fixtureDir() / "count_many.h5").string();
    h5w::writeManyMappings(many, 3000);
    const std::string latest = (test::fixtureDir() / "count_latest.h5").string();
    {
        const hid_t fcpl = H5Pcreate(H5P_FILE_CREATE);
        H5Pset_userblock(fcpl, 512);
        const hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
        H5Pset_libver_bounds(fapl, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
        const hid_t f = H5Fcreate(latest.c_str(), H5F_ACC_TRUNC, fcpl, fapl);
        const hsize_t n = 7;
        const hid_t whole = H5Screate_simple(1, &n, nullptr);
        const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
        // Each message of the header then carries its creation order.
        H5Pset_attr_creation_order(dcpl, H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
        for (hsize_t i = 0; i < n; ++i) {
            const hsize_t one = 1;
            H5Sselect_hyperslab(whole, H5S_SELECT_SET, &i, nullptr, &one, nullptr);
            H5Pset_virtual(dcpl, whole, "other.h5", "/d", whole);
        }
        const hid_t all = H5Screate_simple(1, &n, nullptr);
        H5Dclose(H5Dcreate2(f, "v", H5T_IEEE_F64LE, all, H5P_DEFAULT, dcpl, H5P_DEFAULT));
        H5Dclose(
            H5Dcreate2(f, "plain", H5T_IEEE_F64LE, all, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
        for (const hid_t id : {all, whole}) {
            H5Sclose(id);
        }
        H5Pclose(dcpl);
        H5Pclose(fapl);
        H5Pclose(fcpl);
        H5Fclose(f);
    }
    struct Case
    {
        std::string file;
        std::string object;
        MappingCount count;
    };
    const MappingCount none;
    const auto counted = [](std::int64_t n) { return MappingCount{MappingCount::Kind::Counted, n}; };
    const Case cases[] = {
        {many, "/v", counted(3000)},
        {many, "/d", none},
        {many, "/x", none},
        {many, "/", none},
        {latest, "/v", counted(7)},
        {latest, "/plain", none},
        {test::fixture("virtual"), "/self", counted(1)},
    };
    for (const Case& c : cases) {
        const hid_t f = H5Fopen(c.file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        H5O_info_t info{};
        ASSERT_GE(H5Oget_info_by_name2(f, c.object.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT), 0);
        H5Fclose(f);
        EXPECT_EQ(virtualMappingCount(c.file, info.addr), c.count) << c.file << c.object;
    }
    EXPECT_EQ(virtualMappingCount("/nonexistent/x.h5", 0), none);
}

}  // namespace sorvan::h5
