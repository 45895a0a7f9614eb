// The data explorer on files that crash the HDF5 library as their structure is walked: the
// walk's child process ends instead of the program, the explorer says in words what happened and
// opens nothing, and the next file plots. A check program that is missing is said too, an
// explorer closed while its check runs leaves no child behind, and a file whose explorer closes
// before its check has closed it is closed only after the check, if at all.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "hdf5/h5_file.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/core/data_explorer/structure_check.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/graph_widget/graph_widget.h"
#include "testing/child_processes.h"
#include "testing/explorer_shown.h"
#include "testing/open_descriptors.h"
#include "testing/stand_in_check.h"
#include "testing/wait_bounds.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;

namespace {

int checkChildren()
{
    return static_cast<int>(sorvan::testkit::childrenRunning("sorvan_h5_check").size());
}

// Identifiers the library holds open, counted where the reads run (after what was posted there).
std::int64_t openOnHDF5Thread()
{
    std::int64_t count = 0;
    plot::H5Thread::instance().runAndWait([&] { count = sorvan::h5::openObjectCountAll(); });
    return count;
}

// Every tile's read has ended: the check's child has passed every dataset, and is at its close.
bool tilesRead(const plot::DataExplorer& explorer)
{
    return QTest::qWaitFor(
        [&] {
            return std::all_of(
                explorer.tileData().begin(), explorer.tileData().end(),
                [](const plot::DisplayWidgetData& d) { return d.graphData.isFinished(); });
        },
        sorvan::testkit::kSlowWorkWaitMs);
}

bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, sorvan::testkit::kSlowWorkWaitMs);
}

struct Shown
{
    QWidget window;
    std::unique_ptr<plot::DataExplorer> explorer;

    explicit Shown(const QString& path)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(1300, 1000);
        explorer = std::make_unique<plot::DataExplorer>(path, &window);
        explorer->setGeometry(QRect(0, 0, 1300, 1000));
        window.show();
    }

    bool ready()
    {
        return QTest::qWaitFor([&] { return explorer->isReady(); },
                               sorvan::testkit::kSlowWorkWaitMs);
    }
};

}  // namespace

class ExplorerDamagedFileTest : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QString _sound;

    // The next file opens and plots as usual.
    void soundFilePlots()
    {
        Shown next(_sound);
        QVERIFY2(next.ready(), "the sound file was not listed");
        QCOMPARE(next.explorer->setupError(), QString());
        QVERIFY2(QTest::qWaitFor([&] { return sorvan::testkit::explorerShown(*next.explorer); },
                                 sorvan::testkit::kSlowWorkWaitMs),
                 "the sound file's tiles did not show");
        plot::GraphWidget* first = next.explorer->tiles().at(0)->graphWidget();
        QCOMPARE(first->errorText(), QString());
        QVERIFY(first->graph() != nullptr);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        _sound = _dir.filePath(QStringLiteral("demo.h5"));
        plot::H5Thread::instance().runAndWait([&] {
            sorvan::h5w::writeDemo(_sound.toStdString());
            for (const char* name : {"text_heap", "virtual_heap", "grown_table", "attribute_space",
                                     "attribute_space_latest", "attribute_type", "units_past_heap",
                                     "long_name_past_heap", "text_list_past_heap"}) {
                sorvan::h5w::writeCrashFixture(
                    name, _dir.filePath(QString::fromLatin1(name) + ".h5").toStdString());
            }
            sorvan::h5w::writeReportLineNames(
                _dir.filePath(QStringLiteral("report_lines.h5")).toStdString());
            sorvan::h5w::writeReportLineNames(
                _dir.filePath(QStringLiteral("report_lines_damaged.h5")).toStdString(), true);
        });
    }

    void cleanup()
    {
        plot::StructureCheck::setProgram({});
        plot::StructureCheck::setDefaultLimits({});
        qunsetenv("SORVAN_H5_CHECK_TEST");
    }

    void aFileThatCrashesTheLibraryIsSaidAndNotOpened_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("dataset");
        // Whether the child met the damage past the listing, so that the program may list the
        // file (a failure told before the program has listed it leaves it unlisted).
        QTest::addColumn<bool>("listed");
        // A text attribute whose heap object runs past its collection (H5HG_read in H5Aread).
        QTest::newRow("text heap") << "text_heap"
                                   << "/data" << true;
        // An attribute table counted larger than the attributes it holds (H5A__dense_build_table
        // in H5Aiterate2).
        QTest::newRow("grown table") << "grown_table"
                                     << "/data" << true;
        // The text heap's damage behind datasets whose names claim more datasets passed, a
        // failure and the end of the walk: the program reads no more than the child passed.
        QTest::newRow("names of report lines") << "report_lines_damaged"
                                               << "/data" << true;
        // An attribute whose dataspace runs past its object header, so that its value is read
        // from past the end of the header's buffer (H5Aexists, as the listing looks at /x): only
        // a heap without room above its top faults, as the HDF5 thread's does, and the child's.
        QTest::newRow("attribute past its header") << "attribute_space"
                                                   << "/x" << false;
        QTest::newRow("attribute past its header, latest format") << "attribute_space_latest"
                                                                  << "/data" << false;
        // Its datatype past the header: the child's heap, which gives freed blocks back to its
        // top at once as it is started, faults on it.
        QTest::newRow("attribute type past its header") << "attribute_type"
                                                        << "/holder" << false;
    }

    void aFileThatCrashesTheLibraryIsSaidAndNotOpened()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, dataset);
        QFETCH(bool, listed);
        const QString path = _dir.filePath(fixture + ".h5");
        {
            Shown damaged(path);
            QSignalSpy failed(damaged.explorer.get(), &plot::DataExplorer::setupFailed);
            QVERIFY2(damaged.ready(), "the damaged file was not listed");
            QVERIFY2(failed.count() == 1 || failed.wait(sorvan::testkit::kSlowWorkWaitMs),
                     "the check's failure was not said");
            const QString words =
                "the HDF5 library failed while reading the structure of this file (signal "
                "SIGSEGV while reading the dataset " +
                dataset + "), so the file is damaged and was not read further.";
            QCOMPARE(damaged.explorer->setupErrorToolTip(),
                     "The file " + path + " could not be read: " + words);
            QCOMPARE(failed.count(), 1);
            // The dataset the library failed at was not read by the program, nor any after it.
            bool seen = false;
            for (const plot::DisplayWidgetData& d : damaged.explorer->tileData()) {
                seen = seen || QString::fromStdString(d.datasetPath) == dataset;
                if (!seen) {
                    continue;
                }
                QFuture<plot::GraphData> graph = d.graphData;
                QString failure;
                try {
                    graph.waitForFinished();
                } catch (...) {
                    failure = plot::failureToolTip(std::current_exception());
                }
                QCOMPARE(failure, words);
            }
            const bool listedHere = !damaged.explorer->tileData().empty();
            QVERIFY(listed || !listedHere);
            QCOMPARE(seen, listedHere);
        }
        soundFilePlots();
    }

    void aFileWhoseCloseCrashesIsNeverClosed_data()
    {
        QTest::addColumn<QString>("fixture");
        // A text whose global heap object runs past the end of its collection (the units and the
        // long_name of /data, a DIMENSION_LIST of text): read as it is, it makes the library
        // free the collection twice as it closes the file (H5C_dest, from H5Fclose).
        QTest::newRow("units past the heap") << "units_past_heap";
        QTest::newRow("long name past the heap") << "long_name_past_heap";
        QTest::newRow("text list past the heap") << "text_list_past_heap";
    }

    // The check's child closes the file as the program does and crashes there: the explorer
    // says so, and the program, which had opened the file behind the child, never closes it, as
    // the tab closes nor as the program ends. Opened again, by its name or another, it is
    // refused at once in the same words, opening nothing more; the next file plots.
    void aFileWhoseCloseCrashesIsNeverClosed()
    {
        QFETCH(QString, fixture);
        const QString path = _dir.filePath(fixture + ".h5");
        const QString otherName = _dir.filePath(fixture + "_other_name.h5");
        QFile::remove(otherName);
        QVERIFY(::link(QFile::encodeName(path).constData(),
                       QFile::encodeName(otherName).constData()) == 0);
        // A double free aborts, a free of what is no block faults.
        static const QRegularExpression signal(QStringLiteral("signal SIG(ABRT|SEGV) "));
        const QString words =
            "the HDF5 library failed while reading the structure of this file (signal # while "
            "closing the file), so the file is damaged and was not read further.";
        const std::int64_t before = openOnHDF5Thread();
        // The child closes the file only once the program has opened it too.
        const QString closeNow = _dir.filePath(fixture + "_close_now");
        qputenv("SORVAN_H5_CHECK_TEST", ("hold_close:" + closeNow).toUtf8());
        {
            Shown damaged(path);
            QSignalSpy failed(damaged.explorer.get(), &plot::DataExplorer::setupFailed);
            QVERIFY2(damaged.ready(), "the damaged file was not listed");
            QVERIFY(sorvan::testkit::fileOpenHere(path.toStdString()));
            QVERIFY(QFile(closeNow).open(QIODevice::WriteOnly));
            QVERIFY2(failed.count() == 1 || failed.wait(sorvan::testkit::kSlowWorkWaitMs),
                     "the check's failure was not said");
            QCOMPARE(damaged.explorer->setupErrorToolTip().replace(signal, "signal # "),
                     "The file " + path + " could not be read: " + words);
        }
        // The tab closed, the file is let go of on the HDF5 thread, where its close would crash:
        // the file and its root group stay open.
        const std::int64_t kept = openOnHDF5Thread();
        QCOMPARE(kept - before, 2);
        qunsetenv("SORVAN_H5_CHECK_TEST");
        for (const QString& again : {path, otherName}) {
            Shown reopened(again);
            QVERIFY2(reopened.ready(), "the file opened again was not said");
            QCOMPARE(reopened.explorer->setupErrorToolTip().replace(signal, "signal # "),
                     "The file " + again + " could not be read: " + words +
                         " This was found when it was opened before: what the library holds of "
                         "it stays open until the program ends, so it cannot be opened again "
                         "until then.");
            QCOMPARE(checkChildren(), 0);
            // Nor does the reader open it, by any way in.
            QString refused;
            plot::H5Thread::instance().runAndWait([&] {
                try {
                    sorvan::h5::H5File::open(again.toStdString());
                } catch (const sorvan::SentenceError& e) {
                    refused = QString::fromStdString(e.sentence().whole());
                }
            });
            QVERIFY2(refused.startsWith("the file " + again + " is not opened: the HDF5 library"),
                     qPrintable(refused));
        }
        QCOMPARE(openOnHDF5Thread(), kept);
        soundFilePlots();
        QCOMPARE(openOnHDF5Thread(), kept);
    }

    // The check's child crashes while the program, behind it, lists the file (a stand-in child
    // that crashes once the program has the file open, in its listing's wait for the child's
    // next entry): the listing stops there, and the file and the root group it had opened stay
    // open, as the program's state of the file may hold what crashed the child.
    void aCrashWhileTheProgramListsKeepsTheFileOpen()
    {
        const QString path = _dir.filePath(QStringLiteral("crash_while_listing.h5"));
        plot::H5Thread::instance().runAndWait([&] { sorvan::h5w::writeDemo(path.toStdString()); });
        const QString go = _dir.filePath(QStringLiteral("crash_now"));
        auto check = std::make_unique<sorvan::testkit::StandInCheck>(
            _dir.filePath(QStringLiteral("crash_check")).toStdString(),
            "echo opening\necho entry /current_map\nwhile [ ! -e '" + go.toStdString() +
                "' ]; do sleep 0.01; done\nkill -SEGV $$");
        const std::int64_t before = openOnHDF5Thread();
        {
            Shown listing(path);
            QSignalSpy failed(listing.explorer.get(), &plot::DataExplorer::setupFailed);
            QVERIFY2(
                QTest::qWaitFor([&] { return sorvan::testkit::fileOpenHere(path.toStdString()); },
                                sorvan::testkit::kSlowWorkWaitMs),
                "the program did not open the file");
            QVERIFY(QFile(go).open(QIODevice::WriteOnly));
            QVERIFY2(listing.ready(), "the check's failure did not arrive");
            QCOMPARE(listing.explorer->setupErrorToolTip(),
                     "The file " + path +
                         " could not be read: the HDF5 library failed while reading the "
                         "structure of this file (signal SIGSEGV while reading the dataset "
                         "/current_map), so the file is damaged and was not read further.");
            QCOMPARE(failed.count(), 1);
        }
        check.reset();
        QCOMPARE(openOnHDF5Thread() - before, 2);
        soundFilePlots();
    }

    void aTabClosedBeforeItsCheckClosesTheFileLeavesTheCloseToIt_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("closes");
        // The close the child is left to crashes it (a text past its heap collection): the file
        // stays open with its root group for good.
        QTest::newRow("close crashes") << "units_past_heap" << false;
        QTest::newRow("sound") << "demo" << true;
    }

    // The tab of a file is closed once the program has opened and read it behind the check's
    // child, while the child holds before its close of the file: the program neither closes the
    // file nor kills the child, and the next file plots meanwhile. Once the child goes on, a
    // sound file is closed (its descriptor goes); a file whose close crashes ends the child, not
    // the program, and stays open with its root group, refused in the check's words when opened
    // again.
    void aTabClosedBeforeItsCheckClosesTheFileLeavesTheCloseToIt()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, closes);
        // A file of its own, as a file kept open stays so for the rest of the run.
        const QString path = _dir.filePath(fixture + "_closed_early.h5");
        plot::H5Thread::instance().runAndWait([&] {
            if (closes) {
                sorvan::h5w::writeDemo(path.toStdString());
            } else {
                sorvan::h5w::writeCrashFixture(fixture.toStdString(), path.toStdString());
            }
        });
        const QString closeNow = _dir.filePath(fixture + "_closed_early_go");
        const std::int64_t before = openOnHDF5Thread();
        qputenv("SORVAN_H5_CHECK_TEST", ("hold_close:" + closeNow).toUtf8());
        {
            Shown shown(path);
            QVERIFY2(shown.ready(), "the file was not listed");
            QCOMPARE(shown.explorer->setupError(), QString());
            QVERIFY2(tilesRead(*shown.explorer), "the tiles were not read");
            QCOMPARE(checkChildren(), 1);
        }
        qunsetenv("SORVAN_H5_CHECK_TEST");
        // The tab closed: the child is left to its close, and the file open for it.
        QCOMPARE(checkChildren(), 1);
        QVERIFY(sorvan::testkit::fileOpenHere(path.toStdString()));
        QCOMPARE(openOnHDF5Thread() - before, 2);
        soundFilePlots();
        QVERIFY2(waitFor([] { return checkChildren() <= 1; }), "the next file's check did not end");
        QCOMPARE(checkChildren(), 1);
        QVERIFY(QFile(closeNow).open(QIODevice::WriteOnly));
        QVERIFY2(waitFor([] { return checkChildren() == 0; }), "the check's child did not end");
        if (closes) {
            QVERIFY2(waitFor([&] { return !sorvan::testkit::fileOpenHere(path.toStdString()); }),
                     "the file was not closed after its check");
            QVERIFY(waitFor([&] { return openOnHDF5Thread() == before; }));
            QVERIFY(!sorvan::h5::keptOpenRefusal(path.toStdString()));
        } else {
            std::optional<sorvan::Sentence> refusal;
            QVERIFY2(waitFor([&] {
                         refusal = sorvan::h5::keptOpenRefusal(path.toStdString());
                         return refusal.has_value();
                     }),
                     "the file was not kept open after its check crashed");
            const QString words = QString::fromStdString(refusal->whole());
            QVERIFY2(
                words.contains(QStringLiteral("while closing the file), so the file is damaged")),
                qPrintable(words));
            // The next file's own are closed by then; these stay.
            QVERIFY(waitFor([&] { return openOnHDF5Thread() - before == 2; }));
            QVERIFY(sorvan::testkit::fileOpenHere(path.toStdString()));
        }
        soundFilePlots();
    }

    // The same file opened again while the check of its closed tab holds before its close: the
    // library shares its state of the file between the two opens, and the second tab plots. The
    // first tab's file goes once its check is through, without the second's, which goes with its
    // own tab.
    void theSameFileOpenedAgainWhileItsCheckEndsPlots()
    {
        const QString path = _dir.filePath(QStringLiteral("opened_again.h5"));
        plot::H5Thread::instance().runAndWait([&] { sorvan::h5w::writeDemo(path.toStdString()); });
        const QString closeNow = _dir.filePath(QStringLiteral("opened_again_go"));
        const std::int64_t before = openOnHDF5Thread();
        qputenv("SORVAN_H5_CHECK_TEST", ("hold_close:" + closeNow).toUtf8());
        {
            Shown first(path);
            QVERIFY2(first.ready(), "the file was not listed");
            QVERIFY2(tilesRead(*first.explorer), "the tiles were not read");
        }
        qunsetenv("SORVAN_H5_CHECK_TEST");
        {
            Shown again(path);
            QVERIFY2(again.ready(), "the file opened again was not listed");
            QCOMPARE(again.explorer->setupError(), QString());
            QVERIFY2(waitFor([&] { return sorvan::testkit::explorerShown(*again.explorer); }),
                     "the tiles of the file opened again did not show");
            for (const plot::DisplayWidget* tile : again.explorer->tiles()) {
                QCOMPARE(tile->graphWidget()->errorText(), QString());
                QVERIFY(tile->graphWidget()->graph() != nullptr);
            }
            // The premise: the first tab's check still holds.
            QVERIFY2(waitFor([] { return checkChildren() <= 1; }), "the second check did not end");
            QCOMPARE(checkChildren(), 1);
            QCOMPARE(openOnHDF5Thread() - before, 4);
            QVERIFY(QFile(closeNow).open(QIODevice::WriteOnly));
            QVERIFY2(waitFor([] { return checkChildren() == 0; }), "the check's child did not end");
            QVERIFY2(waitFor([&] { return openOnHDF5Thread() - before == 2; }),
                     "the first tab's file was not let go after its check");
            QVERIFY(sorvan::testkit::fileOpenHere(path.toStdString()));
        }
        QVERIFY2(waitFor([&] { return !sorvan::testkit::fileOpenHere(path.toStdString()); }),
                 "the file was not closed with its second tab");
        QCOMPARE(openOnHDF5Thread(), before);
    }

    // Datasets whose names hold report lines of the check (more datasets passed, the end of the
    // walk, a step of 10^14 mappings, a failure, a virtual one whose open is announced by its
    // name): the sound file plots each tile under its own name.
    void namesThatHoldReportLinesPlot()
    {
        const QString path = _dir.filePath(QStringLiteral("report_lines.h5"));
        {
            Shown shown(path);
            QVERIFY2(shown.ready(), "the file was not listed");
            std::vector<std::string> names;
            for (const plot::DisplayWidgetData& d : shown.explorer->tileData()) {
                names.push_back(d.datasetName);
                QFuture<plot::GraphData> graph = d.graphData;
                QString failure;
                try {
                    graph.waitForFinished();
                } catch (...) {
                    failure = plot::failureToolTip(std::current_exception());
                }
                QCOMPARE(failure, QString());
                QCOMPARE(graph.resultCount(), 1);
            }
            QCOMPARE(names, sorvan::h5w::reportLineNames());
            QVERIFY2(
                QTest::qWaitFor([&] { return sorvan::testkit::explorerShown(*shown.explorer); },
                                sorvan::testkit::kSlowWorkWaitMs),
                "the tiles did not show");
            QCOMPARE(shown.explorer->setupError(), QString());
        }
        soundFilePlots();
    }

    // A virtual dataset whose mapping list runs past its heap collection (H5HG_read in
    // H5Dopen2) is refused by the program's own reader of the layout before the library opens
    // it: the file is listed, that tile says why, and the library is never let near the list.
    void aVirtualListPastItsHeapIsSaidOnItsTile()
    {
        const QString path = _dir.filePath(QStringLiteral("virtual_heap.h5"));
        {
            Shown damaged(path);
            QVERIFY2(damaged.ready(), "the file was not listed");
            QCOMPARE(damaged.explorer->setupError(), QString());
            bool seen = false;
            for (const plot::DisplayWidgetData& d : damaged.explorer->tileData()) {
                if (d.datasetPath != "/v") {
                    continue;
                }
                seen = true;
                QFuture<plot::GraphData> graph = d.graphData;
                QString failure;
                try {
                    graph.waitForFinished();
                } catch (...) {
                    failure = plot::failureToolTip(std::current_exception());
                }
                QVERIFY2(failure.contains(
                             QStringLiteral("is a virtual dataset whose layout could not be read")),
                         qPrintable(failure));
            }
            QVERIFY2(seen, "the virtual dataset got no tile");
        }
        QCOMPARE(checkChildren(), 0);
        soundFilePlots();
    }

    // A file on which the library loops for good (a root group's heap whose free list leads
    // back to itself) keeps the child, not the program's HDF5 thread: the child is killed after
    // its step limit, and the library stays free for the next file.
    void aFileOnWhichTheLibraryLoopsIsGivenUpInTheChild()
    {
        const QString path = _dir.filePath(QStringLiteral("heap_cycle.h5"));
        plot::H5Thread::instance().runAndWait(
            [&] { sorvan::h5w::writeHeapCycle(path.toStdString()); });
        plot::StructureCheck::Limits limits;
        limits.stepLimit = std::chrono::milliseconds(1000);
        plot::StructureCheck::setDefaultLimits(limits);
        {
            Shown looping(path);
            QVERIFY2(looping.ready(), "the looping file's check did not end");
            // How long it ran and how long the step went without getting on, by the tenth.
            QString words = looping.explorer->setupErrorToolTip();
            static const QRegularExpression time(QStringLiteral(R"((\d+(?:\.\d+)?) s\b)"));
            QList<double> seconds;
            for (const QRegularExpressionMatch& m : time.globalMatch(words)) {
                seconds.append(m.captured(1).toDouble());
            }
            words.replace(time, QStringLiteral("# s"));
            QCOMPARE(words, "The file " + path +
                                " could not be read: the check of the structure of this file was "
                                "given up after # s: the HDF5 library had spent # s in one step "
                                "while opening the file and listing its root group without "
                                "getting on, so the file was not read further.");
            QCOMPARE(seconds.size(), 2);
            QVERIFY2(seconds[0] >= 1.0 && seconds[1] >= 1.0, qPrintable(words));
        }
        QCOMPARE(checkChildren(), 0);
        QVERIFY(!plot::H5Thread::instance().libraryHeld());
        plot::StructureCheck::setDefaultLimits({});
        soundFilePlots();
    }

    // A long step the child announces (the open of a virtual dataset of 100,000 mappings, which
    // has 40 s more) outlasts a small step limit: the file opens and plots, and no word of the
    // check is shown.
    void anAnnouncedLongStepInTheCheckIsNotGivenUp()
    {
        qputenv("SORVAN_H5_CHECK_TEST", "announce:100000,sleep:3000");
        plot::StructureCheck::Limits limits;
        limits.stepLimit = std::chrono::milliseconds(2000);
        plot::StructureCheck::setDefaultLimits(limits);
        QElapsedTimer timer;
        timer.start();
        soundFilePlots();
        // The premise: the step took longer than the limit.
        QVERIFY2(timer.elapsed() >= 3000, "the check's child did not take its long step");
        QCOMPARE(checkChildren(), 0);
    }

    void aMissingCheckProgramIsSaid()
    {
        const QString missing = _dir.filePath(QStringLiteral("no_check"));
        plot::StructureCheck::setProgram(missing.toStdString());
        {
            Shown shown(_sound);
            QVERIFY2(shown.ready(), "the check's failure did not arrive");
            QCOMPARE(shown.explorer->setupErrorToolTip(),
                     "The file " + _sound + " could not be read: the file check program " +
                         missing + " could not be started: " +
                         // The system's own words, in the user's language.
                         QString::fromLocal8Bit(std::strerror(ENOENT)) + ".");
        }
        plot::StructureCheck::setProgram({});
        soundFilePlots();
    }

    // The check program's test mode stops its walk for good; closing the explorer (the tab)
    // kills and reaps it.
    void closingTheExplorerDuringItsCheckLeavesNoChild()
    {
        qputenv("SORVAN_H5_CHECK_TEST", "hang");
        auto shown = std::make_unique<Shown>(_sound);
        QVERIFY2(
            QTest::qWaitFor([] { return checkChildren() == 1; }, sorvan::testkit::kSlowWorkWaitMs),
            "the check program's child did not start");
        QVERIFY(!shown->explorer->isReady());
        shown.reset();
        QCOMPARE(checkChildren(), 0);
        qunsetenv("SORVAN_H5_CHECK_TEST");
        soundFilePlots();
    }
};

QTEST_MAIN(ExplorerDamagedFileTest)
#include "explorer_damaged_file_test.moc"
