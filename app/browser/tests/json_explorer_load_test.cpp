// The JSON file panel finding its dataset's JSON file through the service connection: download
// from the stand-in's object store into the data folder, a dataset without JSON file, and a
// transfer that breaks off.
#include "app/browser/json_tree/json_explorer_widget.h"
#include "app/core/api_client/api_client.h"
#include "app/core/models/dataset_db.h"
#include "app/core/settings_manager.h"
#include "app/core/tests/app_seed.h"
#include "testing/app_test_env.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace sorvan;
using namespace sorvan::app;
using sorvan::testkit::runBlocking;

class JsonExplorerLoadTest : public QObject
{
    Q_OBJECT

    testkit::AppTestEnv _env;

    ApiClient& api() { return ApiClient::instance(); }

    DatasetDB sync(const char* uuid)
    {
        auto remote = runBlocking(api().getDataset(uuid));
        return runBlocking(
            DatasetDB::updateLocalRemoteAndSync(DatasetDB::fromRemoteDataset(*remote), api()));
    }

private slots:
    void initTestCase()
    {
        _env.init(QStringLiteral("jsonload"), testing::writeAppSeed);
        _env.startService();
        QVERIFY(runBlocking(api().login(QStringLiteral("ann"),
                                        QString::fromLatin1(testing::kSeedPassword), false)));
    }
    void cleanupTestCase() { _env.stopService(); }

    void brokenTransferShowsAnError()
    {
        const DatasetDB dataset = sync(testing::kSeedDataset);
        JsonExplorerWidget panel;
        QSignalSpy shown(&panel, &JsonExplorerWidget::fileShown);
        _env.service->abortNextTransfer();
        panel.loadJsonDataFrom(dataset, api());
        QVERIFY(shown.wait(10000));
        QVERIFY2(
            panel.errorText().startsWith(QStringLiteral("The JSON file could not be downloaded")),
            qPrintable(panel.errorText()));
        QVERIFY(panel.store().displayNodes().empty());
    }

    void downloadsAndShowsTheFile()
    {
        const DatasetDB dataset = sync(testing::kSeedDataset);
        JsonExplorerWidget panel;
        QSignalSpy shown(&panel, &JsonExplorerWidget::fileShown);
        const int hits = _env.service->storeHits();
        panel.loadJsonDataFrom(dataset, api());
        // Empty while it waits.
        QVERIFY(panel.store().displayNodes().empty());
        QTRY_VERIFY_WITH_TIMEOUT(!panel.store().displayNodes().empty(), 10000);
        QCOMPARE(panel.store().displayNodes().front()->key(), QStringLiteral("a"));
        QCOMPARE(panel.store().displayNodes().front()->valueText(), QStringLiteral("1"));
        QCOMPARE(_env.service->storeHits(), hits + 1);
        QVERIFY(panel.filePath().startsWith(qEnvironmentVariable("LOCALAPPDATA")));
        QCOMPARE(panel.errorText(), QString());

        // A second panel of the same dataset finds the file on disk.
        JsonExplorerWidget again;
        again.loadJsonDataFrom(sync(testing::kSeedDataset), api());
        QTRY_VERIFY_WITH_TIMEOUT(!again.store().displayNodes().empty(), 10000);
        QCOMPARE(_env.service->storeHits(), hits + 1);
    }

    void datasetWithoutJsonFileLeavesThePanelEmpty()
    {
        const DatasetDB dataset = sync(testing::kSeedAnnouncedDataset);
        QVERIFY(dataset.getJsonFiles().empty());
        JsonExplorerWidget panel;
        panel.loadJsonDataFrom(dataset, api());
        QVERIFY(panel.store().displayNodes().empty());
        QCOMPARE(panel.errorText(), QString());
        QVERIFY(!panel.expandAllButton()->isEnabled());
        QVERIFY(!panel.collapseAllButton()->isEnabled());
    }

    void aClosedPanelIgnoresTheLateFile()
    {
        const DatasetDB dataset = sync(testing::kSeedDataset);
        _env.service->delayNext(std::chrono::milliseconds(300), standin::Listener::Store);
        int done = 0;
        {
            JsonExplorerWidget panel;
            QFile::remove(
                QString::fromStdString(*dataset.getJsonFiles().front()->localFile()->localPath));
            panel.loadJsonDataFrom(dataset, api());
            QObject::connect(&panel, &JsonExplorerWidget::fileShown, [&] { ++done; });
        }
        // The transfer still completes: the file's own wait ends with it, and with the file on
        // disk. Nothing shows, nothing crashes.
        const auto file = dataset.getJsonFiles().front();
        const auto path = runBlocking(file->getFileFromDisk(api()));
        QVERIFY(path && QFile::exists(QString::fromStdString(*path)));
        QCOMPARE(done, 0);
    }
};

QTEST_MAIN(JsonExplorerLoadTest)
#include "json_explorer_load_test.moc"
