#include <gtest/gtest.h>

#include <hdf5.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "array/bindings/tavrix_dynamic_lib.h"
#include "common/memory_room.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_library.h"
#include "plotting/core/data_explorer/explorer_file_reader.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/core/data_explorer/orlem_data_loader.h"
#include "plotting/core/data_explorer/structure_check.h"
#include "testing/child_exit.h"
#include "testing/errors.h"
#include "testing/h5_thread_gate.h"
#include "testing/lowered_limit.h"
#include "testing/open_descriptors.h"
#include "testing/stand_in_check.h"
#include "testing/wait_bounds.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;
namespace h5 = sorvan::h5;
using sorvan::testkit::messageOf;
using sorvan::testkit::openDescriptors;

namespace {

// The test files, written once before anything reads them.
const std::filesystem::path& fixtureDir()
{
    static const std::filesystem::path dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "sorvan_explorer_XXXXXX");
        if (mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        for (const char* name : {"scales", "bad_scales", "explorer", "virtual", "odd_attributes"}) {
            sorvan::h5w::writeFixture(name, templ + "/" + name + ".h5");
        }
        return std::filesystem::path(templ);
    }();
    return dir;
}

class FixtureCleanup : public ::testing::Environment
{
public:
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(fixtureDir(), ec);
    }
};
const auto* const cleanup = ::testing::AddGlobalTestEnvironment(new FixtureCleanup);

std::string fixture(const std::string& name)
{
    return (fixtureDir() / (name + ".h5")).string();
}

std::vector<std::string> names(const std::vector<plot::OrlemDataLoader::Entry>& datasets)
{
    std::vector<std::string> out;
    for (const plot::OrlemDataLoader::Entry& d : datasets) {
        out.push_back(d.name);
    }
    return out;
}

std::vector<std::string> texts(const std::vector<QString>& list)
{
    std::vector<std::string> out;
    for (const QString& s : list) {
        out.push_back(s.toStdString());
    }
    return out;
}

// QFuture::waitForFinished rethrows a stored failure; the tests read it with result().
template <typename T>
void settle(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (...) {
    }
}

using sorvan::testkit::H5ThreadGate;

// Identifiers the library holds open, counted where the reads run.
std::int64_t openOnReaderThread()
{
    std::int64_t count = 0;
    plot::H5Thread::instance().runAndWait([&] { count = h5::openObjectCountAll(); });
    return count;
}

// Entries that failed calls left on the reader thread's error stack.
int errorsOnReaderThread()
{
    int count = 0;
    plot::H5Thread::instance().runAndWait(
        [&] { count = static_cast<int>(H5Eget_num(H5E_DEFAULT)); });
    return count;
}

std::string failureOf(QFuture<plot::GraphData> future)
{
    settle(future);
    return messageOf([&] { future.result(); });
}

// Each tile of a file, "name: graph" or "name: " and its failure, a line each on the standard
// error, for a death test's child to say what it saw.
void printTiles(const QFuture<std::vector<plot::DisplayWidgetData>>& tiles)
{
    for (const plot::DisplayWidgetData& tile : tiles.result()) {
        settle(tile.graphData);
        std::fprintf(
            stderr, "%s: %s\n", tile.datasetName.c_str(),
            tile.graphData.resultCount() == 1 ? "graph" : failureOf(tile.graphData).c_str());
    }
}

// A read step that enters the library and stays inside until released, holding its lock as a
// read looping in a damaged file does: its callback of an attribute iteration waits.
class StuckRead
{
public:
    plot::ExplorerFileReader::ReadStep step(const std::string& datasetName)
    {
        return
            [datasetName, released = _released, entered = _entered](const h5::H5Dataset& dataset) {
                if (dataset.name() == datasetName) {
                    hsize_t position = 0;
                    Signals handoff{released, entered};
                    H5Aiterate2(dataset.datasetId(), H5_INDEX_NAME, H5_ITER_INC, &position,
                                &waitHere, &handoff);
                }
                return plot::initializeGraphData(dataset);
            };
    }
    // Whether the step is inside the library, waiting; true stays true.
    bool waitEntered(std::chrono::seconds bound)
    {
        return _entered->get_future().wait_for(bound) == std::future_status::ready;
    }
    void release()
    {
        if (!_done) {
            _done = true;
            _release.set_value();
        }
    }
    ~StuckRead() { release(); }

private:
    struct Signals
    {
        std::shared_future<void> released;
        std::shared_ptr<std::promise<void>> entered;
    };
    static herr_t waitHere(hid_t, const char*, const H5A_info_t*, void* data)
    {
        auto* handoff = static_cast<Signals*>(data);
        handoff->entered->set_value();
        handoff->released.wait();
        return 1;  // stops the iteration
    }

    std::promise<void> _release;
    std::shared_future<void> _released = _release.get_future().share();
    std::shared_ptr<std::promise<void>> _entered = std::make_shared<std::promise<void>>();
    bool _done = false;
};

class TimeLimit
{
public:
    explicit TimeLimit(std::chrono::milliseconds limit)
    {
        plot::H5Thread::instance().setTimeLimit(limit);
    }
    ~TimeLimit() { plot::H5Thread::instance().setTimeLimit(_before); }

private:
    std::chrono::milliseconds _before = plot::H5Thread::instance().timeLimit();
};

// A short time limit for the reads of a file alone: its listing (and whatever ran before) is
// done under the usual limit, which ordinary reads keep on a loaded machine. The thread is held
// between the listing and the first read while the limit changes.
class ShortLimitForTheReads
{
public:
    explicit ShortLimitForTheReads(const std::string& path,
                                   plot::ExplorerFileReader::ReadStep step = {},
                                   std::chrono::milliseconds limit = std::chrono::milliseconds(100))
    {
        auto beforeListing = std::make_unique<H5ThreadGate>();
        reader = std::make_unique<plot::ExplorerFileReader>(path, std::move(step));
        H5ThreadGate beforeReads;
        beforeListing->open();
        tiles = reader->tiles();
        settle(tiles);
        _limit.emplace(limit);
    }

    std::unique_ptr<plot::ExplorerFileReader> reader;
    QFuture<std::vector<plot::DisplayWidgetData>> tiles;

private:
    std::optional<TimeLimit> _limit;
};

// A call that announced no step given up after the 0.1 s limit (or a little more on a busy
// machine); no file is blamed for its slowness.
const std::string kTimedOut =
    "The read was given up after [0-9.]+ s: the HDF5 library had spent [0-9.]+ s in one call "
    "without getting on\\.";
const std::string kHeld =
    "The HDF5 library is still busy with an earlier read that was given up; this one is read "
    "again as soon as the library is free.";

bool givenUpAfterTheLimit(const std::string& failure, const std::string& dataset)
{
    return std::regex_match(
        failure, std::regex("The dataset " + dataset + " could not be read: " + kTimedOut));
}

// A tile's failure that does not name its dataset is said to be about it.
std::string tileFailure(const std::string& dataset, const std::string& reason)
{
    return "The dataset " + dataset + " could not be read: " + reason;
}

}  // namespace

TEST(RawDatasetName, CaseSensitivePrefix)
{
    EXPECT_TRUE(plot::isRawDatasetName("RAW_b"));
    EXPECT_TRUE(plot::isRawDatasetName("RAW"));
    EXPECT_TRUE(plot::isRawDatasetName("RAWdata"));
    EXPECT_FALSE(plot::isRawDatasetName("raw_lower"));
    EXPECT_FALSE(plot::isRawDatasetName("Raw_b"));
    EXPECT_FALSE(plot::isRawDatasetName("a_RAW"));
    EXPECT_FALSE(plot::isRawDatasetName("RA"));
    EXPECT_FALSE(plot::isRawDatasetName(""));
}

// The tests below call the library on this thread; they run before any reader test, and the
// reader tests wait for the reader thread to be idle before they end.
TEST(OrlemDataLoader, OtherDatasetsThenRawInNameOrder)
{
    plot::OrlemDataLoader loader(fixture("scales"));
    // x carries no scales; raw_lower is not a "RAW" dataset.
    EXPECT_EQ(names(loader.displayOrder()),
              (std::vector<std::string>{"a", "c", "raw_lower", "RAW_b"}));
    EXPECT_EQ(loader.rawDatasets.size(), 1u);
    EXPECT_EQ(loader.grpMain.path(), "/");
}

// An open dataset holds kilobytes of the library's memory: the listing keeps none open, a read
// opens its own.
TEST(OrlemDataLoader, ListingKeepsNoDatasetOpen)
{
    plot::OrlemDataLoader loader(fixture("explorer"));
    ASSERT_EQ(loader.displayOrder().size(), 6u);
    EXPECT_EQ(loader.file->openObjectCount(H5F_OBJ_DATASET), 0);
    {
        const h5::H5Dataset line = loader.openDataset(1);
        EXPECT_EQ(line.name(), "line");
        EXPECT_EQ(loader.displayOrder()[1].path, "/line");
        EXPECT_EQ(loader.file->openObjectCount(H5F_OBJ_DATASET), 1);
    }
    EXPECT_EQ(loader.file->openObjectCount(H5F_OBJ_DATASET), 0);
}

TEST(OrlemDataLoader, GraphDataInReverseDimensionOrder)
{
    plot::OrlemDataLoader loader(fixture("scales"));
    // a has t on dimension 0 and f on dimension 1.
    const plot::GraphData a = plot::initializeGraphData(loader.openDataset(0));
    ASSERT_EQ(a.arrays.size(), 3u);
    EXPECT_EQ(a.arrays[0].flat().toVector(), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    EXPECT_EQ(a.arrays[1].flat().toVector(), (std::vector<double>{0.0, 0.1, 0.2}));
    EXPECT_EQ(a.arrays[2].shape(), (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(texts(a.names), (std::vector<std::string>{"Frequency", "Time", "Signal"}));
    EXPECT_EQ(texts(a.units), (std::vector<std::string>{"Hz", "s", "V"}));
    EXPECT_FALSE(a.fft);
    // The values' range, found by the read.
    ASSERT_TRUE(a.valuesRange.has_value());
    const std::vector<double> values = a.arrays[2].flat().toVector();
    EXPECT_EQ(a.valuesRange->min, *std::min_element(values.begin(), values.end()));
    EXPECT_EQ(a.valuesRange->max, *std::max_element(values.begin(), values.end()));
    EXPECT_LT(a.valuesRange->min, a.valuesRange->max);

    // c has two scales on its one dimension: only the first counts.
    const plot::GraphData c = plot::initializeGraphData(loader.openDataset(1));
    EXPECT_EQ(texts(c.names), (std::vector<std::string>{"Frequency", "Power"}));
    EXPECT_EQ(c.arrays[1].flat().toVector(), (std::vector<double>{4.0, 3.0, 2.0, 1.0}));
}

// A root dataset reached through an external link lives in the linked file, in another
// folder, and so do its scales: the scale's reference was looked up in the link's own file
// ("DIMENSION_LIST of l1 could not be read: Error in getting name of the reference."), which has
// a scale of the same name with other values.
TEST(OrlemDataLoader, ScalesOfADatasetBehindAnExternalLinkComeFromItsOwnFile)
{
    const std::string dir = (fixtureDir() / "linked_scales").string();
    sorvan::h5w::writeLinkedScales(dir);
    plot::OrlemDataLoader loader(dir + "/a.h5");
    ASSERT_EQ(names(loader.displayOrder()), (std::vector<std::string>{"l1", "own"}));
    const plot::GraphData linked = plot::initializeGraphData(loader.openDataset(0));
    ASSERT_EQ(linked.arrays.size(), 2u);
    EXPECT_EQ(linked.arrays[0].flat().toVector(), (std::vector<double>{10.0, 20.0, 30.0, 40.0}));
    EXPECT_EQ(linked.arrays[1].flat().toVector(), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    EXPECT_EQ(texts(linked.names), (std::vector<std::string>{"Time", "Linked"}));
    EXPECT_EQ(texts(linked.units), (std::vector<std::string>{"s", "V"}));
    const plot::GraphData own = plot::initializeGraphData(loader.openDataset(1));
    EXPECT_EQ(own.arrays[0].flat().toVector(), (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
    EXPECT_EQ(texts(own.names), (std::vector<std::string>{"Position", "Own"}));
}

TEST(OrlemDataLoader, ReadFailuresNameTheMissingAttribute)
{
    plot::OrlemDataLoader loader(fixture("bad_scales"));
    ASSERT_EQ(names(loader.displayOrder()),
              (std::vector<std::string>{"mismatch", "missing_units", "no_labels"}));
    // A scale shorter than its data is read as it is; the plots cope with it.
    const plot::GraphData mismatch = plot::initializeGraphData(loader.openDataset(0));
    EXPECT_EQ(mismatch.arrays[0].size(), 3);
    EXPECT_EQ(mismatch.arrays[1].size(), 5);
    EXPECT_EQ(messageOf([&] { plot::initializeGraphData(loader.openDataset(1)); }),
              "The scale nounits of missing_units has no attribute units.");
    // no_labels lacks its own labels, but its scale's missing units come first.
    EXPECT_EQ(messageOf([&] { plot::initializeGraphData(loader.openDataset(2)); }),
              "The scale nounits of no_labels has no attribute units.");
}

// Attributes and values of kinds the explorer cannot use: each failure says in words what is
// wrong and names the dataset (and the scale or attribute), never an exception's class.
TEST(OrlemDataLoader, OddKindsAreSaidInWords)
{
    struct Case
    {
        const char* dataset;
        const char* message;
    };
    const Case cases[] = {
        {"dl_enum",
         "DIMENSION_LIST of dl_enum is a single enumeration value, not a list of references."},
        {"dl_float",
         "DIMENSION_LIST of dl_float is a 1 x 2 array of floats, not a list of references."},
        {"dl_group",
         "DIMENSION_LIST of dl_group refers to the group /g for dimension 0, not to a dataset."},
        {"dl_ints", "DIMENSION_LIST of dl_ints is a list of 1 integer, not a list of references."},
        {"dl_named_type",
         "DIMENSION_LIST of dl_named_type could not be read: object type H5O_TYPE_NAMED_DATATYPE "
         "(2) not supported"},
        {"dl_no_scale", "DIMENSION_LIST of dl_no_scale has no scale for dimension 0."},
        {"dl_null",
         "DIMENSION_LIST of dl_null is an empty attribute of variable-length lists of object "
         "references, not a list of references."},
        {"dl_plain_refs",
         "DIMENSION_LIST of dl_plain_refs is a list of 1 object reference, not a list of "
         "references."},
        {"dl_region",
         "DIMENSION_LIST of dl_region is a single region reference, not a list of references."},
        {"dl_scalar_list",
         "DIMENSION_LIST of dl_scalar_list is a single variable-length list of object references, "
         "not a list of references."},
        {"dl_text", "DIMENSION_LIST of dl_text is a single text, not a list of references."},
        {"dl_two_entries", "DIMENSION_LIST of dl_two_entries has 2 entries for 1 dimensions."},
        {"dl_vlen_ints",
         "DIMENSION_LIST of dl_vlen_ints is a list of 1 variable-length list of integers, not a "
         "list of references."},
        {"label_array",
         "The attribute units of label_array is a single array of integers, not a text."},
        {"label_compound",
         "The attribute units of label_compound is a single compound of 2 members, not a text."},
        {"label_fixed_list",
         "The attribute units of label_fixed_list is a list of 2 texts, not a text."},
        {"label_i16",
         "The attribute long_name of label_i16 is a single 16-bit integer, not a text."},
        {"label_rank2",
         "The attribute long_name of label_rank2 is a 2 x 2 array of texts, not a text."},
        {"scale_2d",
         "The scale s_2d of scale_2d has the shape 2 x 2; a scale has one dimension, or the "
         "shape of its dataset (3)."},
        {"scale_i16",
         "The scale s_i16 of scale_i16 could not be read: Only 32 and 64 bit types are "
         "supported."},
        {"scale_label_enum",
         "The attribute long_name of the scale s_enum of scale_label_enum is a single "
         "enumeration value, not a text."},
        {"values_text",
         "The values of values_text could not be read: type H5T_STRING currently not supported"},
    };
    plot::OrlemDataLoader loader(fixture("odd_attributes"));
    const std::vector<plot::OrlemDataLoader::Entry>& order = loader.displayOrder();
    ASSERT_EQ(order.size(), std::size(cases) + 1);
    EXPECT_EQ(order[13].name, "fine");
    EXPECT_EQ(plot::initializeGraphData(loader.openDataset(13)).arrays.size(), 2u);
    std::size_t k = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i].name == "fine") {
            continue;
        }
        const Case& c = cases[k++];
        ASSERT_EQ(order[i].name, c.dataset);
        EXPECT_EQ(messageOf([&] { plot::initializeGraphData(loader.openDataset(i)); }), c.message)
            << c.dataset;
    }
}

TEST(OrlemDataLoader, AFileThatCannotBeOpenedRaises)
{
    const std::string missing = (fixtureDir() / "no_such_file.h5").string();
    EXPECT_FALSE(messageOf([&] { plot::OrlemDataLoader loader(missing); }).empty());
}

TEST(ExplorerFileReader, TilesInOrderEachWithItsResult)
{
    const std::int64_t before = openOnReaderThread();
    {
        plot::ExplorerFileReader reader(fixture("explorer"));
        QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
        tiles.waitForFinished();
        ASSERT_EQ(tiles.resultCount(), 1);
        std::vector<plot::DisplayWidgetData> data = tiles.result();
        std::vector<std::string> order;
        for (const auto& d : data) {
            order.push_back(d.datasetName);
        }
        EXPECT_EQ(order, (std::vector<std::string>{"cube", "line", "map", "no_units", "short_scale",
                                                   "RAW_counts"}));
        EXPECT_EQ(data[1].datasetPath, "/line");
        for (auto& d : data) {
            settle(d.graphData);
        }
        const plot::GraphData cube = data[0].graphData.result();
        EXPECT_EQ(texts(cube.names),
                  (std::vector<std::string>{"Frequency", "Time", "Height", "Density"}));
        EXPECT_EQ(cube.arrays[3].shape(), (std::vector<std::int64_t>{3, 6, 4}));
        // The failing tile fails alone.
        EXPECT_EQ(data[3].graphData.resultCount(), 0);
        EXPECT_EQ(messageOf([&] { data[3].graphData.result(); }),
                  "The dataset no_units has no attribute units.");
        EXPECT_EQ(data[5].graphData.result().names.back().toStdString(), "Counts");
    }
    // The file and every dataset are closed on the reader thread once the reader goes.
    EXPECT_EQ(openOnReaderThread(), before);
}

TEST(ExplorerFileReader, AFileThatCannotBeOpenedFailsTheTiles)
{
    plot::ExplorerFileReader reader((fixtureDir() / "no_such_file.h5").string());
    QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
    settle(tiles);
    EXPECT_EQ(tiles.resultCount(), 0);
    EXPECT_FALSE(messageOf([&] { tiles.result(); }).empty());
    // The failed open leaves nothing on the thread's error stack (left there, it leaks when the
    // thread ends, and keeps the library from closing at exit).
    EXPECT_EQ(errorsOnReaderThread(), 0);
}

// Waits for a condition that other threads make true; false once the bound has passed.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A read that does not return fails its tile once past the time limit; while it holds the
// library every other read fails at once, and once it returns files are read again.
TEST(ExplorerFileReader, AStuckReadIsGivenUp)
{
    EXPECT_EQ(plot::H5Thread::instance().timeLimit(), std::chrono::seconds(30));
    const std::int64_t before = openOnReaderThread();
    StuckRead stuck;
    {
        ShortLimitForTheReads file(fixture("explorer"), stuck.step("cube"));
        ASSERT_EQ(file.tiles.resultCount(), 1);
        std::vector<plot::DisplayWidgetData> data = file.tiles.result();
        ASSERT_EQ(data.size(), 6u);
        EXPECT_PRED2(givenUpAfterTheLimit, failureOf(data[0].graphData), "cube");
        EXPECT_TRUE(plot::H5Thread::instance().libraryHeld());
        // The reads queued behind it.
        for (std::size_t i = 1; i < data.size(); ++i) {
            EXPECT_EQ(failureOf(data[i].graphData), tileFailure(data[i].datasetName, kHeld));
        }
        // A file opened now fails before its reader is even made, instead of waiting.
        plot::ExplorerFileReader later(fixture("scales"));
        ASSERT_TRUE(later.tiles().isFinished());
        EXPECT_EQ(messageOf([&] { later.tiles().result(); }), kHeld);
    }
    stuck.release();
    // Waits for the library: the stuck read returned and its file was closed.
    EXPECT_EQ(openOnReaderThread(), before);
    EXPECT_FALSE(plot::H5Thread::instance().libraryHeld());
    plot::ExplorerFileReader again(fixture("scales"));
    QFuture<std::vector<plot::DisplayWidgetData>> tiles = again.tiles();
    settle(tiles);
    ASSERT_EQ(tiles.resultCount(), 1);
    ASSERT_FALSE(tiles.result().empty());
    settle(tiles.result()[0].graphData);
    EXPECT_EQ(tiles.result()[0].graphData.resultCount(), 1);
}

// A read that takes far longer than the limit but keeps getting on (as a large read from a slow
// disk finishes piece after piece) is not given up: the limit runs from its last piece.
TEST(ExplorerFileReader, ASlowReadThatGetsOnIsNotGivenUp)
{
    constexpr auto kLimit = std::chrono::milliseconds(500);
    const plot::ExplorerFileReader::ReadStep slow = [kLimit](const h5::H5Dataset& dataset) {
        if (dataset.name() == "cube") {
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < 4 * kLimit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                h5::noteReadProgress();
            }
        }
        return plot::initializeGraphData(dataset);
    };
    ShortLimitForTheReads file(fixture("explorer"), slow, kLimit);
    ASSERT_EQ(file.tiles.resultCount(), 1);
    const std::vector<plot::DisplayWidgetData> data = file.tiles.result();
    ASSERT_EQ(data.size(), 6u);
    ASSERT_EQ(data[0].datasetName, "cube");
    settle(data[0].graphData);
    EXPECT_EQ(data[0].graphData.resultCount(), 1) << failureOf(data[0].graphData);
    // The reads queued behind it were not held up either (some tiles of the file fail for
    // reasons of their own).
    for (std::size_t i = 1; i < data.size(); ++i) {
        EXPECT_NE(failureOf(data[i].graphData), tileFailure(data[i].datasetName, kHeld));
    }
    EXPECT_FALSE(plot::H5Thread::instance().libraryHeld());
}

// A step the reader announces has the time its size honestly takes, from its start: one of
// 100,000 mappings that runs ten times the base limit is not given up, while a call that
// announced nothing and stays inside as long still is, and so is an announced small step that
// stays inside; the words of each give-up name what it was doing.
TEST(ExplorerFileReader, AnAnnouncedStepHasTheTimeOfItsSize)
{
    constexpr auto kLimit = std::chrono::milliseconds(100);
    StuckRead stuckLine;
    StuckRead stuckMap;
    // Each stuck step enters the library once.
    plot::ExplorerFileReader::ReadStep line = stuckLine.step("line");
    const plot::ExplorerFileReader::ReadStep map = stuckMap.step("map");
    const plot::ExplorerFileReader::ReadStep step = [&](const h5::H5Dataset& dataset) {
        h5::StepSize size;
        size.dataset = dataset.name();
        if (dataset.name() == "cube") {
            size.action = h5::StepSize::Action::Open;
            size.mappings = 100000;
            h5::announceStep(size);
            std::this_thread::sleep_for(10 * kLimit);
        } else if (dataset.name() == "map") {
            size.action = h5::StepSize::Action::Read;
            size.sourceDatasets = 1;
            h5::announceStep(size);
            return map(dataset);
        }
        return line(dataset);
    };
    {
        ShortLimitForTheReads file(fixture("explorer"), step, kLimit);
        ASSERT_EQ(file.tiles.resultCount(), 1);
        const std::vector<plot::DisplayWidgetData> data = file.tiles.result();
        ASSERT_EQ(data.size(), 6u);
        settle(data[0].graphData);
        EXPECT_EQ(data[0].graphData.resultCount(), 1) << failureOf(data[0].graphData);
        EXPECT_PRED2(givenUpAfterTheLimit, failureOf(data[1].graphData), "line");
        stuckLine.release();
        // The map's read waits for the line's stuck call to return.
        ASSERT_TRUE(waitFor([] { return !plot::H5Thread::instance().libraryHeld(); },
                            std::chrono::seconds(60)))
            << "the stuck call of line did not return once released";
    }
    // Read again, the line's call now passing: the map's announced small step stays inside.
    line = &plot::initializeGraphData;
    {
        ShortLimitForTheReads file(fixture("explorer"), step, kLimit);
        ASSERT_EQ(file.tiles.resultCount(), 1);
        const std::vector<plot::DisplayWidgetData> data = file.tiles.result();
        ASSERT_EQ(data.size(), 6u);
        const std::string failure = failureOf(data[2].graphData);
        EXPECT_TRUE(std::regex_match(
            failure, std::regex("The read was given up after [0-9.]+ s: the HDF5 library had "
                                "been reading the dataset map from 1 source dataset for [0-9.]+ "
                                "s without getting on\\.")))
            << failure;
    }
    stuckMap.release();
    EXPECT_TRUE(waitFor([] { return !plot::H5Thread::instance().libraryHeld(); },
                        std::chrono::seconds(60)));
}

// The words of a give-up: how long the job ran, how long its step went without getting on, and
// the step when it was announced; the words of the jobs given up behind it say what holds the
// library and that they are read again. No file is called damaged for being slow.
TEST(H5ThreadWords, GiveUpsSayHowLongAndWhat)
{
    const auto step = [](h5::StepSize::Action action, std::int64_t mappings, std::int64_t datasets,
                         std::int64_t files, std::int64_t bytes) {
        h5::StepSize size;
        size.action = action;
        size.dataset = "v\x1b[2J";
        size.mappings = mappings;
        size.sourceDatasets = datasets;
        size.sourceFiles = files;
        size.bytes = bytes;
        return h5::stepWords(size);
    };
    using A = h5::StepSize::Action;
    const struct
    {
        std::chrono::milliseconds ran;
        std::chrono::milliseconds stalled;
        std::optional<sorvan::Sentence> doing;
        std::string words;
    } cases[] = {
        {std::chrono::milliseconds(30040), std::chrono::milliseconds(30000), std::nullopt,
         "The read was given up after 30 s: the HDF5 library had spent 30 s in one call without "
         "getting on."},
        {std::chrono::milliseconds(95237), std::chrono::milliseconds(70010),
         step(A::Open, 100000, 0, 0, 0),
         "The read was given up after 95.2 s: the HDF5 library had been opening the virtual "
         "dataset v\u241b[2J (100000 mappings) for 70 s without getting on."},
        {std::chrono::milliseconds(61000), std::chrono::milliseconds(60950),
         step(A::Read, 5000, 5000, 5000, 8 << 20),
         "The read was given up after 61 s: the HDF5 library had been reading 8.0 MiB of the "
         "dataset v\u241b[2J from 5000 source datasets in 5000 other files for 61 s without "
         "getting on."},
        {std::chrono::milliseconds(150), std::chrono::milliseconds(100),
         step(A::Read, 100000, 1, 0, 800000),
         "The read was given up after 0.2 s: the HDF5 library had been reading 781.2 KiB of the "
         "dataset v\u241b[2J from 1 source dataset through 100000 mappings for 0.1 s without "
         "getting on."},
    };
    for (const auto& c : cases) {
        const plot::H5ReadTimedOut timedOut(c.ran, c.stalled, c.doing);
        EXPECT_EQ(timedOut.sentence().whole(), c.words);
        EXPECT_EQ(timedOut.sentence().whole().find("damaged"), std::string::npos);
    }
    EXPECT_EQ(plot::H5LibraryHeld().sentence().whole(), kHeld);
    EXPECT_EQ(plot::H5LibraryHeld(step(A::Open, 100000, 0, 0, 0)).sentence().whole(),
              "The HDF5 library is still busy with an earlier read that was given up (opening "
              "the virtual dataset v\u241b[2J (100000 mappings)); this one is read again as "
              "soon as the library is free.");
}

// The allowance of a step follows its size, at the costs per unit measured with a core to
// itself, ten times over for a busy machine: 40 us a mapping, 0.5 ms a source file, 0.1 ms a
// source dataset, 5 ms a MiB; nothing for a step of no size, and no overflow for a huge one.
TEST(H5ThreadWords, AllowanceFollowsTheSize)
{
    const auto allowance = [](std::int64_t mappings, std::int64_t datasets, std::int64_t files,
                              std::int64_t bytes) {
        h5::StepSize size;
        size.mappings = mappings;
        size.sourceDatasets = datasets;
        size.sourceFiles = files;
        size.bytes = bytes;
        return h5::stepAllowance(size).count();
    };
    EXPECT_EQ(allowance(0, 0, 0, 0), 0);
    EXPECT_EQ(allowance(100000, 0, 0, 0), 40000);
    EXPECT_EQ(allowance(0, 1000, 1000, 0), 6000);
    EXPECT_EQ(allowance(0, 0, 0, std::int64_t{256} << 20), 12800);
    EXPECT_EQ(allowance(5000, 5000, 5000, 0), 32000);
    EXPECT_GT(allowance(INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX), 0);
}

// While a given-up call still runs, the process's memory is watched: growth past the bound
// since the give-up is reported once, with the file being read.
TEST(ExplorerFileReader, AGivenUpCallThatKeepsTakingMemoryIsReportedOnce)
{
    const plot::H5Thread::MemoryWatch usual = plot::H5Thread::instance().memoryWatch();
    EXPECT_EQ(usual.growthBound, std::int64_t{1} << 30);
    constexpr std::int64_t kBound = 1 << 20;
    // Shared with the watch, which may still be reading when the test ends.
    struct Watched
    {
        std::atomic<std::int64_t> memory{50'000'000};
        std::atomic<int> readings{0};
        std::mutex mutex;
        std::vector<std::string> reports;
    };
    const auto watched = std::make_shared<Watched>();
    plot::H5Thread::instance().setMemoryWatch({[watched]() -> std::optional<std::int64_t> {
                                                   ++watched->readings;
                                                   return watched->memory.load();
                                               },
                                               kBound, std::chrono::milliseconds(5)});
    plot::H5Thread::instance().setRunawayHandler([watched](const std::string& file) {
        std::lock_guard lock(watched->mutex);
        watched->reports.push_back(file);
    });
    const auto reports = [watched] {
        std::lock_guard lock(watched->mutex);
        return watched->reports;
    };
    // Waits for the watch to read the memory n more times.
    const auto readMore = [watched](int n) {
        const int from = watched->readings.load();
        return waitFor([&] { return watched->readings.load() >= from + n; },
                       std::chrono::seconds(30));
    };
    const std::int64_t before = openOnReaderThread();
    StuckRead stuck;
    {
        ShortLimitForTheReads file(fixture("explorer"), stuck.step("cube"));
        ASSERT_EQ(file.tiles.resultCount(), 1);
        ASSERT_PRED2(givenUpAfterTheLimit, failureOf(file.tiles.result()[0].graphData), "cube");
        // The reading at the give-up and one after it.
        ASSERT_TRUE(readMore(2));
        // Up to the bound is ordinary.
        watched->memory += kBound;
        ASSERT_TRUE(readMore(2));
        EXPECT_TRUE(reports().empty());
        watched->memory += 1;
        ASSERT_TRUE(waitFor([&] { return !reports().empty(); }, std::chrono::seconds(30)));
        // Once only, however much more it takes.
        watched->memory += std::int64_t{1} << 32;
        ASSERT_TRUE(readMore(3));
    }
    plot::H5Thread::instance().setRunawayHandler({});
    EXPECT_EQ(reports(), std::vector<std::string>{fixture("explorer")});
    stuck.release();
    EXPECT_EQ(openOnReaderThread(), before);
    plot::H5Thread::instance().setMemoryWatch(usual);
    EXPECT_EQ(plot::libraryRunawayMessage("/data/run 7.h5").fitted(),
              "The HDF5 library is still busy with the file /data/run 7.h5 after its read was "
              "given up, and keeps taking more memory. If it goes on, restart the program.");
}

// An allocation that fails in a read (a machine or a process limit running out) fails that tile
// with words naming the dataset, never the bare "std::bad_alloc".
TEST(ExplorerFileReader, AReadThatRunsOutOfMemorySaysSo)
{
    const std::vector<std::function<void()>> failures = {
        [] { throw std::bad_alloc(); },
        [] { std::vector<double>(std::vector<double>().max_size() + 1); },
    };
    for (const auto& fail : failures) {
        plot::ExplorerFileReader reader(fixture("scales"), [fail](const h5::H5Dataset& dataset) {
            if (dataset.name() == "c") {
                fail();
            }
            return plot::initializeGraphData(dataset);
        });
        QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
        settle(tiles);
        ASSERT_EQ(tiles.resultCount(), 1);
        const std::vector<plot::DisplayWidgetData> data = tiles.result();
        ASSERT_EQ(data.size(), 4u);
        EXPECT_EQ(failureOf(data[1].graphData),
                  "There is not enough memory to read the dataset c.");
        settle(data[0].graphData);
        EXPECT_EQ(data[0].graphData.resultCount(), 1);
    }
}

// A virtual dataset whose values come from itself crashed the library's read (its recursion
// ran out of stack); its tile says why instead, and the others are read.
TEST(ExplorerFileReader, AVirtualDatasetThatRefersToItselfFailsItsTileAlone)
{
    plot::ExplorerFileReader reader(fixture("virtual"));
    QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
    settle(tiles);
    ASSERT_EQ(tiles.resultCount(), 1);
    const std::vector<plot::DisplayWidgetData> data = tiles.result();
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].datasetName, "ok");
    EXPECT_EQ(data[1].datasetName, "self");
    EXPECT_EQ(failureOf(data[1].graphData),
              "the dataset self is a virtual dataset whose values come from itself, so it cannot "
              "be read; the file may be damaged");
    settle(data[0].graphData);
    ASSERT_EQ(data[0].graphData.resultCount(), 1);
    EXPECT_EQ(data[0].graphData.result().arrays[1].flat().toVector(),
              (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

// In a death test's child: reads the file's tiles with 64 MiB of address space left above what
// the child maps, prints each tile's outcome and ends the child.
[[noreturn]] void readWithin64MiB(const std::string& path)
{
    plot::H5Thread::instance();
    // Mapped before the limit: the scale's read loads the array library.
    sorvan::nd::TavrixDynamicLib::instance();
    const sorvan::testkit::LoweredLimit limit =
        sorvan::testkit::addressRoomOf(std::int64_t{64} << 20);
    if (!limit.set()) {
        std::exit(2);
    }
    plot::ExplorerFileReader reader(path);
    QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
    settle(tiles);
    printTiles(tiles);
    std::error_code ec;
    std::filesystem::remove_all(fixtureDir(), ec);
    std::exit(0);
}

// The library decodes and copies every mapping of a virtual dataset as it opens it, about 20 KB
// each: 200,000 one-value mappings ended the program under a 4 GiB address limit, the open
// taking memory the window's thread then lacked. The open is weighed first and refused in words
// naming the count, in the listing and in the tile's read; the tile beside it plots. The child
// leaves 64 MiB above what it maps; 5,000 mappings take about 98 MiB.
TEST(ExplorerFileReaderDeathTest, AVirtualDatasetOfMoreMappingsThanTheMemoryHoldsIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string path = (fixtureDir() / "many_mappings.h5").string();
            sorvan::h5w::writeManyMappings(path, 5000);
            readWithin64MiB(path);
        },
        ::testing::ExitedWithCode(0),
        "^sound: graph\nv: the dataset v is too large for the memory available: it is a virtual "
        "dataset of 5000 mappings, which the HDF5 library takes about 97.7 MiB to open, and "
        "[0-9.]+ MiB are available\n$");
}

// A virtual dataset behind an external link is counted in the linked file before the library
// opens it: asking the member's kind in the listing followed the link, and the library read all
// 5,000 mappings there, past the 64 MiB the child leaves. Its tile is refused in words naming
// the count, and so is that of a soft link to the external one; the tile beside them plots.
TEST(ExplorerFileReaderDeathTest, AVirtualDatasetBehindAnExternalLinkIsCountedFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string dir = (fixtureDir() / "mappings_behind_link").string();
            sorvan::h5w::writeMappingsBehindLink(dir, 5000);
            readWithin64MiB(dir + "/a.h5");
        },
        ::testing::ExitedWithCode(0),
        "^own: graph\n"
        // A soft link that crosses into the linked file inside its path: counted in that file.
        "via_group: the dataset via_group is too large for the memory available: it is a virtual "
        "dataset of 5000 mappings, which the HDF5 library takes about 97.7 MiB to open, and "
        "[0-9.]+ MiB are available\n"
        "(via_soft: The dataset via_soft could not be read: the dataset v is too large for the "
        "memory available: it is a virtual dataset of 5000 mappings, which the HDF5 library takes "
        "about 97.7 MiB to open, and [0-9.]+ MiB are available\n)"
        "vlink: The dataset vlink could not be read: the dataset v is too large for the memory "
        "available: it is a virtual dataset of 5000 mappings, which the HDF5 library takes about "
        "97.7 MiB to open, and [0-9.]+ MiB are available\n$");
}

// Ten mappings behind the link plot, read from the linked file, and so do they through a soft
// link to the external one and through one that crosses into the linked file inside its path.
TEST(ExplorerFileReader, AVirtualDatasetBehindAnExternalLinkPlots)
{
    const std::string dir = (fixtureDir() / "few_mappings_behind_link").string();
    sorvan::h5w::writeMappingsBehindLink(dir, 10);
    plot::ExplorerFileReader reader(dir + "/a.h5");
    QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
    settle(tiles);
    ASSERT_EQ(tiles.resultCount(), 1);
    const std::vector<plot::DisplayWidgetData> data = tiles.result();
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(data[0].datasetName, "own");
    EXPECT_EQ(data[1].datasetName, "via_group");
    EXPECT_EQ(data[2].datasetName, "via_soft");
    EXPECT_EQ(data[3].datasetName, "vlink");
    for (int i : {1, 2, 3}) {
        settle(data[i].graphData);
        ASSERT_EQ(data[i].graphData.resultCount(), 1) << failureOf(data[i].graphData);
        EXPECT_EQ(data[i].graphData.result().arrays[1].flat().toVector(),
                  (std::vector<double>{0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0}));
    }
}

// Virtual datasets nested past the program's limit, 9 or 30 deep, fail their tile in words
// that name the limit and do not call the file damaged; 8 deep plots, and so does the tile
// beside them.
TEST(ExplorerFileReader, ANestingPastTheProgramsLimitSaysTheLimit)
{
    const std::string limit =
        "the dataset v is a virtual dataset whose values come through more than 8 levels of "
        "virtual datasets of its own file, and the program reads at most 8, so it cannot be read";
    for (const int depth : {8, 9, 30}) {
        const std::string path =
            (fixtureDir() / ("nested_" + std::to_string(depth) + ".h5")).string();
        sorvan::h5w::writeNestedVirtual(path, depth);
        plot::ExplorerFileReader reader(path);
        QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
        settle(tiles);
        ASSERT_EQ(tiles.resultCount(), 1) << depth;
        const std::vector<plot::DisplayWidgetData> data = tiles.result();
        ASSERT_EQ(data.size(), 2u) << depth;
        EXPECT_EQ(data[0].datasetName, "sound");
        EXPECT_EQ(data[1].datasetName, "v");
        for (const plot::DisplayWidgetData& tile : data) {
            settle(tile.graphData);
            if (depth > 8 && tile.datasetName == "v") {
                EXPECT_EQ(failureOf(tile.graphData), limit) << depth;
                continue;
            }
            ASSERT_EQ(tile.graphData.resultCount(), 1) << depth << " " << tile.datasetName;
            EXPECT_EQ(tile.graphData.result().arrays[1].flat().toVector(),
                      (std::vector<double>{1.0, 2.0, 3.0, 4.0}))
                << depth << " " << tile.datasetName;
        }
    }
}

// A dataset reached through two external links in a row (or through a soft link between them)
// plots, read in the file the chain ends in; a chain that loops fails its tile alone, in words.
TEST(ExplorerFileReader, AChainOfExternalLinksPlots)
{
    const std::string dir = (fixtureDir() / "link_chains").string();
    sorvan::h5w::writeLinkChains(dir);
    plot::ExplorerFileReader reader(dir + "/a.h5");
    QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
    settle(tiles);
    ASSERT_EQ(tiles.resultCount(), 1);
    const std::vector<plot::DisplayWidgetData> data = tiles.result();
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(data[0].datasetName, "l1");
    EXPECT_EQ(data[1].datasetName, "loop");
    EXPECT_EQ(data[2].datasetName, "own");
    EXPECT_EQ(data[3].datasetName, "via_soft");
    for (int i : {0, 3}) {
        settle(data[i].graphData);
        ASSERT_EQ(data[i].graphData.resultCount(), 1) << failureOf(data[i].graphData);
        EXPECT_EQ(data[i].graphData.result().arrays[0].flat().toVector(),
                  (std::vector<double>{0.0, 1.0, 2.0}));
        EXPECT_EQ(data[i].graphData.result().arrays[1].flat().toVector(),
                  (std::vector<double>{1.0, 2.0, 3.0}));
    }
    EXPECT_EQ(failureOf(data[1].graphData),
              "the link loop cannot be followed: the links it leads through come round in a loop "
              "to a.h5:/loop again");
    settle(reader.checked());
    EXPECT_FALSE(reader.checked().isCanceled());
}

// Every file reached through an external link was kept open as long as the explorer: 2,000
// links held 2,019 descriptors and 1.2 GB. Read tile by tile, the linked files are let go: at
// no read more than the 8 the file keeps and the one being read are open beside it.
TEST(ExplorerFileReader, TwoThousandLinkedFilesHoldFewDescriptors)
{
    const std::string dir = (fixtureDir() / "linked_2000").string();
    sorvan::h5w::writeManyLinkedFiles(dir, 2000);
    // The reader thread and the array library, before counting.
    plot::H5Thread::instance();
    sorvan::nd::TavrixDynamicLib::instance();
    const std::int64_t before = openDescriptors();
    std::atomic<std::int64_t> most{0};
    std::atomic<int> read{0};
    {
        plot::ExplorerFileReader reader(dir + "/a.h5", [&](const h5::H5Dataset& dataset) {
            plot::GraphData graph = plot::initializeGraphData(dataset);
            const std::int64_t open = openDescriptors() - before;
            std::int64_t seen = most.load();
            while (open > seen && !most.compare_exchange_weak(seen, open)) {
            }
            ++read;
            return graph;
        });
        QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
        settle(tiles);
        ASSERT_EQ(tiles.resultCount(), 1) << messageOf([&] { tiles.result(); });
        const std::vector<plot::DisplayWidgetData> data = tiles.result();
        ASSERT_EQ(data.size(), 2001u);
        for (const plot::DisplayWidgetData& tile : data) {
            settle(tile.graphData);
            ASSERT_EQ(tile.graphData.resultCount(), 1)
                << tile.datasetName << ": " << failureOf(tile.graphData);
        }
        EXPECT_EQ(data[1999].datasetName, "l001999");
        EXPECT_EQ(data[1999].graphData.result().arrays[1].flat().toVector(),
                  (std::vector<double>{1999.0, 2000.0, 2001.0, 2002.0}));
        EXPECT_EQ(data[2000].datasetName, "own");
    }
    EXPECT_EQ(read.load(), 2001);
    // The file itself, the 8 linked files it keeps, the one being read.
    EXPECT_LE(most.load(), 1 + 8 + 1);
}

// Under a low descriptor limit the linked tiles fail in words that say so, as a virtual
// dataset's sources do, not with the system's "Too many open files"; the file's own tile plots.
TEST(ExplorerFileReader, LinkedTilesPastTheDescriptorLimitSaySo)
{
    const std::string dir = (fixtureDir() / "linked_limit").string();
    sorvan::h5w::writeManyLinkedFiles(dir, 2);
    plot::H5Thread::instance();
    sorvan::nd::TavrixDynamicLib::instance();
    const sorvan::testkit::LoweredLimit limit(RLIMIT_NOFILE, openDescriptors() + 40);
    ASSERT_TRUE(limit.set());
    plot::ExplorerFileReader reader(dir + "/a.h5");
    QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
    settle(tiles);
    ASSERT_EQ(tiles.resultCount(), 1) << messageOf([&] { tiles.result(); });
    const std::vector<plot::DisplayWidgetData> data = tiles.result();
    ASSERT_EQ(data.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        const std::string name = "l00000" + std::to_string(i);
        EXPECT_EQ(data[i].datasetName, name);
        const std::string failure = failureOf(data[i].graphData);
        EXPECT_TRUE(failure.starts_with("the link " + name +
                                        " cannot be followed: it leads to the other file f00000" +
                                        std::to_string(i) + ".h5, and the program may open only "))
            << failure;
        EXPECT_TRUE(failure.ends_with(" more files at once")) << failure;
    }
    EXPECT_EQ(data[2].datasetName, "own");
    settle(data[2].graphData);
    EXPECT_EQ(data[2].graphData.resultCount(), 1) << failureOf(data[2].graphData);
}

// HDF5 1.10.8 copies an object's attributes into a table to walk them; one it could not decode
// (a nested compound whose member type is damaged) left slots of the table unfilled, which the
// library then freed: SIGSEGV in H5Aiterate2 as the damaged dataset's tile was read, or as the
// listing opened it when the damaged attribute came before its DIMENSION_LIST. Its tile says
// why; the tile beside it plots.
TEST(ExplorerFileReaderDeathTest, ADatasetWithADamagedAttributeFailsItsTileAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (const bool damagedFirst : {false, true}) {
                const std::string path =
                    (fixtureDir() / (damagedFirst ? "damaged_first.h5" : "damaged_last.h5"))
                        .string();
                sorvan::h5w::writeDamagedAttributeTable(path, damagedFirst);
                plot::ExplorerFileReader reader(path);
                QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
                settle(tiles);
                if (tiles.resultCount() != 1) {
                    std::fprintf(stderr, "file: %s\n", messageOf([&] { tiles.result(); }).c_str());
                    continue;
                }
                printTiles(tiles);
            }
            std::error_code ec;
            std::filesystem::remove_all(fixtureDir(), ec);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^(data: The dataset data could not be read: the attributes could not be listed \\(the "
        "HDF5 library says: bad version number for datatype message\\)\nok: graph\n){2}$");
}

// The program ends although a read holds the library: shutdown does not wait for it, neither
// for its time limit nor after it, and the library, whose closing would wait for its lock, is
// left open. The exit is timed from the end of the child's work to the child's end.
void expectExitWhileStuck(bool givenUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // As in the program, the binding is loaded before anything else calls the library (the
    // writer of the fixtures links it directly).
    h5::openObjectCountAll();
    constexpr auto kLongLimit = std::chrono::seconds(60);
    EXPECT_EXIT(
        {
            alarm(120);  // a hang ends the child and fails the test
            const std::string path = fixture("explorer");
            // Never released, and kept where a leak check finds them.
            static StuckRead* const stuck = new StuckRead;
            if (givenUp) {
                static ShortLimitForTheReads* const file =
                    new ShortLimitForTheReads(path, stuck->step("cube"));
                settle(file->tiles.result()[0].graphData);
            } else {
                plot::H5Thread::instance().setTimeLimit(kLongLimit);
                static plot::ExplorerFileReader* const reader =
                    new plot::ExplorerFileReader(path, stuck->step("cube"));
                (void)reader;
                if (!stuck->waitEntered(std::chrono::seconds(60))) {
                    std::exit(1);
                }
            }
            const bool held = plot::H5Thread::instance().libraryHeld();
            std::error_code ec;
            std::filesystem::remove_all(fixtureDir(), ec);
            sorvan::testkit::stampChildTime();
            std::exit(held == givenUp ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
    const auto exit = sorvan::testkit::sinceChildStamp();
    ASSERT_TRUE(exit.has_value());
    std::printf("the exit took %.2f s\n", exit->count());
    // About a second on an idle machine; far below the time limit on a loaded one.
    EXPECT_LT(*exit, kLongLimit / 3);
}

TEST(ExplorerFileReaderDeathTest, TheProgramEndsAtOnceWhileAReadIsStuck)
{
    expectExitWhileStuck(false);
}

TEST(ExplorerFileReaderDeathTest, TheProgramEndsAtOnceAfterAStuckReadWasGivenUp)
{
    expectExitWhileStuck(true);
}

// The program asks, after its close, whether the shutdown left a read behind on the thread, to
// end without the exit's destructors: yes while a read stays inside the library, no when the
// queue ran out. Each in a child, as the shutdown is for good.
TEST(ExplorerFileReaderDeathTest, AShutdownSaysWhetherItLeftAReadBehind)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    h5::openObjectCountAll();
    // Written here, so that the parent removes the files.
    const std::string path = fixture("explorer");
    for (const bool stuckRead : {true, false}) {
        EXPECT_EXIT(
            {
                alarm(120);  // a hang ends the child and fails the test
                static StuckRead* const stuck = new StuckRead;
                plot::H5Thread::instance().setTimeLimit(std::chrono::seconds(60));
                static plot::ExplorerFileReader* const reader = new plot::ExplorerFileReader(
                    path, stuckRead ? stuck->step("cube") : plot::ExplorerFileReader::ReadStep{});
                if (stuckRead && !stuck->waitEntered(std::chrono::seconds(60))) {
                    std::_Exit(1);
                }
                if (!stuckRead) {
                    settle(reader->tiles());
                    for (const auto& tile : reader->tiles().result()) {
                        settle(tile.graphData);
                    }
                }
                const bool before = plot::H5Thread::leftJobBehind();
                plot::H5Thread::instance().shutdown();
                std::_Exit(!before && plot::H5Thread::leftJobBehind() == stuckRead ? 7 : 1);
            },
            ::testing::ExitedWithCode(7), "")
            << (stuckRead ? "with a stuck read" : "with none");
    }
}

TEST(ExplorerFileReader, ReleasedAtOnceReadsNothingFurther)
{
    const std::int64_t before = openOnReaderThread();
    std::vector<QFuture<plot::GraphData>> results;
    {
        // The thread is held busy so that the reader goes before its file is even opened.
        H5ThreadGate gate;
        auto reader = std::make_unique<plot::ExplorerFileReader>(fixture("explorer"));
        QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader->tiles();
        reader.reset();
        gate.open();
        settle(tiles);
        EXPECT_EQ(tiles.resultCount(), 0);
    }
    {
        // Released after the listing, while the thread is held before the first read: the
        // queued reads are skipped. The first gate makes sure that the second one is queued
        // before the file is opened and so runs before the reads. The file, opened by then,
        // goes once its check is through.
        auto beforeOpening = std::make_unique<H5ThreadGate>();
        auto reader = std::make_unique<plot::ExplorerFileReader>(fixture("explorer"));
        H5ThreadGate gate;
        beforeOpening->open();
        QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader->tiles();
        const QFuture<void> checked = reader->checked();
        settle(tiles);
        for (const auto& d : tiles.result()) {
            results.push_back(d.graphData);
        }
        reader.reset();
        gate.open();
        ASSERT_TRUE(waitFor([&] { return checked.isFinished(); },
                            std::chrono::seconds(sorvan::testkit::kSlowWorkWaitMs / 1000)))
            << "the check did not end";
    }
    ASSERT_EQ(results.size(), 6u);
    for (auto& r : results) {
        settle(r);
        EXPECT_EQ(r.resultCount(), 0);
        EXPECT_TRUE(r.isCanceled());
    }
    EXPECT_EQ(openOnReaderThread(), before);
}

// A stand-in for the check program, in place of the real one while it lives.
class StandInCheck : public sorvan::testkit::StandInCheck
{
public:
    StandInCheck(const std::string& name, const std::string& body)
        : sorvan::testkit::StandInCheck(fixtureDir() / name, body)
    {}
};

bool finishesInTime(const QFuture<void>& future)
{
    return waitFor([&] { return future.isFinished(); },
                   std::chrono::seconds(sorvan::testkit::kSlowWorkWaitMs / 1000));
}

// A failure the check tells wins over how far its child had got: what the program has not done
// by then is not done, although the child had passed it. The thread is held (busy with another
// file, say) until the check's child has crashed, before the listing or between the listing and
// the reads; the child had listed the file and passed cube and line.
TEST(ExplorerFileReader, ACheckFailureWinsOverHowFarTheChildGot)
{
    const std::string words =
        "the HDF5 library failed while reading the structure of this file (signal SIGSEGV while "
        "reading the dataset /map), so the file is damaged and was not read further.";
    const std::string passed =
        "echo opening; echo listed 6; echo dataset /cube; "
        "echo dataset /line; echo dataset /map; ";
    {
        // Held before the listing.
        StandInCheck check("crashes_at_map", passed + "kill -SEGV $$");
        H5ThreadGate gate;
        plot::ExplorerFileReader reader(fixture("explorer"));
        ASSERT_TRUE(finishesInTime(reader.checked())) << "the check did not end";
        gate.open();
        QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
        settle(tiles);
        EXPECT_EQ(messageOf([&] { tiles.result(); }), words);
    }
    {
        // Held between the listing and the reads: the child crashes once the file is listed.
        const std::string go = (fixtureDir() / "go").string();
        ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
        StandInCheck check("crashes_at_map_later",
                           passed + "read line < " + go + "; kill -SEGV $$");
        auto beforeListing = std::make_unique<H5ThreadGate>();
        plot::ExplorerFileReader reader(fixture("explorer"));
        H5ThreadGate beforeReads;
        beforeListing->open();
        QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
        ASSERT_TRUE(waitFor([&] { return tiles.isFinished(); },
                            std::chrono::seconds(sorvan::testkit::kSlowWorkWaitMs / 1000)))
            << "the file was not listed";
        ASSERT_EQ(tiles.resultCount(), 1) << messageOf([&] { tiles.result(); });
        std::ofstream(go) << "go\n";
        ASSERT_TRUE(finishesInTime(reader.checked())) << "the check did not end";
        beforeReads.open();
        const std::vector<plot::DisplayWidgetData> data = tiles.result();
        ASSERT_EQ(data.size(), 6u);
        for (const plot::DisplayWidgetData& tile : data) {
            EXPECT_EQ(failureOf(tile.graphData), words) << tile.datasetName;
        }
        std::filesystem::remove(go);
    }
}

// The times a file is opened, by anyone, from the moment this is made. Its reads and closes are
// watched too: the kernel folds an event into the one before it when both are alike and unread,
// so that opens one after the other would count once.
class FileOpens
{
public:
    explicit FileOpens(const std::string& path) : _fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (_fd < 0 ||
            inotify_add_watch(_fd, path.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE) < 0) {
            throw std::runtime_error("cannot watch " + path);
        }
    }
    ~FileOpens() { close(_fd); }
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    // The count so far (every open is queued by the time it returns).
    int count()
    {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = read(_fd, buf, sizeof buf);
            if (n <= 0) {
                return _count;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
                _count += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                _overflow = _overflow || (event->mask & IN_Q_OVERFLOW) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    // Whether events were lost, and with them the count.
    bool overflow() const { return _overflow; }

private:
    int _fd;
    int _count = 0;
    bool _overflow = false;
};

// A reader let go while its listing waits for the check's child stops at once: the listing looks
// at no further root dataset of the file (each look opens the file to read where the dataset's
// layout is), and the thread goes on to the next file without waiting for it.
TEST(ExplorerFileReader, ALetGoListingLooksAtNothingMore)
{
    const std::string path = (fixtureDir() / "let_go.h5").string();
    constexpr int kTiles = 200;
    sorvan::h5w::writeManyTiles(path, kTiles, 4, 0);
    FileOpens opens(path);
    // The child has looked at the first root dataset and is looking at the second until it is
    // told that nobody waits for the rest of its walk.
    auto check = std::make_unique<StandInCheck>(
        "lists_two",
        "echo opening; echo entry /d000000; echo entry /d000001; cat > /dev/null; echo closing; "
        "echo done");
    auto reader = std::make_unique<plot::ExplorerFileReader>(path);
    check.reset();
    QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader->tiles();
    // The premise: the listing has begun (the library's open, then the first look).
    ASSERT_TRUE(waitFor([&] { return opens.count() >= 2; },
                        std::chrono::seconds(sorvan::testkit::kSlowWorkWaitMs / 1000)))
        << "the listing did not begin: " << opens.count() << " opens";
    const int atLetGo = opens.count();
    reader.reset();
    plot::ExplorerFileReader next(fixture("scales"));
    ASSERT_TRUE(waitFor([&] { return next.tiles().isFinished(); },
                        std::chrono::seconds(sorvan::testkit::kSlowWorkWaitMs / 1000)))
        << "the next file waited behind the reader let go";
    EXPECT_EQ(next.tiles().resultCount(), 1);
    // The thread is past the let-go listing: whatever it opened is counted.
    const int after = opens.count();
    std::printf("the file was opened %d times before the reader was let go, %d after\n", atLetGo,
                after - atLetGo);
    ASSERT_FALSE(opens.overflow()) << "the opens were not all counted";
    EXPECT_LE(after, atLetGo + 1) << "of " << kTiles + 1 << " root datasets";
    EXPECT_TRUE(tiles.isCanceled());
    EXPECT_EQ(tiles.resultCount(), 0);
    // What the listing had opened goes once the check is through.
    EXPECT_TRUE(waitFor([&] { return !sorvan::testkit::fileOpenHere(path); },
                        std::chrono::seconds(sorvan::testkit::kSlowWorkWaitMs / 1000)))
        << "the file let go was not closed after its check";
}

// A reader let go after it opened its file and before its check ended stops its reads, but
// closes the file only after the check's child has closed it: the child is told that nobody
// waits for the rest (it gets past its wait for its input's end) and left to end; a check that
// then passes lets the file be closed, one that ends any other way (its child did not get
// through its close) leaves it open for good, refused when opened again.
TEST(ExplorerFileReader, ALetGoReaderClosesItsFileOnlyOnceItsCheckHasClosedIt)
{
    const struct
    {
        const char* name;
        const char* end;
        bool closes;
    } cases[] = {
        {"passes", "echo done", true},
        {"exits", "exit 3", false},
        {"is_ended", "kill -TERM $$", false},
        {"crashes", "kill -SEGV $$", false},
    };
    for (const auto& c : cases) {
        // A file of its own: a file kept open stays so for the rest of the run.
        const std::string path =
            (fixtureDir() / (std::string("let_go_") + c.name + ".h5")).string();
        std::filesystem::copy_file(fixture("explorer"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string cut = (fixtureDir() / (std::string("cut_") + c.name)).string();
        const std::string go = (fixtureDir() / (std::string("go_") + c.name)).string();
        // The child passes the six datasets, then holds before the end of its close.
        const StandInCheck check(
            std::string("closes_then_") + c.name,
            "echo opening; echo listed 6; for d in a b c d e f; do echo dataset /$d; done; "
            "echo closing; cat > /dev/null; : > " +
                cut + "; while [ ! -e " + go + " ]; do sleep 0.01; done; " + c.end);
        const std::int64_t before = openOnReaderThread();
        auto reader = std::make_unique<plot::ExplorerFileReader>(path);
        const QFuture<void> checked = reader->checked();
        QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader->tiles();
        settle(tiles);
        ASSERT_EQ(tiles.resultCount(), 1) << c.name << ": " << messageOf([&] { tiles.result(); });
        for (const plot::DisplayWidgetData& tile : tiles.result()) {
            settle(tile.graphData);
        }
        reader.reset();
        EXPECT_EQ(openOnReaderThread() - before, 2) << c.name << ": the file and its root group";
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(cut); },
                            std::chrono::seconds(sorvan::testkit::kSlowWorkWaitMs / 1000)))
            << c.name << ": the child was not told that nobody waits";
        EXPECT_FALSE(checked.isFinished()) << c.name;
        EXPECT_EQ(openOnReaderThread() - before, 2) << c.name << ": before the check's end";
        std::ofstream(go).put('\n');
        ASSERT_TRUE(finishesInTime(checked)) << c.name << ": the check did not end";
        // The file is let go of ahead of what is posted once the end is told.
        EXPECT_EQ(openOnReaderThread() - before, c.closes ? 0 : 2) << c.name;
        const std::optional<sorvan::Sentence> refusal = h5::keptOpenRefusal(path);
        EXPECT_EQ(refusal.has_value(), !c.closes) << c.name;
        if (refusal) {
            EXPECT_NE(refusal->whole().find("while closing the file"), std::string::npos)
                << refusal->whole();
        }
    }
}
