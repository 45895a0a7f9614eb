// Opening datasets from the browser page's list, driven as a user would against the stand-in
// service and a real local database: a remote-only tile downloads its data file and opens a tab
// with its plots, a second click only switches, a failed opening says why and a later click
// works, a dataset without a data file to plot says so, and the 21st tab drops the first.
#include "app/browser/browser_combo/browser_app.h"
#include "app/browser/browser_combo/multi_tab.h"
#include "app/browser/browser_combo/plots_panel.h"
#include "app/browser/tests/browser_seed.h"
#include "app/browser/tests/page_driver.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/measurement_list_loader.h"
#include "app/core/theme_notifier.h"
#include "local_db/utility/folders.h"

#include <QStackedWidget>
#include <QtTest>

#include <memory>

using namespace sorvan;
using namespace sorvan::app;
using namespace sorvan::app::testing;

// Every test gets a fresh 1400 by 900 page whose list has loaded once. The service, the seed and
// the login are shared, and cleanup clears the service's failure switches.
class BrowserOpenTest : public QObject
{
    Q_OBJECT

    testkit::AppTestEnv _env;
    ThemeNotifier _theme{false};
    std::unique_ptr<QWidget> _window;
    BrowserApp* _page = nullptr;

    MeasurementList& list() { return *_page->measurementList(); }
    OpenedDatasetsNotifier& opened() { return _page->openedDatasets(); }
    bool listed(const std::string& uuid) { return _page->datasetList().find(uuid) != nullptr; }
    void click(const std::string& uuid) { clickTile(*_page, uuid); }
    // A tile is idle when its open task is not running, so it shows no progress circle.
    bool tileIdle(const std::string& uuid) { return !list().tiles().isRunning(uuid); }
    std::string currentUuid()
    {
        const auto& c = opened().currentViewDataset();
        // Gives an empty string when no dataset tab is current.
        return c ? c->dataset().uuid() : std::string();
    }
    PlotsPanel* panelOf(const std::string& uuid) { return plotsPanelOf(*_page, uuid); }
    bool plotted(const std::string& uuid) { return showsPlots(panelOf(uuid)); }
    QString snackText() { return testing::snackText(_page); }
    // Requests the service received about the dataset or its files.
    int requestsFor(int n)
    {
        // Counts each logged request whose path or body names dataset n or its data file; a count
        // of zero shows that a switch sent nothing.
        int count = 0;
        for (const auto& r : _env.service->requestLog()) {
            const std::string all = r.path + " " + r.body;
            if (all.find(datasetUuid(n)) != std::string::npos ||
                all.find(dataFileUuid(n)) != std::string::npos) {
                ++count;
            }
        }
        return count;
    }

private slots:
    void initTestCase()
    {
        _env.init(QStringLiteral("browseropen"), writeBrowserSeed);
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
        // Tests start only after the first list load has finished, so tiles can be found.
        QTRY_VERIFY_WITH_TIMEOUT(list().loader().loadedOnce() && !list().loader().isFetching(),
                                 10000);
    }
    void cleanup()
    {
        // Clears the switches a test set before the page is destroyed.
        _env.service->resetSwitches();
        _window.reset();
        _page = nullptr;
    }

    void aRemoteTileOpensItsPlotsAndASecondClickOnlySwitches()
    {
        const std::string one = datasetUuid(1);
        const std::string two = datasetUuid(2);
        QTRY_VERIFY_WITH_TIMEOUT(listed(one), 10000);
        QVERIFY(!_page->datasetList().find(one)->isLocal());
        // The store count for dataset 1's data file before the click; the open must raise it by
        // exactly one.
        const int hits = _env.service->storeHits(dataFileUuid(1), 1);

        click(one);
        QVERIFY(list().tiles().isRunning(one));  // the tile's progress circle
        QTRY_COMPARE_WITH_TIMEOUT(_page->tabs()->tabCount(), 1, 10000);
        QCOMPARE(currentUuid(), one);
        QVERIFY(!_page->tabs()->showsLiveView());
        QCOMPARE(_page->tabs()->body()->currentWidget(), panelOf(one));
        QTRY_VERIFY_WITH_TIMEOUT(plotted(one), 10000);
        QCOMPARE(_env.service->storeHits(dataFileUuid(1), 1), hits + 1);
        // After the download the dataset counts as local.
        QVERIFY(_page->datasetList().find(one)->isLocal());
        const int row = list().model().rowOf(one);
        QVERIFY(list().tileView(row)->opened);

        click(two);
        QTRY_COMPARE_WITH_TIMEOUT(_page->tabs()->tabCount(), 2, 10000);
        QCOMPARE(currentUuid(), two);
        QVERIFY(tileIdle(two));

        // Back to the first: its tab, without asking the service anything.
        _env.service->clearRequestLog();
        PlotsPanel* first = panelOf(one);
        click(one);
        QCOMPARE(currentUuid(), one);
        QCOMPARE(_page->tabs()->tabCount(), 2);
        QCOMPARE(_page->tabs()->body()->currentWidget(), first);
        QVERIFY(tileIdle(one));
        QCOMPARE(requestsFor(1), 0);
        QCOMPARE(_page->tabs()->selectedIndex(), 0);
    }

    void aFailedOpeningSaysWhyAndALaterClickWorks_data()
    {
        QTest::addColumn<int>("dataset");
        QTest::addColumn<bool>("serviceRefuses");
        // Dataset 6 fails by a broken transfer and dataset 7 by a 503 from the store; both
        // switches last until they are reset.
        QTest::newRow("the transfer breaks off") << 6 << false;
        QTest::newRow("the store refuses the file") << 7 << true;
    }
    void aFailedOpeningSaysWhyAndALaterClickWorks()
    {
        QFETCH(int, dataset);
        QFETCH(bool, serviceRefuses);
        const std::string uuid = datasetUuid(dataset);
        QTRY_VERIFY_WITH_TIMEOUT(revealTile(*_page, uuid), 10000);
        const QString name = QString::fromStdString(_page->datasetList().find(uuid)->name());
        if (serviceRefuses) {
            _env.service->failNext(503, standin::Listener::Store, {}, standin::kUntilReset);
        } else {
            _env.service->abortNextTransfer(standin::kUntilReset);
        }
        click(uuid);
        QTRY_VERIFY_WITH_TIMEOUT(!snackText().isEmpty(), 10000);
        // The switches are reset before the second click so that it can succeed.
        _env.service->resetSwitches();
        QVERIFY2(
            snackText().startsWith(QStringLiteral("Could not open ") + name + QStringLiteral(": ")),
            qPrintable(snackText()));
        QVERIFY(tileIdle(uuid));
        QCOMPARE(_page->tabs()->tabCount(), 0);
        QVERIFY(_page->tabs()->showsLiveView());
        // The tile keeps the failure text until a later open succeeds, which the last check
        // confirms.
        QVERIFY(!list().tiles().state(uuid).failure.isEmpty());

        click(uuid);
        QTRY_COMPARE_WITH_TIMEOUT(_page->tabs()->tabCount(), 1, 10000);
        QCOMPARE(currentUuid(), uuid);
        QTRY_VERIFY_WITH_TIMEOUT(plotted(uuid), 10000);
        QVERIFY(list().tiles().state(uuid).failure.isEmpty());
    }

    // Said in words, as an answer rather than a fault: nothing goes to the log of uncaught
    // errors, and nothing is left on disk.
    void aDataFileTheDiskCannotTakeSaysWhy()
    {
        const std::string uuid = datasetUuid(8);
        QTRY_VERIFY_WITH_TIMEOUT(revealTile(*_page, uuid), 10000);
        // Shared, so the list filled by the handler can still be read after the handler is
        // removed.
        auto uncaught = std::make_shared<QStringList>();
        setUncaughtErrorHandler(
            [uncaught](std::exception_ptr e) { *uncaught << describeException(e); });
        const int hits = _env.service->storeHits(dataFileUuid(8), 1);
        click(uuid);
        QTRY_VERIFY_WITH_TIMEOUT(!snackText().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tileIdle(uuid), 10000);
        // Removed before the checks so that later errors are not gathered into this list.
        setUncaughtErrorHandler(nullptr);
        const QString shown = snackText();
        // The message shows the start of the long name, an ellipsis and its end, followed by the
        // byte counts.
        QVERIFY2(shown.startsWith(QStringLiteral("Could not open long file name: The data file "
                                                 "wwww")) &&
                     shown.contains(QChar(0x2026)) &&
                     shown.endsWith(QStringLiteral(".h5 cannot be stored: its name is too long "
                                                   "for the disk (423 bytes, at most 255)")),
                 qPrintable(shown));
        QCOMPARE(*uncaught, QStringList());
        // The tile's failure is the message after the first ": ", without the "Could not open"
        // part and the dataset name.
        QCOMPARE(list().tiles().state(uuid).failure,
                 shown.mid(shown.indexOf(QLatin1String(": ")) + 2));
        QCOMPARE(_page->tabs()->tabCount(), 0);
        // The store count is unchanged, so the file was never fetched.
        QCOMPARE(_env.service->storeHits(dataFileUuid(8), 1), hits);
        // No folder for the dataset was created under its scope in the data directory.
        QVERIFY(!QFileInfo::exists(QString::fromStdString(db::getDataDir()) +
                                   QString::fromLatin1(kBrowserScope) + QLatin1Char('/') +
                                   QString::fromStdString(uuid)));
    }

    void withoutADataFileToPlotItSaysSo_data()
    {
        QTest::addColumn<int>("dataset");
        QTest::addColumn<QString>("message");
        // Dataset 3 has only a JSON file, and dataset 4 announces a data file that cannot be
        // downloaded yet.
        QTest::newRow("only a JSON file")
            << 3 << "Nothing to plot in json only: the dataset has no data file";
        QTest::newRow("an announced data file")
            << 4 << "Nothing to plot in announced: The data file is not available for download yet";
    }
    void withoutADataFileToPlotItSaysSo()
    {
        QFETCH(int, dataset);
        QFETCH(QString, message);
        const std::string uuid = datasetUuid(dataset);
        click(uuid);
        QTRY_COMPARE_WITH_TIMEOUT(snackText(), message, 10000);
        QVERIFY(tileIdle(uuid));
        QCOMPARE(_page->tabs()->tabCount(), 0);
        // Synchronised all the same.
        QVERIFY(_page->datasetList().find(uuid)->isLocal());
    }

    void theTwentyFirstTabDropsTheFirst()
    {
        // Each open waits until its tab is current, so the opens happen one after another.
        for (int i = 1; i <= kRunCount; ++i) {
            click(datasetUuid(100 + i));
            QTRY_COMPARE_WITH_TIMEOUT(currentUuid(), datasetUuid(100 + i), 10000);
        }
        // The count stays at 20 because the first opened, 101, was dropped and 102 now leads.
        QCOMPARE(_page->tabs()->tabCount(), 20);
        QCOMPARE(opened().openedDatasets().front()->dataset().uuid(), datasetUuid(102));
        QVERIFY(!opened().getDatasetIfOpened(datasetUuid(101)));
        // The dropped dataset's tile no longer shows as opened.
        QVERIFY(!list().tileView(list().model().rowOf(datasetUuid(101)))->opened);
        QVERIFY(list().tileView(list().model().rowOf(datasetUuid(102)))->opened);
        // The last tab opened, at index 19, stays selected.
        QCOMPARE(_page->tabs()->selectedIndex(), 19);
    }
};

QTEST_MAIN(BrowserOpenTest)
#include "browser_open_test.moc"
