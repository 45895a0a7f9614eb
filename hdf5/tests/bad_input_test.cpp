#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/memory_room.h"

#include "hdf5/h5_dataset.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_group.h"
#include "hdf5/tests/fixture_files.h"
#include "hdf5/tests/isolated_walk.h"
#include "hdf5/tests/walk_file.h"
#include "testing/errors.h"
#include "testing/lowered_limit.h"
#include "tools/h5_writer/h5_writer.h"

namespace sorvan::h5 {
namespace {

using test::fixture;
using test::readOutcome;

using sorvan::testkit::messageOf;

std::vector<char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<char>& bytes, std::size_t n)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(n));
}

TEST(BadInput, DeclaredHugeDatasetsAreRefusedBeforeAllocating)
{
    auto file = H5File::open(fixture("huge"));
    H5Group root = file->openGroup("/");
    EXPECT_EQ(messageOf([&] { root.dataset("huge").getData(); }),
              "the dataset huge is too large to read (2147483648 elements, at most 2147483647)");
    EXPECT_EQ(messageOf([&] { root.dataset("absurd").getData(); }),
              "the dataset absurd is too large to read (1125899906842624 elements, at most "
              "2147483647)");
    EXPECT_EQ(messageOf([&] { root.dataset("overflow").getData(); }),
              "the dataset overflow is too large to read (more than 2^63 elements, at most "
              "2147483647)");
    EXPECT_EQ(root.dataset("huge").shape(), (std::vector<std::int64_t>{65536, 32768}));
    EXPECT_EQ(root.dataset("ok").getData().flat().toVector(), (std::vector<double>{1.0, 2.0}));
    for (const char* name : {"huge", "absurd", "overflow"}) {
        test::expectNoOpenObjects([&] { root.dataset(name).getData(); }, name);
    }
}

// The limit counts what a read holds: the contents of variable-length sequences (not only
// their handles) and the values made of them, about 48 bytes per double here.
TEST(BadInput, AttributesTooLargeForMemoryAreRefused)
{
    const std::string path = (test::fixtureDir() / "large_attributes.h5").string();
    h5w::writeLargeAttributes(path, 6'000'000);
    {
        auto file = H5File::open(path);
        H5Dataset holder = file->openDataset("/holder");
        for (const char* name : {"seq", "list"}) {
            std::string message;
            test::expectNoOpenObjects([&] { message = messageOf([&] { holder.attr()[name]; }); },
                                      name);
            EXPECT_EQ(message, std::string("the attribute ") + name + " is too large to read");
        }
        const AttrList seqs = holder.attr()["short_seq"].list();
        ASSERT_EQ(seqs.size(), 3u);
        ASSERT_EQ(seqs[2].list().size(), 1000u);
        EXPECT_DOUBLE_EQ(seqs[2].list()[999].toFloat(), 999.0);
    }
    std::filesystem::remove(path);
}

// A compound member stored far outside its element made the library's conversion read past
// its buffers inside H5Aread (the fixture reproduces a file the mutation loop found).
TEST(BadInput, CompoundWithMembersOutsideItsElementIsRefusedBeforeTheRead)
{
    auto file = H5File::open(fixture("damaged_compound"));
    H5Group root = file->openGroup("/");
    EXPECT_EQ(messageOf([&] { root.attr()["cmpd"]; }), "the attribute cmpd has a damaged datatype");
    test::expectNoOpenObjects([&] { root.attr()["cmpd"]; }, "cmpd");
    EXPECT_EQ(root.attr()["ok"].toInt(), 5);
}

// A virtual dataset whose values come, through virtual datasets of its own file, from itself
// made the library's read recurse until the stack was gone (seen in damaged files). It is
// refused before the read; sound virtual datasets read as their sources.
TEST(BadInput, VirtualDatasetsThatReferToThemselvesAreRefusedBeforeTheRead)
{
    auto file = H5File::open(fixture("virtual"));
    H5Group root = file->openGroup("/");
    const std::string damaged = ", so it cannot be read; the file may be damaged";
    const std::pair<const char*, std::string> refused[] = {
        {"self", "the dataset self is a virtual dataset whose values come from itself" + damaged},
        {"loop_a",
         "the dataset loop_a is a virtual dataset whose values come from itself "
         "through /loop_b" +
             damaged},
        // The file's own name instead of ".".
        {"by_name",
         "the dataset by_name is a virtual dataset whose values come from itself" + damaged},
        // Past the program's limit, which the file does not break.
        {"deep_1",
         "the dataset deep_1 is a virtual dataset whose values come through more than "
         "8 levels of virtual datasets of its own file, and the program reads at most "
         "8, so it cannot be read"},
    };
    for (const auto& [name, message] : refused) {
        EXPECT_EQ(messageOf([&] { root.dataset(name).getData(); }), message);
        test::expectNoOpenObjects([&] { root.dataset(name).getData(); }, name);
    }
    for (const char* name : {"ok", "deep_2"}) {
        EXPECT_EQ(root.dataset(name).getData().flat().toVector(),
                  (std::vector<double>{1.0, 2.0, 3.0, 4.0}))
            << name;
    }
}

// Virtual datasets of two files that map each other's made the library's read recurse through
// both files until the stack was gone. The mappings are followed into the other file, found as
// the library finds it (beside the file here; beside the file a link leads to, when opened
// through a link), so a loop is refused before the read, from either side and under any name of
// the file. Sound mappings into the other file read, and one whose file does not exist is left
// to the library, which fills.
TEST(BadInput, VirtualDatasetsThatReferToThemselvesThroughAnotherFileAreRefused)
{
    const std::filesystem::path dir = test::fixtureDir() / "cross";
    std::filesystem::create_directory(dir);
    h5w::writeVirtualCross(dir.string());
    const std::filesystem::path link = test::fixtureDir() / "link_to_a.h5";
    std::filesystem::create_symlink(dir / "a.h5", link);
    const std::string a = (dir / "a.h5").string();
    const std::string b = (dir / "b.h5").string();
    const std::string damaged = ", so it cannot be read; the file may be damaged";
    const std::string loop = " is a virtual dataset whose values come from ";
    const struct
    {
        std::string file;
        const char* dataset;
        std::string outcome;
    } cases[] = {
        {a, "vcross", "the dataset vcross" + loop + "itself through b.h5:/back" + damaged},
        {b, "back", "the dataset back" + loop + "itself through a.h5:/vcross" + damaged},
        {link.string(), "vcross",
         "the dataset vcross" + loop + "itself through b.h5:/back" + damaged},
        {a, "into",
         "the dataset into" + loop +
             "b.h5:/back, a virtual dataset whose values come "
             "from itself" +
             damaged},
        {a, "deep_1",
         "the dataset deep_1 is a virtual dataset whose values come through more "
         "than 8 levels of virtual datasets, some of them in other files, and the "
         "program reads at most 8, so it cannot be read"},
        {a, "mirror", "1 2 3 4"},
        {a, "round_trip", "5 6 7 8"},
        {a, "deep_3", "5 6 7 8"},
        {b, "deep_2", "5 6 7 8"},
        {a, "missing", "0 0 0 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readOutcome(c.file, c.dataset), c.outcome) << c.file << ":" << c.dataset;
    }
}

// The looping pair in root/prefixed, and a copy of its a.h5 in root/alone, beside which there is
// no other file: without a prefix, the values of its virtual datasets fill. Returns the copy.
std::string pairBehindAPrefix(const std::filesystem::path& root)
{
    std::filesystem::create_directory(root / "prefixed");
    std::filesystem::create_directory(root / "alone");
    h5w::writeVirtualCross((root / "prefixed").string());
    std::filesystem::copy_file(root / "prefixed" / "a.h5", root / "alone" / "a.h5");
    return (root / "alone" / "a.h5").string();
}

const char* const kLoopBehindThePrefix =
    "the dataset vcross is a virtual dataset whose values come from b.h5:/back, a virtual "
    "dataset whose values come from itself, so it cannot be read; the file may be damaged";

// The other file is looked for where the library looks first: in the folders of the virtual
// dataset prefix variable. There the pair loops.
TEST(BadInput, VirtualDatasetLoopsThroughTheVirtualDatasetPrefixAreRefused)
{
    const std::string a = pairBehindAPrefix(test::fixtureDir());
    EXPECT_EQ(readOutcome(a, "vcross"), "0 0 0 0");
    const std::string prefix =
        (test::fixtureDir() / "none").string() + ":" + (test::fixtureDir() / "prefixed").string();
    setenv("HDF5_VDS_PREFIX", prefix.c_str(), 1);
    EXPECT_EQ(readOutcome(a, "vcross"), kLoopBehindThePrefix);
    EXPECT_EQ(readOutcome(a, "mirror"), "1 2 3 4");
    unsetenv("HDF5_VDS_PREFIX");
}

// A prefix that starts with "${ORIGIN}" is taken from the folder of the file, which the
// library does for the variable as it was when the library started: the child sets it first.
TEST(BadInputDeathTest, VirtualDatasetLoopsThroughAPrefixFromTheFilesFolderAreRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("HDF5_VDS_PREFIX", "${ORIGIN}/../prefixed", 1);
            const std::string a = pairBehindAPrefix(test::fixtureDir());
            std::fprintf(stderr, "%s\n%s\n", readOutcome(a, "vcross").c_str(),
                         readOutcome(a, "mirror").c_str());
            std::error_code ec;
            std::filesystem::remove_all(test::fixtureDir(), ec);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), std::string(kLoopBehindThePrefix) + "\n1 2 3 4\n");
}

// A read larger than the memory the process may still take is refused before anything is
// allocated, naming what it needs and what there is; smaller reads go on. The child lowers its
// address-space limit to what it maps now and 1 GiB; the dataset's fill values take 2.98 GiB.
TEST(BadInputDeathTest, AReadTheMemoryCannotHoldIsRefusedBeforeItStarts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string path = (test::fixtureDir() / "fill.h5").string();
            h5w::writeFillValues(path, 20000);
            auto file = H5File::open(path);
            H5Dataset data = file->openDataset("/data");
            H5Dataset y = file->openDataset("/y");
            const testkit::LoweredLimit limit = testkit::addressRoomOf(std::int64_t{1} << 30);
            if (!limit.set()) {
                std::exit(2);
            }
            std::fprintf(stderr, "%s\n", messageOf([&] { data.getData(); }).c_str());
            const bool smallerRead = y.getData().size() == 20000;
            std::error_code ec;
            std::filesystem::remove_all(test::fixtureDir(), ec);
            std::exit(smallerRead ? 0 : 3);
        },
        // Three times the values, and two buffers of a 16 MiB piece.
        ::testing::ExitedWithCode(0),
        "the dataset data is too large for the memory available: reading and plotting it takes "
        "about 8\\.97 GiB \\(2\\.98 GiB of values\\), and (1\\.00 GiB|[0-9.]+ MiB) are "
        "available\n");
}

TEST(BadInput, ScaleOfAnotherLengthReadsAsItIs)
{
    // The reader reports both lengths; comparing them is the caller's business.
    auto file = H5File::open(fixture("bad_scales"));
    H5Dataset d = file->openDataset("/mismatch");
    const auto scale = d.attr()["DIMENSION_LIST"].list()[0].list()[0].dataset();
    EXPECT_EQ(d.shape(), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(scale->shape(), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(scale->getData().size(), 3);
}

TEST(BadInput, MissingUnitsIsAnAttributeError)
{
    auto file = H5File::open(fixture("bad_scales"));
    H5Dataset d = file->openDataset("/missing_units");
    const auto scale = d.attr()["DIMENSION_LIST"].list()[0].list()[0].dataset();
    EXPECT_EQ(scale->attr()["long_name"].text(), "No units");
    EXPECT_EQ(messageOf([&] { scale->attr()["units"]; }), "AttributeError : units does not exist.");
    EXPECT_EQ(messageOf([&] { file->openDataset("/no_labels").attr()["long_name"]; }),
              "AttributeError : long_name does not exist.");
}

TEST(BadInput, WalkingWholeFilesLeavesNothingOpen)
{
    for (const auto& name : h5w::fixtureNames()) {
        test::expectNoOpenObjects([&] { test::walkFile(fixture(name)); }, name);
    }
    EXPECT_EQ(openObjectCountAll(), 0);
}

TEST(BadInput, TruncatedFilesFailCleanly)
{
    const std::string demo = (test::fixtureDir() / "demo_for_truncation.h5").string();
    h5w::writeDemo(demo, {7, 2});
    const std::vector<char> bytes = readBytes(demo);
    const std::string cut = (test::fixtureDir() / "truncated.h5").string();
    for (std::size_t n :
         {std::size_t{0}, std::size_t{7}, std::size_t{96}, std::size_t{800}, std::size_t{4096},
          bytes.size() / 3, bytes.size() / 2, bytes.size() - 1000, bytes.size() - 1}) {
        writeBytes(cut, bytes, n);
        test::WalkStats stats;
        test::expectNoOpenObjects([&] { stats = test::walkFile(cut); },
                                  "truncated at " + std::to_string(n));
        if (n < 4096) {
            EXPECT_FALSE(stats.opened) << n;
        }
    }
    const test::WalkStats whole = test::walkFile(demo);
    EXPECT_TRUE(whole.opened);
    EXPECT_GT(whole.arraysRead, 8);
    EXPECT_GT(whole.attributesRead, 40);
}

// HDF5 1.10.8 copies an object's attributes into a table to walk them (and to look one up by
// position); one it could not decode left slots of the table unfilled, which the library then
// freed: SIGSEGV in H5Aiterate2 as the dataset was opened. The open fails in words, and the
// file's other objects read on.
TEST(BadInputDeathTest, ADamagedAttributeFailsTheOpenInWords)
{
    const std::string path = (test::fixtureDir() / "damaged_attribute_table.h5").string();
    h5w::writeDamagedAttributeTable(path);
    EXPECT_EXIT(
        {
            auto file = H5File::open(path);
            std::fprintf(stderr, "%s\n", messageOf([&] { file->openDataset("/data"); }).c_str());
            const H5Dataset ok = file->openDataset("/ok");
            std::fprintf(stderr, "ok: %s\n", ok.attr()["units"].text().c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^the attributes could not be listed \\(the HDF5 library says: bad version number for "
        "datatype message\\)\nok: V\n$");
}

// Random byte changes anywhere in the file, each walked in a child process. The seed is fixed
// so that a failure can be replayed; hdf5/fuzz runs the same walk much longer. Damaged
// attribute tables can crash HDF5 1.10.8 itself (in H5A__close, from H5Aget_name_by_idx); such
// crashes are counted apart, our own code must never crash nor leave an identifier open.
TEST(BadInput, FlippedBytesGiveErrorsNotCrashes)
{
    const std::vector<char> bytes = readBytes(fixture("scales"));
    const std::string mutated = (test::fixtureDir() / "mutated.h5").string();
    std::mt19937_64 rng(20261215);
    int counts[6] = {};
    // Each round forks; on a slow or loaded machine the loop stops early (the rounds it runs
    // are the same on every machine), so the test stays well inside its time limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    int rounds = 0;
    for (int round = 0; round < 100; ++round) {
        if (round >= 20 && std::chrono::steady_clock::now() > deadline) {
            break;
        }
        ++rounds;
        std::vector<char> copy = bytes;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < flips; ++i) {
            copy[rng() % copy.size()] ^= static_cast<char>(1 + rng() % 255);
        }
        writeBytes(mutated, copy, copy.size());
        const test::WalkOutcome outcome = test::walkIsolated(mutated);
        ++counts[static_cast<int>(outcome)];
        EXPECT_NE(outcome, test::WalkOutcome::OwnCrash) << "round " << round;
        EXPECT_NE(outcome, test::WalkOutcome::LeftOpen) << "round " << round;
    }
    std::printf("%d rounds: clean %d, errors %d, library crashes %d, timed out %d\n", rounds,
                counts[0], counts[1], counts[3], counts[5]);
    // Most flips land in data or padding; some must have hit structure.
    EXPECT_GT(counts[1], 0);
}

}  // namespace
}  // namespace sorvan::h5
