#include "app/core/api_client/api_client.h"
#include "app/core/api_client/local_db_manager.h"
#include "app/core/async_utils.h"
#include "app/core/models/data_paths.h"
#include "app/core/models/dataset_db.h"
#include "app/core/models/dataset_utils.h"
#include "app/core/settings_manager.h"
#include "app/core/tests/app_seed.h"
#include "app/core/tests/records.h"
#include "local_db/dataset_dao.h"
#include "local_db/utility/folders.h"
#include "service_client/http/http_client.h"
#include "testing/app_test_env.h"

#include <QDirIterator>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace sorvan;
using namespace sorvan::app;
using sorvan::testkit::runBlocking;
namespace fs = std::filesystem;

// Opening datasets: synchronisation into a real local database and downloads from the stand-in's
// object store into the data folder.
class DatasetSyncTest : public QObject
{
    Q_OBJECT
private:
    testkit::AppTestEnv _env;

    ApiClient& api() { return ApiClient::instance(); }
    LocalDbManager& local() { return LocalDbManager::instance(); }

    DatasetDB sync(const char* uuid)
    {
        auto remote = runBlocking(api().getDataset(uuid));
        return runBlocking(
            DatasetDB::updateLocalRemoteAndSync(DatasetDB::fromRemoteDataset(*remote), api()));
    }
    static FileDBPtr version(const DatasetDB& d, const std::string& uuid, int64_t v)
    {
        for (const auto& f : d.files()) {
            if (f->uuid() == uuid && f->versionId() == v) {
                return f;
            }
        }
        return nullptr;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    db::FileStatus storedStatus(const char* dataset, const std::string& file, int64_t v)
    {
        const auto row = runBlocking(local().getDatasetsLocalFromUuid(dataset));
        for (const auto& f : row->files) {
            if (f.uuid == file && f.versionId == v) {
                return f.status;
            }
        }
        return db::FileStatus::writing;
    }
    // Every file below the test's root whose name contains `part`.
    QStringList filesNamed(const QString& part)
    {
        QStringList hits;
        QDirIterator it(_env.root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (QFileInfo(p).fileName().contains(part)) {
                hits << p;
            }
        }
        return hits;
    }

private slots:
    void initTestCase()
    {
        _env.init(QStringLiteral("sync"), testing::writeAppSeed);
        _env.startService();
        QVERIFY(runBlocking(api().login(QStringLiteral("ann"),
                                        QString::fromLatin1(testing::kSeedPassword), false)));
    }
    void cleanupTestCase() { _env.stopService(); }

    void syncInsertsAServiceOnlyDataset()
    {
        QVERIFY(!runBlocking(local().getDatasetsLocalFromUuid(testing::kSeedDataset)));
        const DatasetDB d = sync(testing::kSeedDataset);
        QVERIFY(d.isLocal() && d.isRemote());
        QCOMPARE(d.files().size(), size_t(3));
        const auto row = runBlocking(local().getDatasetsLocalFromUuid(testing::kSeedDataset));
        QVERIFY(row);
        QVERIFY(!row->files.empty());
        for (const auto& f : row->files) {
            QCOMPARE(f.status, db::FileStatus::unavailable);
            QCOMPARE(*f.localPath,
                     DatasetUtils::makeFilePath(testing::kSeedScope, testing::kSeedDataset, f.uuid,
                                                f.versionId, f.filename));
        }
        // Nothing is made below the data folder until a download.
        QVERIFY(!fs::exists(db::getDataDir() + testing::kSeedScope));
        QCOMPARE(d.getDataFiles().size(), size_t(2));
    }

    void downloadWritesTheFileAndMarksItAvailable()
    {
        const DatasetDB d = sync(testing::kSeedDataset);
        FileDBPtr v1 = version(d, testing::kSeedDataFile, 1);
        QVERIFY(v1);
        const int hits = _env.service->storeHits();
        runBlocking(v1->download(api()));
        const std::string path = *v1->localFile()->localPath;
        QCOMPARE(read(path), testing::payload(1));
        QCOMPARE(v1->localFile()->status, db::FileStatus::available);
        QCOMPARE(v1->downloadResponse(), std::optional<int>(200));
        QTRY_COMPARE_WITH_TIMEOUT(storedStatus(testing::kSeedDataset, testing::kSeedDataFile, 1),
                                  db::FileStatus::available, 5000);
        // Already there: no second transfer.
        QCOMPARE(runBlocking(v1->getFileFromDisk(api())), std::optional<std::string>(path));
        QCOMPARE(_env.service->storeHits(), hits + 1);
        // No store request ever carries the service's bearer.
        for (const auto& r : _env.service->requestLog()) {
            if (r.listener == standin::Listener::Store) {
                QVERIFY(!r.hasAuthorization);
            }
        }
        // A fresh value of the same version finds the file and marks it without a transfer.
        FileDBPtr again = version(sync(testing::kSeedDataset), testing::kSeedDataFile, 1);
        runBlocking(again->download(api()));
        QCOMPARE(_env.service->storeHits(), hits + 1);
        QCOMPARE(again->localFile()->status, db::FileStatus::available);
    }

    void abortedTransferLeavesNothing()
    {
        FileDBPtr v2 = version(sync(testing::kSeedDataset), testing::kSeedDataFile, 2);
        _env.service->abortNextTransfer();
        QVERIFY_THROWS_EXCEPTION(std::exception, runBlocking(v2->download(api())));
        const std::string path = *v2->localFile()->localPath;
        QVERIFY(!fs::exists(path));
        QCOMPARE(filesNamed(QStringLiteral(".part-")), QStringList());
        QCOMPARE(v2->localFile()->status, db::FileStatus::unavailable);
        QCOMPARE(storedStatus(testing::kSeedDataset, testing::kSeedDataFile, 2),
                 db::FileStatus::unavailable);
    }

    void expiredLinkIsReadAgainFirst()
    {
        _env.service->setLinkLifetime(std::chrono::milliseconds(-1000));
        FileDBPtr v2 = version(sync(testing::kSeedDataset), testing::kSeedDataFile, 2);
        _env.service->setLinkLifetime(std::chrono::milliseconds(3600 * 1000));
        _env.service->clearRequestLog();
        runBlocking(v2->download(api()));
        QCOMPARE(read(*v2->localFile()->localPath), testing::payload(2));
        const auto log = _env.service->requestLog();
        QVERIFY(log.size() >= 2);
        QCOMPARE(QString::fromStdString(log[0].path), QStringLiteral("/api/v2/file/"));
        QCOMPARE(log[1].listener, standin::Listener::Store);
        QCOMPARE(log[1].status, 200);
    }

    void announcedIsNeverFetched()
    {
        const DatasetDB d = sync(testing::kSeedAnnouncedDataset);
        FileDBPtr f = version(d, testing::kSeedAnnouncedFile, 1);
        QVERIFY(f);
        const int hits = _env.service->storeHits();
        runBlocking(f->download(api()));
        QCOMPARE(_env.service->storeHits(), hits);
        QVERIFY(!fs::exists(*f->localFile()->localPath));
        QCOMPARE(runBlocking(f->getFileFromDisk(api())), std::optional<std::string>());
        QCOMPARE(_env.service->storeHits(), hits);
    }

    void hostileFileNameWritesNothing()
    {
        QVERIFY_THROWS_EXCEPTION(UnsafePathError, sync(testing::kSeedHostileDataset));
        QVERIFY(!runBlocking(local().getDatasetsLocalFromUuid(testing::kSeedHostileDataset)));
        QCOMPARE(filesNamed(QStringLiteral("escape")), QStringList());
        QVERIFY(!fs::exists(db::getDataDir() + testing::kSeedScope + "/" +
                            testing::kSeedHostileDataset));
    }

    void simultaneousDownloadsShareOneTransfer()
    {
        FileDBPtr a = version(sync(testing::kSeedDataset), testing::kSeedJsonFile, 1);
        FileDBPtr b = version(sync(testing::kSeedDataset), testing::kSeedJsonFile, 1);
        QVERIFY(a && b && a != b);
        _env.service->delayNext(std::chrono::milliseconds(200), standin::Listener::Store);
        const int hits = _env.service->storeHits();
        int done = 0;
        std::vector<std::function<QCoro::Task<void>()>> jobs;
        for (FileDBPtr f : {a, b}) {
            jobs.push_back([f, &done]() -> QCoro::Task<void> {
                co_await f->download(ApiClient::instance());
                ++done;
            });
        }
        for (auto& job : jobs) {
            startDetached(job());
        }
        QTRY_COMPARE_WITH_TIMEOUT(done, 2, 10000);
        QCOMPARE(_env.service->storeHits(), hits + 1);
        QCOMPARE(a->localFile()->status, db::FileStatus::available);
        QCOMPARE(b->localFile()->status, db::FileStatus::available);
        QCOMPARE(read(*b->localFile()->localPath), std::string("{\"a\": 1}"));
    }

    // Known only locally, or the service failing: the local copy still opens.
    void localCopyOpensWithoutTheService()
    {
        auto j = testing::datasetJson("2024-03-05T10:00:00Z", nlohmann::json::array());
        j["uuid"] = "d5000000-0000-4000-8000-0000000000ff";
        j["name"] = "only here";
        const int64_t id = runBlocking(local().datasetDao().addDatasetScopeFilesDIDs(
            DatasetUtils::remote2LocalDataset(testing::remoteDataset(j))));
        const auto row = runBlocking(local().datasetDao().getDatasetById(id));
        const DatasetDB opened = runBlocking(
            DatasetDB::updateLocalRemoteAndSync(DatasetDB::fromLocalDataset(row), api()));
        QVERIFY(opened.isLocal());
        QVERIFY(!opened.isRemote());
        QCOMPARE(opened.name(), std::string("only here"));

        const auto known = runBlocking(local().getDatasetsLocalFromUuid(testing::kSeedDataset));
        _env.service->failNext(503, standin::Listener::Api, "/dataset/");
        const DatasetDB fallback = runBlocking(
            DatasetDB::updateLocalRemoteAndSync(DatasetDB::fromLocalDataset(*known), api()));
        QVERIFY(fallback.isLocal());
        FileDBPtr v1 = version(fallback, testing::kSeedDataFile, 1);
        QVERIFY(v1);
        QVERIFY(runBlocking(v1->getFileFromDisk(api())).has_value());
    }

    void linksOnlyOverHttpsOrLoopback()
    {
        QVERIFY(FileDB::isAllowedDownloadUrl(QStringLiteral("https://store.example/x?sig=1")));
        QVERIFY(FileDB::isAllowedDownloadUrl(QStringLiteral("http://127.0.0.1:9000/x")));
        QVERIFY(FileDB::isAllowedDownloadUrl(QStringLiteral("http://[::1]:9000/x")));
        QVERIFY(!FileDB::isAllowedDownloadUrl(QStringLiteral("http://store.example/x")));
        QVERIFY(!FileDB::isAllowedDownloadUrl(QStringLiteral("file:///etc/passwd")));
        QVERIFY(!FileDB::isAllowedDownloadUrl(QStringLiteral("ftp://127.0.0.1/x")));
        QVERIFY(!FileDB::isAllowedDownloadUrl(QStringLiteral("not a url")));
    }

    void missingRecordsGiveTheMessage()
    {
        FileDBPtr remoteOnly = FileDB::fromRemoteFile(brannoc::FileRead::fromJson(
            brannoc::JsonValue(testing::fileJson(testing::kFileUuid, 1, "2024-03-05T10:00:00Z"))));
        try {
            runBlocking(remoteOnly->download(api()));
            QFAIL("a download without local row must fail");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Error downloading file: one of this conditions is false "
                                    "remoteFile!=null: true localFile!=null: false "
                                    "localFile?.localPath!=null: false"));
        }
    }
};

QTEST_GUILESS_MAIN(DatasetSyncTest)
#include "dataset_sync_test.moc"
