// The JSON file panel finding its dataset's JSON file through the service connection: download
// from the stand-in's object store into the data folder, a file already there, a dataset without
// JSON file, a file the service has not stored yet, and a transfer that breaks off.
#include "app/browser/json_tree/json_explorer_widget.h"
#include "app/core/api_client/api_client.h"
#include "app/core/models/dataset_db.h"
#include "app/core/settings_manager.h"
#include "app/core/tests/app_seed.h"
#include "local_db/utility/folders.h"
#include "testing/app_test_env.h"

#include <sqlite3.h>

#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace sorvan;
using namespace sorvan::app;
using sorvan::testkit::runBlocking;

class JsonExplorerLoadTest : public QObject
{
    Q_OBJECT

    testkit::AppTestEnv _env;

    // Every call goes through the one process-wide client, so the login made in initTestCase is
    // the session all tests use.
    ApiClient& api() { return ApiClient::instance(); }

    // What the other program sharing the database may write, or an earlier run that stopped
    // before it marked the version: the local row says the file is not there.
    static void markUnavailableInTheDatabase(const char* fileUuid)
    {
        // Opens the database file directly with SQLite, not through DatasetDB, so the next sync
        // reads the row as changed here.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open((db::getSqlDir() + "brannoc_db.sql").c_str(), &db), SQLITE_OK);
        // Waits up to 30 s for a lock held by the service or the app instead of failing at once
        // with SQLITE_BUSY.
        sqlite3_busy_timeout(db, 30000);
        // Rows keep the uuid without hyphens, so the given uuid has them stripped in SQL before
        // the comparison.
        const std::string update =
            std::string("UPDATE files SET status = 'unavailable' WHERE uuid = replace('") +
            fileUuid + "', '-', '')";
        const int rc = sqlite3_exec(db, update.c_str(), nullptr, nullptr, nullptr);
        // Read before closing, because the count belongs to the open connection.
        const int changed = sqlite3_changes(db);
        sqlite3_close(db);
        // Checked only after the close, because a failing QCOMPARE returns from the function and
        // would leave the handle open.
        QCOMPARE(rc, SQLITE_OK);
        // An UPDATE that matches no row still returns SQLITE_OK, so only a nonzero change count
        // proves the file row existed.
        QVERIFY(changed > 0);
    }

    // Fetches the dataset from the service, merges it into the local database and returns the
    // local view. runBlocking waits for each asynchronous call.
    DatasetDB sync(const char* uuid)
    {
        auto remote = runBlocking(api().getDataset(uuid));
        return runBlocking(
            DatasetDB::updateLocalRemoteAndSync(DatasetDB::fromRemoteDataset(*remote), api()));
    }

private slots:
    // The service must run before the login, and every test below needs both.
    void initTestCase()
    {
        _env.init(QStringLiteral("jsonload"), testing::writeAppSeed);
        _env.startService();
        QVERIFY(runBlocking(api().login(QStringLiteral("ann"),
                                        QString::fromLatin1(testing::kSeedPassword), false)));
    }
    void cleanupTestCase() { _env.stopService(); }

    // Slots run in declaration order, so the first download attempts here and in the next test
    // start with no local file.
    void brokenTransferShowsAnError()
    {
        const DatasetDB dataset = sync(testing::kSeedDataset);
        JsonExplorerWidget panel;
        QSignalSpy shown(&panel, &JsonExplorerWidget::fileShown);
        // kUntilReset keeps every transfer breaking, not just one, until resetSwitches.
        _env.service->abortNextTransfer(standin::kUntilReset);
        panel.loadJsonDataFrom(dataset, api());
        // fileShown fires on a failed load too, which is why it can be awaited here.
        QVERIFY(shown.wait(10000));
        // Reset before the checks: a failing check returns early and would otherwise leave
        // transfers broken for later tests.
        _env.service->resetSwitches();
        // Only the prefix is fixed; the rest carries the transfer's own reason.
        QVERIFY2(
            panel.errorText().startsWith(QStringLiteral("The JSON file could not be downloaded")),
            qPrintable(panel.errorText()));
        QVERIFY(panel.store().displayNodes().empty());
    }

    // A file the store does not have: the short words, never the request line or the class.
    void aMissingFileShowsTheShortWords()
    {
        const DatasetDB dataset = sync(testing::kSeedDataset);
        JsonExplorerWidget panel;
        QSignalSpy shown(&panel, &JsonExplorerWidget::fileShown);
        // Every store request answers 404 until the reset, so retries fail too.
        _env.service->failNext(404, standin::Listener::Store, "", standin::kUntilReset);
        panel.loadJsonDataFrom(dataset, api());
        QVERIFY(shown.wait(10000));
        _env.service->resetSwitches();
        // The whole text: the prefix followed by only the status code and reason phrase.
        QCOMPARE(panel.errorText(),
                 QStringLiteral("The JSON file could not be downloaded: 404 Not Found"));
    }

    void downloadsAndShowsTheFile()
    {
        const DatasetDB dataset = sync(testing::kSeedDataset);
        JsonExplorerWidget panel;
        QSignalSpy shown(&panel, &JsonExplorerWidget::fileShown);
        // Earlier tests also reached the store, so hits are counted from here.
        const int hits = _env.service->storeHits();
        panel.loadJsonDataFrom(dataset, api());
        // Empty while it waits.
        QVERIFY(panel.store().displayNodes().empty());
        // QTRY keeps the event loop running, which lets the asynchronous download and read finish.
        QTRY_VERIFY_WITH_TIMEOUT(!panel.store().displayNodes().empty(), 10000);
        QCOMPARE(panel.store().displayNodes().front()->key(), QStringLiteral("a"));
        QCOMPARE(panel.store().displayNodes().front()->valueText(), QStringLiteral("1"));
        // Exactly one request: the file was fetched once.
        QCOMPARE(_env.service->storeHits(), hits + 1);
        // The download lands under the data folder the test environment sets in LOCALAPPDATA.
        QVERIFY(panel.filePath().startsWith(qEnvironmentVariable("LOCALAPPDATA")));
        QCOMPARE(panel.errorText(), QString());

        // A second panel of the same dataset finds the file on disk.
        JsonExplorerWidget again;
        // A fresh sync, so the second panel sees the file as the first download recorded it.
        again.loadJsonDataFrom(sync(testing::kSeedDataset), api());
        QTRY_VERIFY_WITH_TIMEOUT(!again.store().displayNodes().empty(), 10000);
        // No new store request: the file on disk was read.
        QCOMPARE(_env.service->storeHits(), hits + 1);
    }

    void aFileAlreadyOnDiskThatTheDatabaseDoesNotMarkIsShown()
    {
        // The path the local record assigns to the dataset's first JSON file.
        const std::string path =
            *sync(testing::kSeedDataset).getJsonFiles().front()->localFile()->localPath;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Different content from the seeded file, {"b": 2}, so key "b" can only come from this
        // disk file, not a download.
        std::ofstream(path, std::ios::trunc) << R"({"b": 2})";
        markUnavailableInTheDatabase(testing::kSeedJsonFile);
        const DatasetDB dataset = sync(testing::kSeedDataset);
        // Confirms the sync kept the row unavailable rather than marking it available again.
        QCOMPARE(dataset.getJsonFiles().front()->localFile()->status, db::FileStatus::unavailable);

        JsonExplorerWidget panel;
        const int hits = _env.service->storeHits();
        panel.loadJsonDataFrom(dataset, api());
        // Waits for either outcome, so an error fails at the next check with its text instead of
        // as a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(
            !panel.store().displayNodes().empty() || !panel.errorText().isEmpty(), 30000);
        QCOMPARE(panel.errorText(), QString());
        QVERIFY(!panel.store().displayNodes().empty());
        QCOMPARE(panel.store().displayNodes().front()->key(), QStringLiteral("b"));
        // No store request: the panel used the file on disk despite the row's status.
        QCOMPARE(_env.service->storeHits(), hits);
    }

    // A file that cannot be had says why instead of leaving the panel empty.
    void aFileTheServiceHasNotStoredSaysSo()
    {
        DatasetDB dataset = sync(testing::kSeedDataset);
        const FileDBPtr json = dataset.getJsonFiles().front();
        // Without the local copy, the panel has to ask the service.
        QFile::remove(QString::fromStdString(*json->localFile()->localPath));
        QVERIFY(_env.service->setFileStatus(testing::kSeedJsonFile, json->versionId(), "announced"));
        // Restores the stored status on every exit, including a check that returns early, so later
        // tests can download again.
        const auto restore = qScopeGuard([&] {
            _env.service->setFileStatus(testing::kSeedJsonFile, json->versionId(), "secured");
        });
        // A new sync, so the local dataset carries the announced status.
        dataset = sync(testing::kSeedDataset);
        JsonExplorerWidget panel;
        panel.loadJsonDataFrom(dataset, api());
        QTRY_VERIFY_WITH_TIMEOUT(!panel.errorText().isEmpty(), 30000);
        QCOMPARE(panel.errorText(),
                 QStringLiteral("The JSON file is not available: the service has not stored it "
                                "yet (its status is announced)."));
        QVERIFY(panel.store().displayNodes().empty());
    }

    void datasetWithoutJsonFileLeavesThePanelEmpty()
    {
        const DatasetDB dataset = sync(testing::kSeedAnnouncedDataset);
        QVERIFY(dataset.getJsonFiles().empty());
        JsonExplorerWidget panel;
        // Checked at once with no wait: a dataset without a JSON file gives neither nodes nor an
        // error.
        panel.loadJsonDataFrom(dataset, api());
        QVERIFY(panel.store().displayNodes().empty());
        QCOMPARE(panel.errorText(), QString());
        QVERIFY(!panel.expandAllButton()->isEnabled());
        QVERIFY(!panel.collapseAllButton()->isEnabled());
    }

    void aClosedPanelIgnoresTheLateFile()
    {
        const DatasetDB dataset = sync(testing::kSeedDataset);
        // The store answers 300 ms late, so the panel below is destroyed before the file arrives.
        _env.service->delayNext(std::chrono::milliseconds(300), standin::Listener::Store);
        int done = 0;
        {
            JsonExplorerWidget panel;
            // Removed so the load has to download rather than read the disk.
            QFile::remove(
                QString::fromStdString(*dataset.getJsonFiles().front()->localFile()->localPath));
            panel.loadJsonDataFrom(dataset, api());
            // The connection goes with the panel at the closing brace, so a crash or a late report
            // reaching a dead panel is what this scope exercises.
            QObject::connect(&panel, &JsonExplorerWidget::fileShown, [&] { ++done; });
        }
        // The transfer still completes: the file's own wait ends with it, and with the file on
        // disk. Nothing shows, nothing crashes.
        const auto file = dataset.getJsonFiles().front();
        // Waits on the same file's transfer and returns its path once the file is on disk.
        const auto path = runBlocking(file->getFileFromDisk(api()));
        QVERIFY(path && QFile::exists(QString::fromStdString(*path)));
        QCOMPARE(done, 0);
    }
};

QTEST_MAIN(JsonExplorerLoadTest)
#include "json_explorer_load_test.moc"
