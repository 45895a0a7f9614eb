// The count of a virtual dataset's mappings read from the file's bytes before the library opens
// it: in every layout the library writes, behind user blocks put there after writing, and in
// damaged heaps, which are refused in words; a virtual dataset that was not counted is never
// opened.

#include <gtest/gtest.h>

#include <hdf5.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/memory_room.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_file.h"
#include "hdf5/tests/fixture_files.h"
#include "hdf5/virtual_layout.h"
#include "testing/lowered_limit.h"
#include "tools/h5_writer/h5_writer.h"

namespace sorvan::h5 {
namespace {

using Kind = MappingCount::Kind;
using Order = h5w::LayoutForm::Order;

std::string path(const std::string& name)
{
    return (test::fixtureDir() / name).string();
}

MappingCount counted(std::int64_t n)
{
    return {Kind::Counted, n};
}

struct ObjectHeader
{
    haddr_t address = HADDR_UNDEF;
    unsigned version = 0;
    unsigned flags = 0;
};

ObjectHeader headerOf(const std::string& file, const std::string& object)
{
    ObjectHeader h;
    const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    H5O_info_t info{};
    if (f >= 0 &&
        H5Oget_info_by_name2(f, object.c_str(), &info, H5O_INFO_BASIC | H5O_INFO_HDR,
                             H5P_DEFAULT) >= 0) {
        h = {info.addr, info.hdr.version, info.hdr.flags};
    }
    if (f >= 0) {
        H5Fclose(f);
    }
    return h;
}

std::string bytesOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

MappingCount countOf(const std::string& file, const std::string& object = "/v")
{
    const ObjectHeader h = headerOf(file, object);
    EXPECT_NE(h.address, HADDR_UNDEF) << file << object;
    return virtualMappingCount(file, h.address);
}

std::string oneTo(int n)
{
    std::string values;
    for (int i = 1; i <= n; ++i) {
        values += (i == 1 ? "" : " ") + std::to_string(i);
    }
    return values;
}

// Superblock versions 0 to 3 with object headers of versions 1 and 2, whose messages carry their
// creation order when the attributes' is tracked (whether it is indexed as well says nothing of
// the messages); the library writes version 2 headers for version 0 and 1 superblocks only with
// the order tracked. A version 2 header holds the object's times only when they are tracked.
// Each file's versions and flags are checked to be what the row names.
TEST(VirtualLayoutCount, EverySuperblockAndObjectHeaderVersionCountsExactly)
{
    const struct
    {
        int superblock;
        int objectHeader;
        Order order;
        std::int64_t count;
        bool times = true;
    } cases[] = {
        {0, 1, Order::None, 10},
        {0, 2, Order::Tracked, 12},
        {0, 2, Order::Indexed, 13},
        {1, 1, Order::None, 14},
        {1, 2, Order::Tracked, 16},
        {1, 2, Order::Indexed, 17},
        {2, 1, Order::None, 24},
        {2, 2, Order::None, 18},
        {2, 2, Order::Tracked, 19},
        {2, 2, Order::Indexed, 20},
        {3, 2, Order::None, 21},
        {3, 2, Order::Tracked, 22},
        {3, 2, Order::Indexed, 23},
        {0, 1, Order::None, 0},
        {2, 2, Order::Tracked, 0},
        // Without times.
        {3, 2, Order::None, 25, false},
        {3, 2, Order::Indexed, 26, false},
        {0, 2, Order::Tracked, 27, false},
        {0, 1, Order::None, 28, false},
    };
    int row = 0;
    for (const auto& c : cases) {
        const std::string file = path("versions_" + std::to_string(row++) + ".h5");
        h5w::LayoutForm form;
        form.superblock = c.superblock;
        form.objectHeader = c.objectHeader;
        form.order = c.order;
        form.times = c.times;
        h5w::writeLayoutMappings(file, form, c.count);
        const std::string what = file + ": superblock " + std::to_string(c.superblock) +
                                 ", object header " + std::to_string(c.objectHeader) + ", order " +
                                 std::to_string(static_cast<int>(c.order)) +
                                 (c.times ? "" : ", no times");
        const std::string bytes = bytesOf(file);
        ASSERT_GT(bytes.size(), 9u);
        ASSERT_EQ(static_cast<unsigned char>(bytes[8]), c.superblock) << what;
        const ObjectHeader h = headerOf(file, "/v");
        ASSERT_EQ(h.version, static_cast<unsigned>(c.objectHeader)) << what;
        ASSERT_EQ((h.flags & H5O_HDR_ATTR_CRT_ORDER_TRACKED) != 0, c.order != Order::None)
            << what;
        ASSERT_EQ((h.flags & H5O_HDR_ATTR_CRT_ORDER_INDEXED) != 0, c.order == Order::Indexed)
            << what;
        if (c.objectHeader == 2) {
            ASSERT_EQ((h.flags & H5O_HDR_STORE_TIMES) != 0, c.times) << what;
        }
        EXPECT_EQ(virtualMappingCount(file, h.address), counted(c.count)) << what;
        EXPECT_EQ(countOf(file, "/d"), MappingCount{}) << what;
        EXPECT_EQ(countOf(file, "/"), MappingCount{}) << what;
    }
    EXPECT_EQ(virtualMappingCount("/nonexistent/x.h5", 0), MappingCount{});
}

// Layouts the library reads as it finds them: a user block put before the file after writing
// (the stored base address still 0: the library counts from where the signature is), lengths of
// 4 and 2 bytes (the heap pads its headers to 8 bytes), a version 0 superblock whose base address
// field was changed. Every one counts 10 and reads. (The library reads nothing past the stored end
// of file less the stored base, so a changed base cuts the file's last bytes, the values of
// "sound", for the library too.)
TEST(VirtualLayoutCount, UserBlocksAndShortLengthsCountAsTheLibraryReads)
{
    const struct
    {
        int superblock;
        std::size_t lengths;
        std::int64_t userBlock;
        std::optional<std::uint64_t> base;
    } cases[] = {
        {0, 8, 512, {}},  {0, 4, 0, {}},  {0, 2, 0, {}},    {0, 4, 1024, {}}, {0, 2, 512, {}},
        {1, 4, 512, {}},  {2, 8, 512, {}}, {2, 4, 0, {}},   {3, 2, 2048, {}}, {0, 8, 0, 8},
        {0, 8, 512, 512}, {0, 4, 0, 16},
    };
    int row = 0;
    for (const auto& c : cases) {
        const std::string file = path("forms_" + std::to_string(row++) + ".h5");
        h5w::LayoutForm form;
        form.superblock = c.superblock;
        form.objectHeader = c.superblock >= 2 ? 2 : 1;
        form.lengthSize = c.lengths;
        h5w::writeLayoutMappings(file, form, 10);
        if (c.userBlock > 0) {
            h5w::addUserBlock(file, c.userBlock);
        }
        if (c.base) {
            h5w::setSuperblockBase(file, *c.base);
        }
        const std::string what = file + ": lengths " + std::to_string(c.lengths) +
                                 ", user block " + std::to_string(c.userBlock);
        const std::string bytes = bytesOf(file);
        ASSERT_EQ(bytes.compare(static_cast<std::size_t>(c.userBlock), 4, "\x89HDF"), 0) << what;
        EXPECT_EQ(countOf(file), counted(10)) << what;
        EXPECT_EQ(test::readOutcome(file, "v"), oneTo(10)) << what;
        if (!c.base) {
            EXPECT_EQ(test::readOutcome(file, "sound"), "1 2 3 4") << what;
        }
    }
}

// The superblock is read once per file and kept while the file stays the same: a file written
// again under the same path, now behind a user block, is read again (from the old superblock's
// place its object headers would not be found).
TEST(VirtualLayoutCount, AFileWrittenAgainUnderItsPathIsReadAgain)
{
    const std::string file = path("again.h5");
    h5w::writeLayoutMappings(file, h5w::LayoutForm{}, 10);
    const ObjectHeader h = headerOf(file, "/v");
    EXPECT_EQ(virtualMappingCount(file, h.address), counted(10));
    h5w::addUserBlock(file, 4096);
    EXPECT_EQ(headerOf(file, "/v").address, h.address);
    EXPECT_EQ(virtualMappingCount(file, h.address), counted(10));
    h5w::writeLayoutMappings(file, h5w::LayoutForm{}, 12);
    EXPECT_EQ(countOf(file), counted(12));
}

std::uint64_t numberAt(const std::string& bytes, std::size_t at, int size)
{
    std::uint64_t value = 0;
    for (int i = size; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Where the list of `count` mappings lies in a file of 8-byte lengths: its collection ("GCOL"),
// its heap object, and the free space of that collection.
struct ListPlace
{
    std::size_t collection = std::string::npos;
    std::uint64_t collectionSize = 0;
    std::size_t object = std::string::npos;
    std::uint64_t size = 0;
    std::size_t freeSpace = std::string::npos;
    std::uint64_t freeSize = 0;
};

ListPlace listOf(const std::string& bytes, std::uint64_t count)
{
    for (std::size_t c = bytes.find("GCOL"); c != std::string::npos; c = bytes.find("GCOL", c + 1)) {
        ListPlace p;
        p.collection = c;
        p.collectionSize = numberAt(bytes, c + 8, 8);
        const std::size_t end = c + p.collectionSize;
        for (std::size_t at = c + 16; at + 16 <= end && end <= bytes.size();) {
            const std::uint64_t index = numberAt(bytes, at, 2);
            const std::uint64_t size = numberAt(bytes, at + 8, 8);
            if (index == 0) {
                p.freeSpace = at;
                p.freeSize = size;
                break;
            }
            if (size > 64 && bytes[at + 16] == 0 && numberAt(bytes, at + 17, 8) == count) {
                p.object = at;
                p.size = size;
            }
            at += 16 + (size + 7) / 8 * 8;
        }
        if (p.object != std::string::npos) {
            return p;
        }
    }
    return {};
}

void putNumber(std::string& bytes, std::size_t at, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}


// Files made from a sound one by changing a field of its heap, by name; "twice" holds a copy of
// the list after it, and the first one's count made 3.
std::vector<std::pair<std::string, std::string>> damagedHeaps()
{
    const std::string sound = path("heap_sound.h5");
    h5w::writeLayoutMappings(sound, h5w::LayoutForm{}, 10);
    const std::string original = bytesOf(sound);
    const ListPlace list = listOf(original, 10);
    const std::uint64_t objectBytes = 16 + (list.size + 7) / 8 * 8;
    if (list.object == std::string::npos || list.freeSpace == std::string::npos ||
        list.freeSpace < list.object || list.freeSize < objectBytes + 16) {
        ADD_FAILURE() << "the list and the free space after it were not found";
        return {};
    }
    const struct
    {
        const char* name;
        std::size_t at;
        std::uint64_t value;
        int size;
    } damages[] = {
        {"past_collection", list.object + 8, list.collectionSize, 8},
        {"collection_past_file", list.collection + 8, std::uint64_t{1} << 40, 8},
        {"count_beyond_list", list.object + 17, 1000, 8},
        {"list_version", list.object + 16, 1, 1},
        {"other_index", list.object, 60000, 2},
        {"free_space_of_no_size", list.freeSpace + 8, 0, 8},
        // The first mapping's source file "." made "?": its checksum no longer holds.
        {"list_checksum", list.object + 16 + 9, '?', 1},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& d : damages) {
        std::string bytes = original;
        putNumber(bytes, d.at, d.value, d.size);
        files.emplace_back(d.name, path(std::string("heap_") + d.name + ".h5"));
        writeBytes(files.back().second, bytes);
    }
    std::string twice = original;
    twice.replace(list.freeSpace, objectBytes, original, list.object, objectBytes);
    putNumber(twice, list.freeSpace + objectBytes, 0, 2);
    putNumber(twice, list.freeSpace + objectBytes + 8, list.freeSize - objectBytes, 8);
    putNumber(twice, list.object + 17, 3, 8);
    files.emplace_back("twice", path("heap_twice.h5"));
    writeBytes(files.back().second, twice);
    return files;
}

// Damaged heaps are refused before the library is asked to open the dataset: it would copy from
// past the collection, walk an object of no size for good, allocate by the count, or decode
// every mapping of a damaged list before it finds that the checksum does not hold. Of two heap
// objects of one index the later one is the list, as the library takes it.
TEST(VirtualLayoutCount, DamagedHeapsAreRefusedAndTheLaterOfTwoObjectsWins)
{
    for (const auto& [name, file] : damagedHeaps()) {
        const MappingCount expected =
            name == "twice" ? counted(10) : MappingCount{Kind::Unreadable, 0};
        EXPECT_EQ(countOf(file), expected) << name;
    }
}

// The refusal in words, in a child: opened by the library, some of these crash or never return.
// The other datasets read.
TEST(VirtualLayoutCountDeathTest, DamagedHeapsAreRefusedInWords)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(60);
            const std::string refused =
                "the dataset v is a virtual dataset whose layout could not be read, so it cannot "
                "be opened; the file may be damaged";
            int wrong = 0;
            for (const auto& [name, file] : damagedHeaps()) {
                std::fprintf(stderr, "reading %s\n", name.c_str());
                const std::string v = test::readOutcome(file, "v");
                const std::string sound = test::readOutcome(file, "sound");
                if (v != (name == "twice" ? oneTo(10) : refused) || sound != "1 2 3 4") {
                    std::fprintf(stderr, "%s\n  v: %s\n  sound: %s\n", name.c_str(), v.c_str(),
                                 sound.c_str());
                    ++wrong;
                }
            }
            std::error_code ec;
            std::filesystem::remove_all(test::fixtureDir(), ec);
            std::exit(wrong == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A virtual dataset of more mappings than the memory holds is refused in words before the
// library opens it, in every form, a latest-format header without times among them (the count
// misread, the library would take about 98 MiB for these 5000 mappings, 20 KiB each); the
// dataset beside it reads. The child leaves 64 MiB above what it maps.
[[noreturn]] void refuseLargeCountsInEveryForm()
{
    const struct
    {
        int superblock;
        std::size_t lengths;
        std::int64_t userBlock;
        std::optional<std::uint64_t> base;
        bool times = true;
    } forms[] = {
        {0, 8, 512, {}}, {0, 4, 0, {}}, {2, 4, 1024, {}}, {3, 8, 0, {}, false}, {0, 8, 0, 8}};
    std::vector<std::string> files;
    for (const auto& c : forms) {
        files.push_back(path("large_" + std::to_string(files.size()) + ".h5"));
        h5w::LayoutForm form;
        form.superblock = c.superblock;
        form.objectHeader = c.superblock >= 2 ? 2 : 1;
        form.lengthSize = c.lengths;
        form.times = c.times;
        h5w::writeLayoutMappings(files.back(), form, 5000);
        if (c.userBlock > 0) {
            h5w::addUserBlock(files.back(), c.userBlock);
        }
        if (c.base) {
            h5w::setSuperblockBase(files.back(), *c.base);
        }
    }
    // The array library is loaded on the first read; not under the limit.
    if (test::readOutcome(files[0], "sound") != "1 2 3 4") {
        std::exit(2);
    }
    const testkit::LoweredLimit limit = testkit::addressRoomOf(std::int64_t{64} << 20);
    if (!limit.set()) {
        std::exit(2);
    }
    const std::regex refused(
        "the dataset v is too large for the memory available: it is a virtual dataset "
        "of 5000 mappings, which the HDF5 library takes about 97\\.7 MiB to open, and "
        "[0-9.]+ MiB are available");
    int wrong = 0;
    for (const std::string& file : files) {
        const std::string v = test::readOutcome(file, "v");
        const std::string sound = test::readOutcome(file, "sound");
        // The changed base cuts the last bytes, the values of "sound", for the library.
        if (!std::regex_match(v, refused) || (sound != "1 2 3 4" && file != files.back())) {
            std::fprintf(stderr, "%s\n  v: %s\n  sound: %s\n", file.c_str(), v.c_str(),
                         sound.c_str());
            ++wrong;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(test::fixtureDir(), ec);
    std::exit(wrong == 0 ? 0 : 1);
}

TEST(VirtualLayoutCountDeathTest, MoreMappingsThanTheMemoryHoldsAreRefusedInEveryForm)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(refuseLargeCountsInEveryForm(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sorvan::h5
