#include <gtest/gtest.h>

#include <hdf5.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hdf5/h5_dataset.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_group.h"
#include "hdf5/h5_info.h"
#include "hdf5/h5_library.h"
#include "hdf5/tests/fixture_files.h"
#include "testing/errors.h"
#include "tools/h5_writer/h5_writer.h"

namespace sorvan::h5 {
namespace {

using test::fixture;

std::vector<double> values(const nd::ndarray& a)
{
    return a.flat().toVector();
}

using sorvan::testkit::messageOf;

TEST(H5Group, ListsChildGroupsAndDatasetsInNameOrder)
{
    auto file = H5File::open(fixture("members"));
    H5Group root = file->openGroup("/");
    EXPECT_EQ(root.path(), "/");
    // The named datatype and the dangling soft link are in neither list.
    EXPECT_EQ(root.groups(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(root.datasets(), (std::vector<std::string>{"b", "b_again", "c"}));
    EXPECT_TRUE(root.isGroup("a"));
    EXPECT_TRUE(root.isDataset("b"));
    EXPECT_FALSE(root.isDataset("a"));

    H5Group a = root.group("a");
    EXPECT_EQ(a.path(), "/a/");
    EXPECT_EQ(a.groups(), (std::vector<std::string>{"inner"}));
    EXPECT_EQ(a.attr().names(), (std::vector<std::string>{"purpose"}));
    H5Dataset x = a.dataset("x");
    EXPECT_EQ(x.path(), "/a/x");
    EXPECT_EQ(x.name(), "x");
    EXPECT_EQ(x.toString(), "Dataset :: x");
    EXPECT_EQ(values(x.getData()), (std::vector<double>{10.0, 20.0}));
    H5Dataset deep = a.group("inner").dataset("deep");
    EXPECT_EQ(deep.path(), "/a/inner/deep");

    auto node = root["b"];
    ASSERT_TRUE(std::holds_alternative<H5Dataset>(node));
    EXPECT_EQ(std::get<H5Dataset>(node).path(), "/b");
    EXPECT_EQ(messageOf([&] { root["zz"]; }), "'zz' is not part of this group");
    EXPECT_EQ(messageOf([&] { root["t_named"]; }), "'t_named' is not part of this group");
}

// Members and attributes come in the library's name order, in the old format (symbol tables,
// attributes in the object header) and the latest one (indexes ordered by name hash).
class ManyObjects : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ManyObjects, ListedInNameOrder)
{
    auto file = H5File::open(fixture(GetParam()));
    H5Group root = file->openGroup("/");
    EXPECT_EQ(root.groups(), (std::vector<std::string>{"m0", "m10", "m15", "m20", "m25", "m5"}));
    ASSERT_EQ(root.datasets().size(), 25u);
    EXPECT_EQ(std::vector<std::string>(root.datasets().begin(), root.datasets().begin() + 6),
              (std::vector<std::string>{"holder", "m1", "m11", "m12", "m13", "m14"}));
    EXPECT_EQ(root.datasets().back(), "m9");
    EXPECT_TRUE(std::is_sorted(root.datasets().begin(), root.datasets().end()));
    EXPECT_EQ(values(root.dataset("m13").getData()), (std::vector<double>{13.0}));

    H5Dataset holder = root.dataset("holder");
    const std::vector<std::string>& names = holder.attr().names();
    ASSERT_EQ(names.size(), 40u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"m0", "m1", "m10", "m11"}));
    EXPECT_EQ(names.back(), "m9");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(holder.attr()["m17"].toInt(), 17);
    EXPECT_EQ(holder.attr()["m39"].toInt(), 39);
}

INSTANTIATE_TEST_SUITE_P(Formats, ManyObjects, ::testing::Values("many_earliest", "many_latest"));

TEST(H5Dataset, PathWithoutSlashIsItsOwnName)
{
    auto file = H5File::open(fixture("members"));
    H5Dataset b = file->openDataset("b");
    EXPECT_EQ(b.name(), "b");
    EXPECT_EQ(b.shape(), (std::vector<std::int64_t>{3}));
}

struct DataCase
{
    const char* path;
    std::vector<std::int64_t> shape;
    std::vector<double> values;
};
// Names the case in test lists.
void PrintTo(const DataCase& c, std::ostream* os)
{
    *os << (c.path[0] == '/' ? c.path + 1 : c.path);
}

class ReadData : public ::testing::TestWithParam<DataCase>
{
};

// The lowest and highest number a read finds on its way: those of the values it gives.
void expectRangeOf(const std::vector<double>& values, const NumberRange& range,
                   const std::string& what)
{
    std::vector<double> numbers;
    std::copy_if(values.begin(), values.end(), std::back_inserter(numbers),
                 [](double v) { return !std::isnan(v); });
    if (numbers.empty()) {
        EXPECT_TRUE(range.empty()) << what;
        EXPECT_TRUE(std::isnan(range.lowest) && std::isnan(range.highest)) << what;
        return;
    }
    EXPECT_FALSE(range.empty()) << what;
    EXPECT_EQ(range.lowest, *std::min_element(numbers.begin(), numbers.end())) << what;
    EXPECT_EQ(range.highest, *std::max_element(numbers.begin(), numbers.end())) << what;
}

TEST_P(ReadData, ValuesAndShape)
{
    const DataCase& c = GetParam();
    auto file = H5File::open(fixture("types"));
    H5Dataset ds = file->openDataset(c.path);
    NumberRange range{1e300, -1e300};  // whatever it held before
    nd::ndarray a = ds.getData(&range);
    EXPECT_EQ(a.shape(), c.shape);
    const std::vector<double> got = values(a);
    ASSERT_EQ(got.size(), c.values.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(c.values[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << c.path << " element " << i;
        } else {
            EXPECT_DOUBLE_EQ(got[i], c.values[i]) << c.path << " element " << i;
        }
    }
    expectRangeOf(got, range, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ReadData,
    ::testing::Values(
        DataCase{"/f64", {2, 3}, {0.5, 1.5, 2.5, 3.5, 4.5, 5.5}},
        DataCase{
            "/f32", {4}, {1.5, -2.25, static_cast<double>(3.0e-3f), static_cast<double>(1.0e30f)}},
        DataCase{"/i32", {3}, {-1.0, 0.0, 2147483647.0}},
        DataCase{"/i64", {2}, {-4611686018427387904.0, 5.0}},
        // Unsigned values keep their magnitude.
        DataCase{"/u32", {2}, {4294967295.0, 1.0}}, DataCase{"/u64", {1}, {18446744073709551615.0}},
        // A scalar dataset gives a one-element array of shape [1].
        DataCase{"/scalar_int", {1}, {42.0}}, DataCase{"/be_f64", {2}, {1.25, -8.5}},
        DataCase{"/empty", {0}, {}}, DataCase{"/null_space", {1}, {0.0}},
        // NaN is no number: passed over by the range, which an all-NaN dataset does not have.
        DataCase{"/nan_f64", {5}, {NAN, 2.0, -3.5, NAN, 0.25}},
        DataCase{"/all_nan", {2}, {NAN, NAN}}));

TEST(ReadData, UnsupportedTypesFailWithTheirMessages)
{
    auto file = H5File::open(fixture("types"));
    EXPECT_EQ(messageOf([&] { file->openDataset("/i16").getData(); }),
              "Only 32 and 64 bit types are supported.");
    EXPECT_EQ(messageOf([&] { file->openDataset("/str8").getData(); }),
              "type H5T_STRING currently not supported");
    EXPECT_EQ(messageOf([&] { file->openDataset("/cmpd8").getData(); }),
              "type H5T_COMPOUND currently not supported");
}

struct ArrayCase
{
    const char* label;
    const char* type;
    std::vector<std::int64_t> dims;
    std::vector<std::int64_t> chunk;  // empty: contiguous
    bool compress;
};
void PrintTo(const ArrayCase& c, std::ostream* os)
{
    *os << c.label;
}

class ReadArray : public ::testing::TestWithParam<ArrayCase>
{
};

// Large enough that the reader goes piece by piece: every element must land at its index, the
// same as in a contiguous copy of the data.
TEST_P(ReadArray, PiecesCoverEveryElement)
{
    const ArrayCase& c = GetParam();
    const std::string path =
        (test::fixtureDir() / (std::string("array_") + c.label + ".h5")).string();
    const std::string plain =
        (test::fixtureDir() / (std::string("plain_") + c.label + ".h5")).string();
    h5w::writeArray(path, c.type, c.dims, c.chunk, c.compress);
    h5w::writeArray(plain, c.type, c.dims);
    NumberRange range;
    const nd::ndarray a = H5File::open(path)->openDataset("/data").getData(&range);
    ASSERT_EQ(a.shape(), c.dims);
    const std::vector<double> got = values(a);
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != static_cast<double>(i)) {
            FAIL() << "element " << i << " is " << got[i];
        }
    }
    // Over all the pieces: the first value and the last.
    EXPECT_EQ(range.lowest, 0.0);
    EXPECT_EQ(range.highest, static_cast<double>(got.size() - 1));
    EXPECT_TRUE(got == values(H5File::open(plain)->openDataset("/data").getData()));
    std::filesystem::remove(path);
    std::filesystem::remove(plain);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ReadArray,
    ::testing::Values(
        ArrayCase{"f64_contiguous", "f64", {1000, 300}, {}, false},
        ArrayCase{"f32_contiguous", "f32", {2001, 129}, {}, false},
        ArrayCase{"i32_contiguous", "i32", {999, 257}, {}, false},
        ArrayCase{"u32_contiguous", "u32", {300, 1000}, {}, false},
        ArrayCase{"i64_contiguous", "i64", {700, 301}, {}, false},
        // A row longer than a piece.
        ArrayCase{"long_rows", "f64", {3, 200000}, {}, false},
        ArrayCase{"long_rows_chunked", "f64", {3, 200000}, {2, 100000}, true},
        // Small chunks, grouped into pieces.
        ArrayCase{"rows7", "f64", {1001, 200}, {7, 200}, true},
        ArrayCase{"rows64", "f32", {3000, 100}, {64, 100}, false},
        // One chunk holding everything, read piece by piece.
        ArrayCase{"one_chunk", "f64", {600, 500}, {600, 500}, false},
        ArrayCase{"one_chunk_gzip", "f64", {600, 500}, {600, 500}, true},
        ArrayCase{"one_chunk_rank3", "f64", {5, 300, 400}, {5, 300, 400}, true},
        // Chunks of 3000 rows, the last one cut short; whole rows or part of a row wide.
        ArrayCase{"rows3000", "f64", {7000, 60}, {3000, 60}, false},
        ArrayCase{"rows3000_gzip", "f64", {7000, 60}, {3000, 60}, true},
        ArrayCase{"rows3000_narrow", "f32", {7000, 130}, {3000, 50}, true},
        ArrayCase{"rows3000_narrow_f64", "f64", {7000, 130}, {3000, 50}, true},
        ArrayCase{"rank3", "i32", {40, 70, 90}, {7, 70, 33}, true}));

// The reader thread sets the flag when the program ends: a long read stops at its next piece
// instead of holding up the exit. Other threads' reads go on.
TEST(ReadData, AReadStopsBetweenItsPiecesOnceItsThreadIsAskedTo)
{
    const std::string path = (test::fixtureDir() / "stop.h5").string();
    h5w::writeMatrix(path, "f64", 1000, 300);
    auto file = H5File::open(path);
    const H5Dataset data = file->openDataset("/data");
    std::atomic<bool> stop{false};
    setThreadReadStop(&stop);
    EXPECT_EQ(data.getData().size(), 300000);
    stop = true;
    EXPECT_EQ(messageOf([&] { data.getData(); }), "the read of the dataset data was stopped");
    setThreadReadStop(nullptr);
    EXPECT_EQ(data.getData().size(), 300000);
    std::filesystem::remove(path);
}

// A read that finishes pieces says so on its thread, for the watch that tells a long read from
// a call that never returns: the time stored moves on with the read.
TEST(ReadData, APieceReadNotesItsProgress)
{
    const std::string path = (test::fixtureDir() / "progress.h5").string();
    h5w::writeMatrix(path, "f64", 1000, 300);
    auto file = H5File::open(path);
    const H5Dataset data = file->openDataset("/data");
    std::atomic<std::int64_t> progressAt{0};
    setThreadReadProgress(&progressAt);
    const std::int64_t before = std::chrono::steady_clock::now().time_since_epoch().count();
    EXPECT_EQ(data.getData().size(), 300000);
    EXPECT_GE(progressAt.load(), before);
    setThreadReadProgress(nullptr);
    std::filesystem::remove(path);
}

// Integers are widened several at a time: each keeps its sign and magnitude, in the lanes of a
// group and in the ones after the last group.
TEST(ReadData, IntegersKeepTheirSignAndMagnitudeAcrossTheWidenedGroups)
{
    struct Case
    {
        const char* label;
        hid_t type;
        std::vector<std::uint64_t> bits;  // the stored values, in the type's own width
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"u32", H5T_NATIVE_UINT32,
         {4294967295u, 2147483648u, 1, 0, 3000000000u, 7, 2147483647u, 4294967294u, 5},
         {4294967295.0, 2147483648.0, 1.0, 0.0, 3000000000.0, 7.0, 2147483647.0, 4294967294.0,
          5.0}},
        {"i32", H5T_NATIVE_INT32,
         {0xFFFFFFFFu, 0x80000000u, 1, 0, 0x7FFFFFFFu, 0xFFFFFFFEu, 9, 0xFFFFFF00u, 3},
         {-1.0, -2147483648.0, 1.0, 0.0, 2147483647.0, -2.0, 9.0, -256.0, 3.0}},
        {"u64", H5T_NATIVE_UINT64,
         {0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull, 1, 0, 4096, 0x8000000000000800ull, 2},
         {18446744073709551615.0, 9223372036854775808.0, 1.0, 0.0, 4096.0,
          9223372036854777856.0, 2.0}},
        {"i64", H5T_NATIVE_INT64,
         {0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull, 1, 0, 0xC000000000000000ull, 6, 0x7FFull},
         {-1.0, -9223372036854775808.0, 1.0, 0.0, -4611686018427387904.0, 6.0, 2047.0}},
    };
    const std::string path = (test::fixtureDir() / "widened_integers.h5").string();
    for (const Case& c : cases) {
        const std::size_t width = H5Tget_size(c.type);
        std::vector<unsigned char> raw(c.bits.size() * width);
        for (std::size_t i = 0; i < c.bits.size(); ++i) {
            if (width == 4) {
                const auto v = static_cast<std::uint32_t>(c.bits[i]);
                std::memcpy(raw.data() + i * 4, &v, 4);
            } else {
                std::memcpy(raw.data() + i * 8, &c.bits[i], 8);
            }
        }
        {
            const hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
            ASSERT_GE(f, 0);
            const hsize_t n = c.bits.size();
            const hid_t space = H5Screate_simple(1, &n, nullptr);
            const hid_t d =
                H5Dcreate2(f, "v", c.type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            ASSERT_GE(H5Dwrite(d, c.type, H5S_ALL, H5S_ALL, H5P_DEFAULT, raw.data()), 0);
            H5Dclose(d);
            H5Sclose(space);
            H5Fclose(f);
        }
        NumberRange range;
        EXPECT_EQ(values(H5File::open(path)->openDataset("/v").getData(&range)), c.expected)
            << c.label;
        expectRangeOf(c.expected, range, c.label);
    }
    std::filesystem::remove(path);
}

// A map large enough that its pieces are split among several storing threads: NaN is passed over
// by the range wherever it lies (also at the seams of the pieces and threads' shares), an
// infinity counts as a number, and every value lands widened at its index.
TEST(ReadData, RangeOfALargeMapPassesOverNaNAndKeepsInfinities)
{
    constexpr std::int64_t kRows = 2048;
    constexpr std::int64_t kCols = 2048;
    constexpr std::int64_t kLast = kRows * kCols - 1;
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* label;
        std::vector<std::pair<std::int64_t, double>> placed;  // on a map of 1.5
        bool fillNaN;  // NaN instead of 1.5 elsewhere
        double lowest, highest;
    };
    const std::vector<Case> cases = {
        {"NaN at the ends and seams",
         {{0, NAN}, {262143, NAN}, {262144, NAN}, {524289, 7.0}, {kLast - 1, -3.0}, {kLast, NAN}},
         false, -3.0, 7.0},
        {"infinities", {{262144, -inf}, {kLast, inf}, {5, NAN}}, false, -inf, inf},
        {"one number among NaN", {{kLast - 3, -2.5}}, true, -2.5, -2.5},
        {"no number", {}, true, NAN, NAN},
    };
    const std::string path = (test::fixtureDir() / "large_range.h5").string();
    for (const Case& c : cases) {
        std::vector<float> stored(static_cast<std::size_t>(kRows * kCols),
                                  c.fillNaN ? NAN : 1.5f);
        for (const auto& [at, v] : c.placed) {
            stored[static_cast<std::size_t>(at)] = static_cast<float>(v);
        }
        for (const hid_t type : {H5T_NATIVE_FLOAT, H5T_NATIVE_DOUBLE}) {
            const bool f32 = type == H5T_NATIVE_FLOAT;
            const std::string what = std::string(c.label) + (f32 ? " (float32)" : " (float64)");
            {
                const hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
                ASSERT_GE(f, 0);
                const hsize_t dims[2] = {kRows, kCols};
                const hid_t space = H5Screate_simple(2, dims, nullptr);
                const hid_t d = H5Dcreate2(f, "map", type, space, H5P_DEFAULT, H5P_DEFAULT,
                                           H5P_DEFAULT);
                ASSERT_GE(H5Dwrite(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT,
                                   stored.data()),
                          0);
                H5Dclose(d);
                H5Sclose(space);
                H5Fclose(f);
            }
            NumberRange range;
            const std::vector<double> got =
                values(H5File::open(path)->openDataset("/map").getData(&range));
            ASSERT_EQ(got.size(), stored.size()) << what;
            for (std::size_t i = 0; i < got.size(); ++i) {
                const double want = static_cast<double>(stored[i]);
                if (!(got[i] == want || (std::isnan(got[i]) && std::isnan(want)))) {
                    FAIL() << what << ": element " << i << " is " << got[i];
                }
            }
            if (std::isnan(c.lowest)) {
                EXPECT_TRUE(range.empty()) << what;
            } else {
                EXPECT_EQ(range.lowest, c.lowest) << what;
                EXPECT_EQ(range.highest, c.highest) << what;
            }
        }
    }
    std::filesystem::remove(path);
}

// A virtual dataset of many sources is read in parts, each of a few thousand sources, so its
// read gets on part by part instead of staying inside one long call of the library.
TEST(ReadData, AVirtualDatasetOfManySourcesIsReadInParts)
{
    const std::string path = (test::fixtureDir() / "many_in_file_sources.h5").string();
    h5w::writeManyInFileSources(path, 5000);
    auto file = H5File::open(path);
    const H5Dataset data = file->openDataset("/v");
    std::atomic<std::int64_t> progressAt{0};
    setThreadReadProgress(&progressAt);
    const nd::ndarray values = data.getData();
    setThreadReadProgress(nullptr);
    EXPECT_GT(progressAt.load(), 0);
    ASSERT_EQ(values.size(), 20000);
    const nd::ndArrayFlat& flat = values.flat();
    for (const std::int64_t i :
         {std::int64_t{0}, std::int64_t{8191}, std::int64_t{8192}, std::int64_t{19999}}) {
        EXPECT_EQ(flat[i], static_cast<double>(i)) << i;
    }
    std::filesystem::remove(path);
}

// The message of a failed library call ends with what the library said of it.
TEST(H5File, RefusedFileGroupAndDatasetRaise)
{
    EXPECT_EQ(messageOf([] { H5File::open("/nonexistent/x.h5"); }),
              "the file could not be opened: /nonexistent/x.h5 (the HDF5 library says: unable to "
              "open file: No such file or directory)");
    auto file = H5File::open(fixture("members"));
    EXPECT_EQ(messageOf([&] { file->openGroup("/nope"); }),
              "the group could not be opened: /nope (the HDF5 library says: object 'nope' "
              "doesn't exist)");
    EXPECT_EQ(messageOf([&] { file->openDataset("/a"); }),
              "the dataset could not be opened: /a (the HDF5 library says: not a dataset)");
    // A file that is not HDF5 at all.
    const std::string text = (test::fixtureDir() / "not_hdf5.h5").string();
    FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("just text\n", f);
    std::fclose(f);
    EXPECT_EQ(messageOf([&] { H5File::open(text); }),
              "the file could not be opened: " + text +
                  " (the HDF5 library says: file signature not found)");
}

// The library prints nothing of its own on the standard error, on whichever thread calls it
// (it keeps that setting per thread): one file whose thousands of sources did not open printed
// thousands of error stacks.
TEST(H5File, FailuresPrintNothingOnAnyThread)
{
    const std::string log = (test::fixtureDir() / "stderr.txt").string();
    std::fflush(stderr);
    const int saved = dup(2);
    const int to = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(saved, 0);
    ASSERT_GE(to, 0);
    dup2(to, 2);
    close(to);
    std::vector<std::string> messages;
    const auto fail = [&] {
        messages.push_back(messageOf([] { H5File::open("/nonexistent/y.h5"); }));
        auto file = H5File::open(fixture("members"));
        messages.push_back(messageOf([&] { file->openDataset("/nope"); }));
    };
    fail();
    std::thread(fail).join();
    std::fputs("captured\n", stderr);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(log);
    const std::string printed((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(printed, "captured\n");
    ASSERT_EQ(messages.size(), 4u);
    for (const std::string& m : messages) {
        EXPECT_NE(m.find("could not be opened"), std::string::npos) << m;
    }
}

// The thread that reads files keeps the library's record of its last failure (a damaged source
// file leaves many entries) until its next call; at exit that made the library print "HDF5:
// infinite loop closing library" and a line of codes, from the thread that closes it, which had
// never called it. The child fails an open on a thread that is still there at exit.
TEST(H5FileDeathTest, ClosingAtExitPrintsNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::promise<void> failed;
            std::thread([&failed] {
                (void)messageOf([] { H5File::open("/nonexistent/z.h5"); });
                failed.set_value();
                std::promise<void>().get_future().wait();  // until the process ends
            }).detach();
            failed.get_future().wait();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST(H5File, Utf8PathsAndNames)
{
    const std::string dir = (test::fixtureDir() / "\xC3\xA4rger \xE2\x82\xAC").string();
    std::filesystem::create_directories(dir);
    const std::string path = dir +
                             "/Me\xC3\x9F"
                             "datei.h5";
    std::filesystem::copy_file(fixture("utf8"), path,
                               std::filesystem::copy_options::overwrite_existing);
    auto file = H5File::open(path);
    EXPECT_EQ(file->path(), path);
    H5Group root = file->openGroup("/");
    ASSERT_EQ(root.groups(), (std::vector<std::string>{"Messung_\xC2\xB5"}));
    H5Group g = root.group("Messung_\xC2\xB5");
    EXPECT_EQ(g.path(), "/Messung_\xC2\xB5/");
    H5Dataset d = g.dataset("Spannung_\xCE\xA9");
    EXPECT_EQ(d.name(), "Spannung_\xCE\xA9");
    EXPECT_EQ(d.attr()["Einheit"].text(), "\xC2\xB5V");
}

TEST(H5File, ConsoleLines)
{
    ::testing::internal::CaptureStdout();
    {
        auto file = H5File::open(fixture("small"));
        H5Group root = file->openGroup("/");
        H5Dataset d = root.dataset("d");
        d.attr()["long_name"];
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("file opened with the following ID "), std::string::npos) << out;
    EXPECT_NE(out.find("creating group at / with id:: "), std::string::npos) << out;
    EXPECT_NE(out.find("creating dataset d with id:: "), std::string::npos) << out;
    EXPECT_NE(out.find("Reading data with size :: 8 of long_name\n"), std::string::npos) << out;
}

// Before the long steps whose time goes by their size, the reader tells the thread's listener
// that size: the open of a virtual dataset its mappings, a read its sources, their files and
// the bytes of its call; a plain dataset's open announces nothing.
TEST(ReadData, LongStepsAreAnnouncedWithTheirSize)
{
    struct Heard
    {
        std::vector<StepSize> steps;
        static void add(const StepSize& size, void* context)
        {
            static_cast<Heard*>(context)->steps.push_back(size);
        }
    } heard;
    const std::filesystem::path dir = test::fixtureDir() / "announced";
    std::filesystem::create_directories(dir);
    sorvan::h5w::writeManyMappings((dir / "mappings.h5").string(), 50);
    sorvan::h5w::writeManySources(dir.string(), 3);
    setThreadStepListener(&Heard::add, &heard);
    {
        auto file = H5File::open((dir / "mappings.h5").string());
        const H5Dataset v = file->openDataset("/v");
        v.getData();
        const H5Dataset x = file->openDataset("/x");
        auto many = H5File::open((dir / "many.h5").string());
        many->openDataset("/v").getData();
    }
    setThreadStepListener(nullptr, nullptr);
    using A = StepSize::Action;
    struct Expected
    {
        A action;
        std::int64_t mappings, datasets, files, bytes;
    };
    const std::vector<Expected> expected = {{A::Open, 50, 0, 0, 0},
                                            {A::Read, 50, 1, 0, 50 * 8},
                                            {A::Open, 3, 0, 0, 0},
                                            {A::Read, 3, 3, 3, 12 * 8}};
    ASSERT_EQ(heard.steps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const StepSize& s = heard.steps[i];
        EXPECT_EQ(s.action, expected[i].action) << i;
        EXPECT_EQ(s.dataset, "v") << i;
        EXPECT_EQ(s.mappings, expected[i].mappings) << i;
        EXPECT_EQ(s.sourceDatasets, expected[i].datasets) << i;
        EXPECT_EQ(s.sourceFiles, expected[i].files) << i;
        EXPECT_EQ(s.bytes, expected[i].bytes) << i;
    }
}

// Names from a file reach the console lines with their control characters as pictures: an
// escape, a carriage return, a bell or a line separator in a name must not reach a terminal.
TEST(H5File, ConsoleLinesShowControlCharactersOfNamesAsPictures)
{
    const std::string name =
        "a\x1b[2J\rb\x07"
        "c\xE2\x80\xA8"
        "d";
    const std::string path = (test::fixtureDir() / "control_names.h5").string();
    {
        const hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        ASSERT_GE(f, 0);
        const hid_t g = H5Gcreate2(f, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        const hsize_t one = 1;
        const hid_t space = H5Screate_simple(1, &one, nullptr);
        const hid_t d = H5Dcreate2(g, name.c_str(), H5T_NATIVE_DOUBLE, space, H5P_DEFAULT,
                                   H5P_DEFAULT, H5P_DEFAULT);
        const hid_t a =
            H5Acreate2(d, name.c_str(), H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, H5P_DEFAULT);
        const double value = 1.0;
        ASSERT_GE(H5Awrite(a, H5T_NATIVE_DOUBLE, &value), 0);
        H5Aclose(a);
        H5Dclose(d);
        H5Sclose(space);
        H5Gclose(g);
        H5Fclose(f);
    }
    ::testing::internal::CaptureStdout();
    {
        auto file = H5File::open(path);
        H5Group group = file->openGroup("/").group(name);
        H5Dataset d = group.dataset(name);
        d.attr()[name];
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string shown =
        "a\xE2\x90\x9B[2J\xE2\x90\x8D"
        "b\xE2\x90\x87"
        "c\xE2\x90\xA4"
        "d";
    EXPECT_NE(out.find("creating group at /" + shown + "/ with id:: "), std::string::npos) << out;
    EXPECT_NE(out.find("creating dataset " + shown + " with id:: "), std::string::npos) << out;
    EXPECT_NE(out.find("Reading data with size :: 8 of " + shown + "\n"), std::string::npos) << out;
    // Line ends alone, and no line separator.
    for (const char c : out) {
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
            << "control character " << static_cast<int>(c) << " in: " << out;
    }
    EXPECT_EQ(out.find("\xE2\x80\xA8"), std::string::npos) << out;
}

TEST(H5File, SharedByEverythingOpenedThroughIt)
{
    std::int64_t before = openObjectCountAll();
    H5Dataset d = [&] {
        auto file = H5File::open(fixture("members"));
        return file->openGroup("/").dataset("b");
    }();
    // The file stays open while the dataset lives.
    EXPECT_EQ(d.file()->openObjectCount(), 2);
    EXPECT_EQ(values(d.getData()), (std::vector<double>{1.0, 2.0, 3.0}));
    d = H5Dataset(H5File::open(fixture("small")), "/d");
    EXPECT_EQ(openObjectCountAll(), before + 2);
}

// A reference's path is the one the library's walk of the file meets first (root links in name
// order, each group's members before the next link), also once the root has been listed.
TEST(H5File, AReferenceTakesThePathTheLibraryMeetsFirst)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> alsoLinkedAs;  // more hard links to the scale "/t"
        const char* path;
        // Links of other kinds before it, which the library's walk passes by.
        std::vector<std::string> softLinks = {};
        std::vector<std::string> externalLinks = {};
    };
    const std::vector<Case> cases{
        {"a flat root", {}, "/t"},
        {"a group before it holding it too", {"a", "a/t"}, "/a/t"},
        {"a group after it holding it too", {"z", "z/t"}, "/t"},
        {"a second root link before it", {"s"}, "/s"},
        {"a soft link before it", {}, "/t", {"s"}},
        {"an external link before it", {}, "/t", {}, {"e"}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const std::string path =
            (test::fixtureDir() / ("reference_path" + std::to_string(k) + ".h5")).string();
        {
            const hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
            ASSERT_GE(f, 0);
            const hsize_t two = 2;
            const hid_t space = H5Screate_simple(1, &two, nullptr);
            const double v[2] = {1.0, 2.0};
            for (const char* name : {"d", "t"}) {
                const hid_t d = H5Dcreate2(f, name, H5T_NATIVE_DOUBLE, space, H5P_DEFAULT,
                                           H5P_DEFAULT, H5P_DEFAULT);
                ASSERT_GE(H5Dwrite(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, v), 0);
                H5Dclose(d);
            }
            for (std::size_t i = 0; i < c.alsoLinkedAs.size(); ++i) {
                const std::string& link = c.alsoLinkedAs[i];
                // A name of one part before one of two is the group holding it.
                if (i + 1 < c.alsoLinkedAs.size() &&
                    c.alsoLinkedAs[i + 1].starts_with(link + "/")) {
                    H5Gclose(H5Gcreate2(f, link.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
                } else {
                    ASSERT_GE(H5Lcreate_hard(f, "t", f, link.c_str(), H5P_DEFAULT, H5P_DEFAULT), 0);
                }
            }
            for (const std::string& link : c.softLinks) {
                ASSERT_GE(H5Lcreate_soft("/t", f, link.c_str(), H5P_DEFAULT, H5P_DEFAULT), 0);
            }
            for (const std::string& link : c.externalLinks) {
                ASSERT_GE(H5Lcreate_external(path.c_str(), "/t", f, link.c_str(), H5P_DEFAULT,
                                             H5P_DEFAULT),
                          0);
            }
            hobj_ref_t ref{};
            ASSERT_GE(H5Rcreate(&ref, f, "/t", H5R_OBJECT, -1), 0);
            const hid_t one = H5Screate(H5S_SCALAR);
            const hid_t d = H5Dopen2(f, "d", H5P_DEFAULT);
            const hid_t a = H5Acreate2(d, "ref", H5T_STD_REF_OBJ, one, H5P_DEFAULT, H5P_DEFAULT);
            ASSERT_GE(H5Awrite(a, H5T_STD_REF_OBJ, &ref), 0);
            H5Aclose(a);
            H5Dclose(d);
            H5Sclose(one);
            H5Sclose(space);
            H5Fclose(f);
        }
        // Asked of the library, as in the program, and answered from the root's listing where
        // that is the library's answer, as in the structure check's child.
        for (const bool answer : {false, true}) {
            H5File::setRootMembersAnswer(answer);
            auto file = H5File::open(path);
            const H5Group root = file->openGroup("/");
            const AttrValue scale = root.dataset("d").attr()["ref"];
            H5File::setRootMembersAnswer(true);
            ASSERT_TRUE(scale.isDataset()) << c.what;
            EXPECT_EQ(scale.dataset()->path(), c.path) << c.what << ", answered: " << answer;
            EXPECT_EQ(values(scale.dataset()->getData()), (std::vector<double>{1.0, 2.0}))
                << c.what;
        }
    }
}

// Datasets of a flat root, each over scales of its own: every scale's path from the root's
// listing is the library's, for each of them.
TEST(H5File, ScalesOfTheirOwnTakeTheLibrarysPaths)
{
    const std::string path = (test::fixtureDir() / "own_scales.h5").string();
    h5w::writeManyTiles(path, 30, 4, 0, 1);
    for (const bool answer : {false, true}) {
        H5File::setRootMembersAnswer(answer);
        std::vector<std::string> scales;
        {
            auto file = H5File::open(path);
            const H5Group root = file->openGroup("/");
            for (const std::string& name : root.datasets()) {
                if (name.starts_with("d")) {
                    const AttrList dims = root.dataset(name).attr()["DIMENSION_LIST"].list();
                    for (const AttrValue& dim : dims) {
                        scales.push_back(dim.list().at(0).dataset()->path());
                    }
                }
            }
        }
        H5File::setRootMembersAnswer(true);
        // Every tenth a map, over a time scale and a channel scale.
        std::vector<std::string> expected;
        for (int k = 0; k < 30; ++k) {
            char t[16];
            std::snprintf(t, sizeof t, "/t%06d", k);
            expected.emplace_back(t);
            if (k % 10 == 9) {
                std::snprintf(t, sizeof t, "/c%06d", k);
                expected.emplace_back(t);
            }
        }
        EXPECT_EQ(scales, expected) << "answered: " << answer;
    }
}

// What the data explorer relies on: every root dataset with a "DIMENSION_LIST" reads, and so
// does the first scale of each dimension, with matching length and text labels.
TEST(DemoFile, FollowsTheDimensionScaleConvention)
{
    for (int variant = 0; variant < 4; ++variant) {
        const std::string path =
            (test::fixtureDir() / ("demo" + std::to_string(variant) + ".h5")).string();
        h5w::writeDemo(path, {static_cast<std::uint64_t>(40 + variant), variant});
        auto file = H5File::open(path);
        H5Group root = file->openGroup("/");
        std::set<std::int64_t> ranks;
        int raw = 0;
        int plotted = 0;
        for (const auto& name : root.datasets()) {
            H5Dataset d = root.dataset(name);
            if (!d.attr().contains("DIMENSION_LIST")) {
                continue;
            }
            ++plotted;
            raw += name.rfind("RAW", 0) == 0 ? 1 : 0;
            ranks.insert(d.ndim());
            const AttrList dims = d.attr()["DIMENSION_LIST"].list();
            ASSERT_EQ(static_cast<std::int64_t>(dims.size()), d.ndim()) << name;
            for (std::size_t k = 0; k < dims.size(); ++k) {
                const auto& scale = dims[k].list().at(0).dataset();
                EXPECT_EQ(scale->getData().size(), d.shape()[k]) << name;
                EXPECT_TRUE(scale->attr()["long_name"].isText());
                EXPECT_TRUE(scale->attr()["units"].isText());
            }
            EXPECT_EQ(d.getData().size(), checkedByteCount(d.shape(), 1)) << name;
            EXPECT_TRUE(d.attr()["long_name"].isText()) << name;
            EXPECT_TRUE(d.attr()["units"].isText()) << name;
        }
        EXPECT_GE(plotted, 4) << variant;
        EXPECT_GE(raw, 2) << variant;
        EXPECT_TRUE(ranks.count(1) && ranks.count(2)) << variant;
        if (variant == 0) {
            EXPECT_TRUE(ranks.count(3));
            // The sweep stopped early: its tail is NaN.
            const std::vector<double> sweep = values(root.dataset("sweep").getData());
            EXPECT_TRUE(std::isnan(sweep.back()));
            EXPECT_FALSE(std::isnan(sweep.front()));
        }
        EXPECT_FALSE(root.dataset("calibration").attr().contains("DIMENSION_LIST"));
    }
}

// Removes the written files when the program ends.
const auto* const cleanup = ::testing::AddGlobalTestEnvironment(new test::FixtureCleanup);

}  // namespace
}  // namespace sorvan::h5
