// The window says once, in a snack bar, that a damaged file keeps the HDF5 library busy and
// taking memory: a read stuck inside the library is given up, and the process's memory (here a
// reading the test sets) grows past the bound.

#include <hdf5.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include <QTemporaryDir>
#include <QtTest>

#include "app/library_runaway_notice.h"
#include "app/shell/snack_bar.h"
#include "common/bounded_text.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_file.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;

namespace {

// A handshake between the test and the HDF5 worker. The worker fulfils entered once it is inside
// the library call, then blocks on released until the test fulfils release. released is taken from
// release at construction, so it exists before the worker needs it.
struct Stuck
{
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
};

// Callback for H5Aiterate2. It keeps the library call open until the test lets it go, then returns
// a positive value, which ends the iteration.
herr_t waitInside(hid_t, const char*, const H5A_info_t*, void* data)
{
    auto* stuck = static_cast<Stuck*>(data);
    stuck->entered.set_value();
    stuck->released.wait();
    return 1;
}

}  // namespace

class LibraryRunawayNoticeTest : public QObject
{
    Q_OBJECT

private slots:
    void theWindowSaysOnceThatTheProgramShouldBeRestarted()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("run.h5")).toStdString();
        sorvan::h5w::writeFixture("explorer", path);
        QWidget window;
        window.resize(900, 600);
        window.show();
        sorvan::app::LibraryRunawayNotice notice(window);

        plot::H5Thread& thread = plot::H5Thread::instance();
        // The usual watch is saved here and put back at the end, because H5Thread is a
        // process-wide instance.
        const plot::H5Thread::MemoryWatch usual = thread.memoryWatch();
        struct Watched
        {
            // The reading starts at 1'000'000 and is raised only by the test. readings counts the
            // calls, so the test can tell that the watch has run.
            std::atomic<std::int64_t> memory{1'000'000};
            std::atomic<int> readings{0};
        };
        const auto watched = std::make_shared<Watched>();
        // The watch reads the fake memory value and counts each reading. It is set up with 1 << 20
        // and a 5 ms interval.
        thread.setMemoryWatch({[watched]() -> std::optional<std::int64_t> {
                                   ++watched->readings;
                                   return watched->memory.load();
                               },
                               1 << 20, std::chrono::milliseconds(5)});
        const std::chrono::milliseconds limit = thread.timeLimit();
        // A 100 ms time limit makes the thread give up the stuck read quickly. The usual limit
        // goes back once the read is inside the library.
        thread.setTimeLimit(std::chrono::milliseconds(100));
        auto stuck = std::make_shared<Stuck>();
        thread.post(
            [stuck, path] {
                auto file = sorvan::h5::H5File::open(path);
                const sorvan::h5::H5Dataset cube = file->openDataset("/cube");
                hsize_t position = 0;
                H5Aiterate2(cube.datasetId(), H5_INDEX_NAME, H5_ITER_INC, &position, &waitInside,
                            stuck.get());
            },
            plot::H5Thread::Priority::urgent, [](std::exception_ptr) {}, path);
        QVERIFY(stuck->entered.get_future().wait_for(std::chrono::seconds(30)) ==
                std::future_status::ready);
        thread.setTimeLimit(limit);
        // libraryHeld reports the thread's state after the give-up, while the callback still
        // blocks inside HDF5.
        QTRY_VERIFY_WITH_TIMEOUT(thread.libraryHeld(), 30000);
        // The watch has read the memory since the give-up, and found nothing to say.
        const int seen = watched->readings.load();
        // Two more readings prove the watch has run since the give-up. The snack bar is checked
        // only after that, with the memory still unchanged.
        QTRY_VERIFY_WITH_TIMEOUT(watched->readings.load() >= seen + 2, 30000);
        QCoreApplication::processEvents();
        QVERIFY(sorvan::app::SnackBar::current(&window) == nullptr);

        // The reading goes from 1'000'000 to 1'000'000 + 2 MiB, more than 1 << 20 above where it
        // stood.
        watched->memory += std::int64_t{2} << 20;
        QTRY_VERIFY_WITH_TIMEOUT(sorvan::app::SnackBar::current(&window) != nullptr, 30000);
        const QString said = sorvan::app::SnackBar::current(&window)->text();
        QCOMPARE(said, sorvan::shownText(plot::libraryRunawayMessage(path)));
        QVERIFY(said.contains(QStringLiteral("restart the program")));
        // Once: dismissed, it does not come back while the memory keeps growing.
        sorvan::app::SnackBar::current(&window)->dismiss();
        // A further 1 GiB of growth after the dismissal. Three more readings have to pass without
        // a new snack bar.
        watched->memory += std::int64_t{1} << 30;
        const int after = watched->readings.load();
        QTRY_VERIFY_WITH_TIMEOUT(watched->readings.load() >= after + 3, 30000);
        QCoreApplication::processEvents();
        QVERIFY(sorvan::app::SnackBar::current(&window) == nullptr);

        // Releasing the callback lets the read finish. runAndWait with an empty task then waits
        // for the thread to reach that task, and after that the library is no longer held.
        stuck->release.set_value();
        thread.runAndWait([] {});
        QVERIFY(!thread.libraryHeld());
        // The usual watch goes back only after the worker is released, so the fake reader is not
        // left installed for later work.
        thread.setMemoryWatch(usual);
    }
};

QTEST_MAIN(LibraryRunawayNoticeTest)
#include "library_runaway_notice_test.moc"
