#include <gtest/gtest.h>

#include <hdf5.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "hdf5/h5_file.h"
#include "plotting/core/data_explorer/explorer_file_reader.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/core/data_explorer/orlem_data_loader.h"
#include "testing/errors.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;
namespace h5 = sorvan::h5;
using sorvan::testkit::messageOf;

namespace {

// The test files, written once before anything reads them.
const std::filesystem::path& fixtureDir()
{
    static const std::filesystem::path dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "sorvan_explorer_XXXXXX");
        if (mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        for (const char* name : {"scales", "bad_scales", "explorer"}) {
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

// Holds the reader thread from its construction until open(): an urgent job waits for it, so
// that the jobs queued before it run and the normal ones after it wait.
class Gate
{
public:
    Gate()
    {
        std::shared_future<void> opened = _open.get_future().share();
        plot::H5Thread::instance().post([opened] { opened.wait(); },
                                        plot::H5Thread::Priority::urgent);
    }
    ~Gate() { open(); }
    void open()
    {
        if (!_opened) {
            _opened = true;
            _open.set_value();
        }
    }

private:
    std::promise<void> _open;
    bool _opened = false;
};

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

// A read step that enters the library and stays inside until released, holding its lock as a
// read looping in a damaged file does: its callback of an attribute iteration waits.
class StuckRead
{
public:
    plot::ExplorerFileReader::ReadStep step(const std::string& datasetName)
    {
        return [datasetName, released = _released](const h5::H5Dataset& dataset) {
            if (dataset.name() == datasetName) {
                hsize_t position = 0;
                std::shared_future<void> signal = released;
                H5Aiterate2(dataset.datasetId(), H5_INDEX_NAME, H5_ITER_INC, &position, &waitHere,
                            &signal);
            }
            return plot::initializeGraphData(dataset);
        };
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
    static herr_t waitHere(hid_t, const char*, const H5A_info_t*, void* signal)
    {
        static_cast<std::shared_future<void>*>(signal)->wait();
        return 1;  // stops the iteration
    }

    std::promise<void> _release;
    std::shared_future<void> _released = _release.get_future().share();
    bool _done = false;
};

class ShortTimeLimit
{
public:
    ShortTimeLimit() { plot::H5Thread::instance().setTimeLimit(std::chrono::milliseconds(100)); }
    ~ShortTimeLimit() { plot::H5Thread::instance().setTimeLimit(_before); }

private:
    std::chrono::milliseconds _before = plot::H5Thread::instance().timeLimit();
};

const std::string kTimedOut =
    "The HDF5 library did not finish reading within 0.1 s and the read was given up; the file "
    "may be damaged.";
const std::string kHeld =
    "The HDF5 library is still busy with an earlier read that did not finish, so no file can be "
    "read until it ends or the program is restarted.";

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

    // c has two scales on its one dimension: only the first counts.
    const plot::GraphData c = plot::initializeGraphData(loader.openDataset(1));
    EXPECT_EQ(texts(c.names), (std::vector<std::string>{"Frequency", "Power"}));
    EXPECT_EQ(c.arrays[1].flat().toVector(), (std::vector<double>{4.0, 3.0, 2.0, 1.0}));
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
              "AttributeError : units does not exist.");
    // no_labels lacks its own labels, but its scale's missing units come first.
    EXPECT_EQ(messageOf([&] { plot::initializeGraphData(loader.openDataset(2)); }),
              "AttributeError : units does not exist.");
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
                  "AttributeError : units does not exist.");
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

// A read that does not return fails its tile once past the time limit; while it holds the
// library every other read fails at once, and once it returns files are read again.
TEST(ExplorerFileReader, AStuckReadIsGivenUp)
{
    EXPECT_EQ(plot::H5Thread::instance().timeLimit(), std::chrono::seconds(30));
    const std::int64_t before = openOnReaderThread();
    ShortTimeLimit limit;
    StuckRead stuck;
    {
        plot::ExplorerFileReader reader(fixture("explorer"), stuck.step("cube"));
        QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader.tiles();
        settle(tiles);
        ASSERT_EQ(tiles.resultCount(), 1);
        std::vector<plot::DisplayWidgetData> data = tiles.result();
        ASSERT_EQ(data.size(), 6u);
        EXPECT_EQ(failureOf(data[0].graphData), kTimedOut);
        EXPECT_TRUE(plot::H5Thread::instance().libraryHeld());
        // The reads queued behind it.
        for (std::size_t i = 1; i < data.size(); ++i) {
            EXPECT_EQ(failureOf(data[i].graphData), kHeld) << data[i].datasetName;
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

// The program ends although a read holds the library: shutdown does not wait for it, and the
// library, whose closing would wait for its lock, is left open.
TEST(ExplorerFileReaderDeathTest, TheProgramEndsWhileAReadIsStuck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // As in the program, the binding is loaded before anything else calls the library (the
    // writer of the fixtures links it directly).
    h5::openObjectCountAll();
    const std::string path = fixture("explorer");
    EXPECT_EXIT(
        {
            alarm(30);  // a hang ends the child and fails the test
            plot::H5Thread::instance().setTimeLimit(std::chrono::milliseconds(100));
            // Never released, and kept where a leak check finds them.
            static StuckRead* const stuck = new StuckRead;
            static plot::ExplorerFileReader* const reader =
                new plot::ExplorerFileReader(path, stuck->step("cube"));
            QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader->tiles();
            settle(tiles);
            settle(tiles.result()[0].graphData);
            std::error_code ec;
            std::filesystem::remove_all(fixtureDir(), ec);
            std::exit(plot::H5Thread::instance().libraryHeld() ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(ExplorerFileReader, ReleasedAtOnceReadsNothingFurther)
{
    const std::int64_t before = openOnReaderThread();
    std::vector<QFuture<plot::GraphData>> results;
    {
        // The thread is held busy so that the reader goes before its file is even opened.
        Gate gate;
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
        // before the file is opened and so runs before the reads.
        auto beforeOpening = std::make_unique<Gate>();
        auto reader = std::make_unique<plot::ExplorerFileReader>(fixture("explorer"));
        Gate gate;
        beforeOpening->open();
        QFuture<std::vector<plot::DisplayWidgetData>> tiles = reader->tiles();
        settle(tiles);
        for (const auto& d : tiles.result()) {
            results.push_back(d.graphData);
        }
        reader.reset();
        gate.open();
    }
    ASSERT_EQ(results.size(), 6u);
    for (auto& r : results) {
        settle(r);
        EXPECT_EQ(r.resultCount(), 0);
        EXPECT_TRUE(r.isCanceled());
    }
    EXPECT_EQ(openOnReaderThread(), before);
}
