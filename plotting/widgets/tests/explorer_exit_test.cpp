// Closing the window while a read is stuck inside the HDF5 library ends the program about at
// once, long before the read's time limit: the exit leaves the stuck call behind. The program
// runs in a child process; the exit is timed from the window's close to the child's end. And a
// program that ends while the check of a file it let go has not yet closed that file leaves the
// library, and so the file, open at exit.

#include <gtest/gtest.h>

#include <hdf5.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include <QtCore/qtestsupport_core.h>
#include <QApplication>
#include <QTimer>

#include "hdf5/h5_dataset.h"
#include "hdf5/h5_file.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "testing/child_exit.h"
#include "testing/child_processes.h"
#include "testing/wait_bounds.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;
namespace h5 = sorvan::h5;

namespace {

// Inside the library for good, holding its lock, as a call looping in a damaged file does.
herr_t stayInside(hid_t, const char*, const H5A_info_t*, void* entered)
{
    static_cast<std::promise<void>*>(entered)->set_value();
    std::promise<void>().get_future().wait();
    return 1;
}

constexpr auto kLongLimit = std::chrono::seconds(60);

// The child: a window on a file whose read waits behind a stuck one, closed at once.
[[noreturn]] void runAndCloseWhileStuck()
{
    alarm(120);  // a hang ends the child and fails the test
    // As in the program, the binding is loaded before anything else calls the library (the
    // writer of the fixture links it directly, and the library would close itself at exit).
    h5::openObjectCountAll();
    std::string dir = (std::filesystem::temp_directory_path() / "sorvan_exit_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        std::exit(2);
    }
    const std::string path = dir + "/explorer.h5";
    sorvan::h5w::writeFixture("explorer", path);
    {
        static int argc = 1;
        static char name[] = "explorer_exit_test";
        static char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        plot::H5Thread::instance().setTimeLimit(kLongLimit);
        auto entered = std::make_shared<std::promise<void>>();
        plot::H5Thread::instance().post(
            [path, entered] {
                auto file = h5::H5File::open(path);
                const h5::H5Dataset cube = file->openDataset("/cube");
                hsize_t position = 0;
                H5Aiterate2(cube.datasetId(), H5_INDEX_NAME, H5_ITER_INC, &position, &stayInside,
                            entered.get());
            },
            plot::H5Thread::Priority::urgent, [](std::exception_ptr) {}, path);
        if (entered->get_future().wait_for(std::chrono::seconds(60)) !=
            std::future_status::ready) {
            std::exit(3);
        }
        // Its file waits behind the stuck read: the window shows "Dowloading data ...".
        plot::DataExplorer explorer(QString::fromStdString(path));
        explorer.resize(800, 600);
        explorer.show();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        QTimer::singleShot(0, &explorer, [&explorer] {
            sorvan::testkit::stampChildTime();
            explorer.close();
        });
        app.exec();
        if (explorer.isReady()) {
            std::exit(4);
        }
    }
    std::exit(7);
}

// After the library's own end at exit (registered before it, so run after it): the file let go
// is still open in it, unless the library was closed, which closes the file.
void exitWithTheFilesStillOpen()
{
    _exit(h5::openObjectCountAll() >= 2 ? 7 : 8);
}

// The child: a file whose close crashes the library, read in a window, the window closed while
// the check's child holds before its close of the file, and the program ended at once.
[[noreturn]] void runAndEndWhileTheCheckCloses()
{
    alarm(120);  // a hang ends the child and fails the test
    std::atexit(&exitWithTheFilesStillOpen);
    h5::openObjectCountAll();
    std::string dir = (std::filesystem::temp_directory_path() / "sorvan_exit_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        std::_Exit(2);
    }
    const std::string path = dir + "/units_past_heap.h5";
    sorvan::h5w::writeCrashFixture("units_past_heap", path);
    // Never made: the check's child holds before its close until it is killed.
    setenv("SORVAN_H5_CHECK_TEST", ("hold_close:" + dir + "/never").c_str(), 1);
    {
        static int argc = 1;
        static char name[] = "explorer_exit_test";
        static char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        auto explorer = std::make_unique<plot::DataExplorer>(QString::fromStdString(path));
        explorer->resize(800, 600);
        explorer->show();
        if (!QTest::qWaitFor([&] { return explorer->isReady(); },
                             sorvan::testkit::kSlowWorkWaitMs)) {
            std::_Exit(3);
        }
        if (!QTest::qWaitFor(
                [&] {
                    for (const plot::DisplayWidgetData& d : explorer->tileData()) {
                        if (!d.graphData.isFinished()) {
                            return false;
                        }
                    }
                    return true;
                },
                sorvan::testkit::kSlowWorkWaitMs)) {
            std::_Exit(4);
        }
        explorer.reset();
        // The premise: the check still holds, with the file open here.
        if (sorvan::testkit::childrenRunning("sorvan_h5_check").size() != 1 ||
            h5::openObjectCountAll() < 2) {
            std::_Exit(5);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::exit(0);
}

}  // namespace

TEST(ExplorerExitDeathTest, EndingWhileALetGoFilesCheckClosesItLeavesTheFileOpen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runAndEndWhileTheCheckCloses(), ::testing::ExitedWithCode(7), "");
}

TEST(ExplorerExitDeathTest, ClosingTheWindowWhileAReadIsStuckEndsTheProgramAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runAndCloseWhileStuck(), ::testing::ExitedWithCode(7), "");
    const auto exit = sorvan::testkit::sinceChildStamp();
    ASSERT_TRUE(exit.has_value());
    std::printf("the exit took %.2f s\n", exit->count());
    // About a second on an idle machine; far below the time limit on a loaded one.
    EXPECT_LT(*exit, kLongLimit / 3);
}
