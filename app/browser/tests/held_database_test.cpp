// The browser page while another program holds the local database, as the companion tool's long
// transaction does (BEGIN EXCLUSIVE on a connection of its own), driven as a user would against
// the stand-in service: a download whose end meets an 8 s hold says on its tile why it waits and
// opens once its row says available; a mark the database refuses for another reason, before or
// after a hold, is said on the tile; a favourite of a dataset without a local row is set on the
// service while the database is held.
#include "app/browser/browser_combo/browser_app.h"
#include "app/browser/browser_combo/multi_tab.h"
#include "app/browser/browser_combo/panel_resizer.h"
#include "app/browser/browser_combo/plots_panel.h"
#include "app/browser/tests/browser_seed.h"
#include "app/browser/tests/page_driver.h"
#include "app/core/browser_combo/dataset_tile_texts.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/measurement_list_loader.h"
#include "app/core/models/dataset_utils.h"
#include "app/core/models/download_progress.h"
#include "app/core/theme_notifier.h"
#include "local_db/utility/folders.h"
#include "testing/database_hold.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <memory>

using namespace sorvan;
using namespace sorvan::app;
using namespace sorvan::app::testing;

class HeldDatabaseTest : public QObject
{
    Q_OBJECT

    testkit::AppTestEnv _env;
    ThemeNotifier _theme{false};
    std::unique_ptr<QWidget> _window;
    BrowserApp* _page = nullptr;

    MeasurementList& list() { return *_page->measurementList(); }
    static std::string databasePath() { return db::getSqlDir() + "brannoc_db.sql"; }
    static std::string dataFilePath(int n)
    {
        return DatasetUtils::makeFilePath(kBrowserScope, datasetUuid(n), dataFileUuid(n), 1,
                                          "sweep.h5");
    }
    QString snackText() { return testing::snackText(_page); }
    bool plotted(const std::string& uuid) { return showsPlots(plotsPanelOf(*_page, uuid)); }
    static QString waitingWords()
    {
        return QStringLiteral(
            "On disk. Waiting for the local database: another program is using it.");
    }
    // The words under the tile's texts, as it is painted.
    QString tileNote(const std::string& uuid)
    {
        const auto view = list().tileView(list().model().rowOf(uuid));
        return view ? app::tileNote(view->state) : QString();
    }
    // The room the list gives the tile: from its top to the next row's.
    int tileRoom(const std::string& uuid)
    {
        const int row = list().model().rowOf(uuid);
        const QListView& view = *list().listView();
        return view.visualRect(list().model().index(row + 1)).top() -
               view.visualRect(list().model().index(row)).top();
    }
    void clickHeart(const std::string& uuid)
    {
        QTRY_VERIFY_WITH_TIMEOUT(revealTile(*_page, uuid), 10000);
        list().listView()->scrollTo(list().model().index(list().model().rowOf(uuid)));
        QTRY_VERIFY(list().partRect(uuid, TilePart::favourite).isValid());
        QTest::mouseClick(list().listView()->viewport(), Qt::LeftButton, {},
                          list().partRect(uuid, TilePart::favourite).center());
    }

private slots:
    void initTestCase()
    {
        _env.init(QStringLiteral("helddatabase"), writeBrowserSeed);
        _env.startService();
        ApiClient::instance().setNavigator([](const QString&) {});
        QVERIFY(loginBrowserUser());
    }
    void cleanupTestCase() { _env.stopService(); }
    void init()
    {
        _window = std::make_unique<QWidget>();
        _page = placeBrowserPage(*_window, _theme);
        _window->resize(1400, 900);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(list().loader().loadedOnce() && !list().loader().isFetching(),
                                 10000);
    }
    void cleanup()
    {
        _env.service->resetSwitches();
        _window.reset();
        _page = nullptr;
    }

    // The tile says why it waits once the busy wait has run out, until the row is written.
    void aDownloadEndingInAHoldOpensOnceItsRowSaysAvailable()
    {
        const std::string uuid = datasetUuid(1);
        std::unique_ptr<testkit::DatabaseHold> hold;
        QElapsedTimer held;
        qint64 wordsAt = -1;  // since the hold began
        QObject slotScope;    // what reaches this function's locals goes with it
        // From the transfer's first bytes: the synchronisation has stored the rows by then.
        connect(&DownloadProgress::instance(), &DownloadProgress::progressed, &slotScope,
                [&](const QString& file, qint64, qint64 received, qint64) {
                    if (!hold && file.toStdString() == dataFileUuid(1) && received > 0) {
                        hold = std::make_unique<testkit::DatabaseHold>(databasePath());
                        held.start();
                    }
                });
        connect(&list().tiles(), &DatasetTileController::stateChanged, &slotScope,
                [&](const QString& changed) {
                    if (wordsAt < 0 && changed.toStdString() == uuid && !tileNote(uuid).isEmpty()) {
                        wordsAt = held.elapsed();
                    }
                });
        // Without the poll's relayouts, which would give the tile its room in time anyway.
        list().loader().setPollInterval(0);
        QTRY_VERIFY_WITH_TIMEOUT(revealTile(*_page, uuid), 10000);
        const int plainRoom = tileRoom(uuid);
        clickTile(*_page, uuid);
        QTRY_VERIFY_WITH_TIMEOUT(hold != nullptr, 10000);
        // What the hold's end finds: the file in place, its row not marked, no tab yet, and the
        // tile saying why.
        bool inPlace = false;
        std::optional<std::string> status;
        int tabs = -1;
        bool running = false;
        QString note;
        int roomAtEnd = -1;
        int roomNeeded = -1;
        QElapsedTimer sinceEnd;
        QTimer::singleShot(std::max<qint64>(0, 8000 - held.elapsed()), &slotScope, [&] {
            inPlace = std::filesystem::exists(dataFilePath(1));
            status = hold->fileStatus(dataFileUuid(1), 1);
            tabs = _page->tabs()->tabCount();
            running = list().tiles().isRunning(uuid);
            note = tileNote(uuid);
            roomAtEnd = tileRoom(uuid);
            roomNeeded = MeasurementListTile::tileHeight(
                list().hasAttributeLine(list().model().rowOf(uuid)), waitingWords(),
                list().listView()->viewport()->width());
            hold->end();
            sinceEnd.start();
        });
        // The words at the narrowest list panel: three lines there, two at first.
        QTRY_VERIFY_WITH_TIMEOUT(wordsAt >= 0, 20000);
        const int roomAtFirst = tileRoom(uuid);
        dragHorizontally(_page->resizer(), -500);
        QCOMPARE(_page->shownListPanelWidth(), 220);
        // The hold's 8 s, then one write.
        QTRY_VERIFY_WITH_TIMEOUT(
            sinceEnd.isValid() && hold->fileStatus(dataFileUuid(1), 1) == "available", 30000);
        qInfo("The row was marked available %lld ms after the hold ended.", sinceEnd.elapsed());
        QVERIFY(inPlace);
        QCOMPARE(status, std::optional<std::string>("unavailable"));
        QCOMPARE(tabs, 0);
        QVERIFY(running);

        // Not before the mark's busy wait of 5 s ran out; the list made room for the words.
        QCOMPARE(note, waitingWords());
        QVERIFY2(wordsAt >= 5000, qPrintable(QString::number(wordsAt)));
        QCOMPARE(roomAtEnd, roomNeeded);
        QVERIFY2(
            roomAtFirst > plainRoom && roomAtEnd > roomAtFirst,
            qPrintable(QStringLiteral("%1 %2 %3").arg(plainRoom).arg(roomAtFirst).arg(roomAtEnd)));

        QTRY_COMPARE_WITH_TIMEOUT(_page->tabs()->tabCount(), 1, 10000);
        QCOMPARE(tileNote(uuid), QString());
        QTRY_VERIFY_WITH_TIMEOUT(plotted(uuid), 10000);
        QVERIFY(list().tiles().state(uuid).failure.isEmpty());
        QTRY_COMPARE(tileRoom(uuid), plainRoom);
    }

    // A mark that waits out a hold and is then refused for another reason (a trigger of the
    // other program): the failure takes the place of the waiting words.
    void aHeldMarkRefusedAfterTheHoldSaysTheFailureInstead()
    {
        const std::string uuid = datasetUuid(7);
        db::SqliteConnection tool(databasePath());
        tool.execute("PRAGMA busy_timeout = 30000");
        tool.execute(
            "CREATE TRIGGER keep_unavailable BEFORE UPDATE OF status ON files BEGIN "
            "SELECT RAISE(ABORT, 'the tool keeps this file'); END");
        std::unique_ptr<testkit::DatabaseHold> hold;
        QObject slotScope;
        connect(&DownloadProgress::instance(), &DownloadProgress::progressed, &slotScope,
                [&](const QString& file, qint64, qint64 received, qint64) {
                    if (!hold && file.toStdString() == dataFileUuid(7) && received > 0) {
                        hold = std::make_unique<testkit::DatabaseHold>(databasePath());
                    }
                });
        clickTile(*_page, uuid);
        QTRY_VERIFY_WITH_TIMEOUT(hold != nullptr, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(tileNote(uuid), waitingWords(), 20000);
        QVERIFY(hold->holding());
        QVERIFY(list().tiles().isRunning(uuid));
        hold->end();

        QTRY_VERIFY_WITH_TIMEOUT(!list().tiles().isRunning(uuid), 10000);
        const QString said = QStringLiteral(
            "sweep.h5 is on disk, but the local database could not mark it "
            "available: the tool keeps this file");
        QCOMPARE(list().tiles().state(uuid).failure, said);
        QCOMPARE(tileNote(uuid), QString());
        QTRY_COMPARE_WITH_TIMEOUT(snackText(),
                                  QStringLiteral("Could not open refused once: ") + said, 10000);
        QCOMPARE(_page->tabs()->tabCount(), 0);
        tool.execute("DROP TRIGGER keep_unavailable");
    }

    // A refusal that waiting does not mend (here a trigger of the other program): said on the
    // tile and by the failed opening; once the database takes it, the next click opens.
    void aMarkTheDatabaseRefusesIsSaidOnTheTile()
    {
        const std::string uuid = datasetUuid(6);
        db::SqliteConnection tool(databasePath());
        tool.execute("PRAGMA busy_timeout = 30000");
        tool.execute(
            "CREATE TRIGGER keep_unavailable BEFORE UPDATE OF status ON files BEGIN "
            "SELECT RAISE(ABORT, 'the tool keeps this file'); END");
        // A refusal that is not a hold: no waiting words, at any state the run went through.
        int changes = 0;
        bool worded = false;
        QObject slotScope;
        connect(&list().tiles(), &DatasetTileController::stateChanged, &slotScope,
                [&](const QString& changed) {
                    if (changed.toStdString() == uuid) {
                        ++changes;
                        worded = worded || !tileNote(uuid).isEmpty();
                    }
                });
        clickTile(*_page, uuid);
        QTRY_VERIFY_WITH_TIMEOUT(!snackText().isEmpty(), 20000);
        const QString said = QStringLiteral(
            "sweep.h5 is on disk, but the local database could not mark it "
            "available: the tool keeps this file");
        QCOMPARE(snackText(), QStringLiteral("Could not open broken once: ") + said);
        QTRY_VERIFY(!list().tiles().isRunning(uuid));
        QCOMPARE(list().tiles().state(uuid).failure, said);
        QVERIFY(changes >= 2);  // the run's start and its end
        QVERIFY(!worded);
        QCOMPARE(_page->tabs()->tabCount(), 0);
        QVERIFY(std::filesystem::exists(dataFilePath(6)));
        testkit::DatabaseHold read(databasePath());
        QCOMPARE(read.fileStatus(dataFileUuid(6), 1), std::optional<std::string>("unavailable"));
        read.end();

        tool.execute("DROP TRIGGER keep_unavailable");
        clickTile(*_page, uuid);
        QTRY_COMPARE_WITH_TIMEOUT(_page->tabs()->tabCount(), 1, 10000);
        QVERIFY(list().tiles().state(uuid).failure.isEmpty());
        QCOMPARE(read.fileStatus(dataFileUuid(6), 1), std::optional<std::string>("available"));
    }

    void aFavouriteWithoutALocalRowIsSetOnTheServiceWhileTheDatabaseIsHeld()
    {
        const std::string uuid = datasetUuid(3);
        QTRY_VERIFY_WITH_TIMEOUT(revealTile(*_page, uuid), 10000);
        QVERIFY(!_page->datasetList().find(uuid)->isLocal());
        testkit::DatabaseHold hold(databasePath());
        QVERIFY(hold.refusesOthers());
        clickHeart(uuid);
        QCOMPARE(_page->datasetList().find(uuid)->ranking(), int64_t(1));  // at once
        // Asked at once: a local write first would wait out the busy wait, fail, and take the
        // mark back.
        QTRY_COMPARE_WITH_TIMEOUT(
            testkit::runBlocking(ApiClient::instance().getDataset(uuid))->ranking(), int64_t(1),
            10000);
        QVERIFY(hold.refusesOthers());
        QCOMPARE(_page->datasetList().find(uuid)->ranking(), int64_t(1));
        QVERIFY(list().tileView(list().model().rowOf(uuid))->favourite);
        QVERIFY2(!snackText().contains(QStringLiteral("favourite")), qPrintable(snackText()));
    }
};

QTEST_MAIN(HeldDatabaseTest)
#include "held_database_test.moc"
