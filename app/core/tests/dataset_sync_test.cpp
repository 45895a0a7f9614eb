#include "app/core/api_client/api_client.h"
#include "app/core/api_client/http_clients.h"
#include "app/core/api_client/local_db_manager.h"
#include "app/core/async_utils.h"
#include "app/core/error_text.h"
#include "app/core/models/data_paths.h"
#include "app/core/models/dataset_db.h"
#include "app/core/models/dataset_utils.h"
#include "app/core/models/part_file.h"
#include "app/core/models/storage_error.h"
#include "app/core/settings_manager.h"
#include "app/core/tests/app_seed.h"
#include "app/core/tests/records.h"
#include "local_db/dataset_dao.h"
#include "local_db/utility/folders.h"
#include "service_client/http/http_client.h"
#include "testing/app_test_env.h"
#include "testing/errors.h"
#include "testing/lowered_limit.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTest>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

using namespace sorvan;
using namespace sorvan::app;
using sorvan::testkit::errorOf;
using sorvan::testkit::runBlocking;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Makes every write of this process past `bytes` into one file fail (EFBIG), while it lives.
class FileSizeBound
{
public:
    // Exceeding RLIMIT_FSIZE sends SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write fails with EFBIG instead. The previous handler is kept so the destructor
    // can restore it.
    explicit FileSizeBound(rlim_t bytes) : _handler(std::signal(SIGXFSZ, SIG_IGN))
    {
        // Held in an optional so that the destructor can drop the limit before the handler comes
        // back.
        _limit.emplace(RLIMIT_FSIZE, static_cast<std::int64_t>(bytes));
    }
    ~FileSizeBound()
    {
        // Dropping the limit first means no write can raise SIGXFSZ once the saved handler,
        // possibly the default one, is in place again.
        _limit.reset();
        std::signal(SIGXFSZ, _handler);
    }
    FileSizeBound(const FileSizeBound&) = delete;
    FileSizeBound& operator=(const FileSizeBound&) = delete;

private:
    void (*_handler)(int) = SIG_DFL;
    std::optional<testkit::LoweredLimit> _limit;
};
// 16 << 20 is 16 MiB. The check in `endlessTransferStopsAtTheRecordsSize` requires the seed
// version's size to stay below it.
constexpr rlim_t kFileSizeBound = 16 << 20;

// While it lives, this thread writes as its user would even as root: without the capabilities
// that pass over a folder's permissions.
class WithoutPermissionOverride
{
public:
    // Capability version 3 uses two 32-bit data structs, hence the arrays of two. If capget fails,
    // nothing is changed and the destructor does nothing.
    WithoutPermissionOverride()
    {
        _ok = ::syscall(SYS_capget, &_header, _before) == 0;
        if (!_ok) {
            return;
        }
        // Starts from a copy of the current capability sets, so only the bits cleared below differ
        // from them.
        __user_cap_data_struct reduced[2] = {_before[0], _before[1]};
        // Clears only the effective bits of the three capabilities that pass over permission and
        // ownership checks. `cap / 32` picks the struct and `cap % 32` the bit. The permitted set
        // stays, so the destructor can raise the capabilities again.
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        }
        // `_ok` ends true only when the capabilities were actually lowered, and only then does the
        // destructor restore them.
        _ok = ::syscall(SYS_capset, &_header, reduced) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (_ok) {
            ::syscall(SYS_capset, &_header, _before);
        }
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    // A pid of 0 in the header means the calling thread.
    __user_cap_header_struct _header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _before[2]{};
    bool _ok = false;
};

// Beside the shared seed, a dataset whose versions each serve one download check: records whose
// size or etag disagree with the bytes, etags that are not plain MD5s, and one version per
// transfer fault so that no slot depends on another.
const char* kChecksDataset = "d5000000-0000-4000-8000-000000000010";
const char* kSizeWrong = "f1000000-0000-4000-8000-000000000101";
const char* kMd5Wrong = "f1000000-0000-4000-8000-000000000102";
const char* kMultipart = "f1000000-0000-4000-8000-000000000103";
const char* kQuotedMd5 = "f1000000-0000-4000-8000-000000000104";
const char* kRedirected = "f1000000-0000-4000-8000-000000000105";
const char* kStalled = "f1000000-0000-4000-8000-000000000106";
const char* kLeftover = "f1000000-0000-4000-8000-000000000107";
const char* kSlow = "f1000000-0000-4000-8000-000000000108";
const char* kLongNamed = "f1000000-0000-4000-8000-000000000109";
// Long enough to be cut where a failure is shown, short enough for a file name on disk.
const std::string kLongName = std::string(200, 'n') + ".h5";
// Files the disk cannot take, or only just.
const char* kNameTooLong = "f1000000-0000-4000-8000-000000000110";
const char* kNameNearTheLimit = "f1000000-0000-4000-8000-000000000111";
// A size set far beyond any disk, so the free-space check refuses the file before any transfer
// starts.
const char* kLargerThanTheDisk = "f1000000-0000-4000-8000-000000000112";
// The test makes the dataset folder read-only for this version, and `kWriteRefused` is cut off by
// a `FileSizeBound` during its transfer.
const char* kFolderRefused = "f1000000-0000-4000-8000-000000000113";
const char* kWriteRefused = "f1000000-0000-4000-8000-000000000114";
const char* kTrickled = "f1000000-0000-4000-8000-000000000140";
const std::string kTooLongName = std::string(420, 'm') + ".h5";  // 423 bytes
// Fits in 255 bytes, its part file's name (18 more) does not.
const std::string kNearLimitName = std::string(245, 'q') + ".h5";

// Every version of the checks dataset serves these same 150000 bytes, because all of them point at
// one file in the seed.
std::string checksPayload(char c)
{
    return std::string(150000, c);
}

// Writes the shared seed and then rewrites its seed.json with the checks dataset appended, so the
// service can serve that dataset alongside the shared one.
void writeSyncSeed(const QString& folder)
{
    testing::writeAppSeed(folder);
    const fs::path dir = folder.toStdString();
    const std::string content = checksPayload('k');
    std::ofstream(dir / "files" / "checks.bin", std::ios::binary) << content;
    // The true MD5 of the payload in hex. Only the quoted-etag record uses it, so that this record
    // differs from the real hash just by its quotes.
    const std::string md5 =
        QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Md5)
            .toHex()
            .toStdString();
    using nlohmann::json;
    // Every record points at the same stored bytes; only the fields set after each push, such as
    // size and etag, tell the checks apart.
    auto file = [](const char* uuid, const char* filename) {
        return json{{"uuid", uuid},
                    {"filename", filename},
                    {"type", "UNKNOWN"},
                    {"status", "secured"},
                    {"path", "files/checks.bin"}};
    };
    json files = json::array();
    files.push_back(file(kSizeWrong, "sized.bin"));
    // Records 150001 bytes against the 150000 that are served.
    files.back()["size"] = content.size() + 1;
    files.push_back(file(kMd5Wrong, "hashed.bin"));
    files.back()["etag"] = "0123456789abcdef0123456789abcdef";
    files.push_back(file(kMultipart, "parts.bin"));
    // The "-3" suffix gives the etag the shape of a multipart upload, which the download is
    // expected to accept without comparing it to an MD5.
    files.back()["etag"] = "0123456789abcdef0123456789abcdef-3";
    files.push_back(file(kQuotedMd5, "quoted.bin"));
    files.back()["etag"] = "\"" + md5 + "\"";
    for (auto [uuid, name] :
         {std::pair{kRedirected, "redirected.bin"}, std::pair{kStalled, "stalled.bin"},
          std::pair{kLeftover, "leftover.bin"}, std::pair{kSlow, "slow.bin"}}) {
        files.push_back(file(uuid, name));
    }
    files.push_back(file(kLongNamed, kLongName.c_str()));
    files.push_back(file(kNameTooLong, kTooLongName.c_str()));
    files.push_back(file(kNameNearTheLimit, kNearLimitName.c_str()));
    files.push_back(file(kLargerThanTheDisk, "huge.bin"));
    // Shown as "2.0 PB needed" in the refusal message.
    files.back()["size"] = int64_t(2'000'000'000'000'000);
    files.push_back(file(kFolderRefused, "refused.bin"));
    files.push_back(file(kWriteRefused, "cut.bin"));
    files.push_back(file(kTrickled, "trickled.bin"));
    std::ifstream in(dir / "seed.json");
    json seed = json::parse(in);
    // The read stream is closed before the same file is opened again for writing.
    in.close();
    seed["datasets"].push_back({{"uuid", kChecksDataset},
                                {"name", "checked downloads"},
                                {"collected", "2024-03-02T10:00:00Z"},
                                {"creator", "ann"},
                                {"scope_uuid", testing::kSeedScope},
                                {"files", files}});
    std::ofstream(dir / "seed.json") << seed.dump();
}

}  // namespace

// Opening datasets: synchronisation into a real local database and downloads from the stand-in's
// object store into the data folder.
class DatasetSyncTest : public QObject
{
    Q_OBJECT
private:
    testkit::AppTestEnv _env;
    // Taken in `initTestCase` and written back in `cleanup`, so a slot that lowers the timeout or
    // the speed floor leaves the defaults for the next slot.
    brannoc::BaseOptions _downloadOptions;  // the download client's, as the program made them

    ApiClient& api() { return ApiClient::instance(); }
    LocalDbManager& local() { return LocalDbManager::instance(); }

    // Every call reads the dataset from the service anew and merges it with the local row, so it
    // returns new FileDB objects. Two calls therefore give distinct values for the same version.
    DatasetDB sync(const char* uuid)
    {
        auto remote = runBlocking(api().getDataset(uuid));
        return runBlocking(
            DatasetDB::updateLocalRemoteAndSync(DatasetDB::fromRemoteDataset(*remote), api()));
    }
    // Returns nullptr when the dataset has no such uuid and version, which callers check with
    // QVERIFY before using the result.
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
    // Reads the status from the local database rather than from the FileDB in memory. When no row
    // is found it returns `writing`, a status none of the checks expect, so a missing row fails
    // the comparison.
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
        // Hidden files are included so that dot-prefixed temporary files would be found as well.
        QDirIterator it(_env.root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (QFileInfo(p).fileName().contains(part)) {
                hits << p;
            }
        }
        return hits;
    }

    // Nothing of a failed download is left: no file at the path, no temporary file beside it,
    // and the version is not marked available.
    void expectNothingKept(const FileDBPtr& f)
    {
        const std::string path = *f->localFile()->localPath;
        QVERIFY(!fs::exists(path));
        // Searches the whole test root for any file whose name contains the version's file name,
        // so a temporary file left anywhere is caught.
        QCOMPARE(filesNamed(QString::fromStdString(fs::path(path).filename().string())),
                 QStringList());
        QCOMPARE(f->localFile()->status, db::FileStatus::unavailable);
        QCOMPARE(storedStatus(kChecksDataset, f->uuid(), 1), db::FileStatus::unavailable);
    }

private slots:
    // The seed writer runs before the service starts, so the checks dataset is served. The options
    // are saved only after the service has started, then the test user logs in once for all slots.
    void initTestCase()
    {
        _env.init(QStringLiteral("sync"), writeSyncSeed);
        _env.startService();
        _downloadOptions = downloadHttpClient()->options();
        QVERIFY(runBlocking(api().login(QStringLiteral("ann"),
                                        QString::fromLatin1(testing::kSeedPassword), false)));
    }
    void cleanupTestCase() { _env.stopService(); }
    void cleanup()
    {
        _env.service->resetSwitches();
        // A function that bends the download client's limits leaves them as they were, failed
        // or not.
        downloadHttpClient()->options() = _downloadOptions;
    }

    void syncInsertsAServiceOnlyDataset()
    {
        // The premise of this slot is that nothing has synced the seed dataset yet. It runs first
        // because QtTest calls the slots in the order they are declared.
        QVERIFY(!runBlocking(local().getDatasetsLocalFromUuid(testing::kSeedDataset)));
        const DatasetDB d = sync(testing::kSeedDataset);
        QVERIFY(d.isLocal() && d.isRemote());
        QCOMPARE(d.files().size(), size_t(3));
        const auto row = runBlocking(local().getDatasetsLocalFromUuid(testing::kSeedDataset));
        QVERIFY(row);
        QVERIFY(!row->files.empty());
        for (const auto& f : row->files) {
            QCOMPARE(f.status, db::FileStatus::unavailable);
            // The stored path is built from the scope, dataset, file uuid, version and file name,
            // without touching the disk.
            QCOMPARE(*f.localPath,
                     DatasetUtils::makeFilePath(testing::kSeedScope, testing::kSeedDataset, f.uuid,
                                                f.versionId, f.filename));
        }
        // Nothing is made below the data folder until a download.
        QVERIFY(!fs::exists(db::getDataDir() + testing::kSeedScope));
        // Of the three versions, `getDataFiles` gives two.
        QCOMPARE(d.getDataFiles().size(), size_t(2));
    }

    void downloadWritesTheFileAndMarksItAvailable()
    {
        const DatasetDB d = sync(testing::kSeedDataset);
        FileDBPtr v1 = version(d, testing::kSeedDataFile, 1);
        QVERIFY(v1);
        // `storeHits` counts requests to the object store, so the differences taken below count
        // transfers.
        const int hits = _env.service->storeHits();
        runBlocking(v1->download(api()));
        const std::string path = *v1->localFile()->localPath;
        QCOMPARE(read(path), testing::payload(1));
        QCOMPARE(v1->localFile()->status, db::FileStatus::available);
        QCOMPARE(v1->downloadResponse(), std::optional<int>(200));
        // Polls for up to 15 s instead of checking once.
        QTRY_COMPARE_WITH_TIMEOUT(storedStatus(testing::kSeedDataset, testing::kSeedDataFile, 1),
                                  db::FileStatus::available, 15000);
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

    // A transfer cut in the middle says which file and how far it came.
    void abortedTransferLeavesNothing()
    {
        // The data file's second version, 200 kB, cut off by the service after 100 kB, as the
        // message states.
        FileDBPtr v2 = version(sync(testing::kSeedDataset), testing::kSeedDataFile, 2);
        // With `kUntilReset` the abort applies to every transfer until `cleanup` resets the
        // switches, so the long-named transfer below is cut as well.
        _env.service->abortNextTransfer(standin::kUntilReset);
        QCOMPARE(
            QString::fromStdString(testkit::messageOf([&] { runBlocking(v2->download(api())); })),
            QStringLiteral("The download of data.h5 stopped after 100.0 kB of 200.0 kB."));
        // Where it is shown, a long name is cut in the middle and the reason stays whole.
        FileDBPtr longNamed = version(sync(kChecksDataset), kLongNamed, 1);
        // The exception is kept as an exception_ptr because `shortErrorText` takes it in that
        // form.
        std::exception_ptr cut;
        try {
            runBlocking(longNamed->download(api()));
        } catch (...) {
            cut = std::current_exception();
        }
        const QString shown = shortErrorText(cut);
        // The shown text is at most 120 characters. The long name is shortened with an ellipsis
        // (U+2026), while its end and the whole reason remain.
        QVERIFY2(shown.size() <= 120 && shown.startsWith(QStringLiteral("The download of nnn")) &&
                     shown.contains(QChar(0x2026)) &&
                     shown.endsWith(QStringLiteral("nn.h5 stopped after 75.0 kB of 150.0 kB.")),
                 qPrintable(shown));
        const std::string path = *v2->localFile()->localPath;
        QVERIFY(!fs::exists(path));
        QCOMPARE(filesNamed(QStringLiteral(".part-")), QStringList());
        QCOMPARE(v2->localFile()->status, db::FileStatus::unavailable);
        QCOMPARE(storedStatus(testing::kSeedDataset, testing::kSeedDataFile, 2),
                 db::FileStatus::unavailable);
    }

    // A store that sends without end and without a length is stopped past the record's size:
    // the download fails saying so, and neither the partial nor the final file stays. Should the
    // stop fail, writes past a few MB fail instead of filling the disk.
    void endlessTransferStopsAtTheRecordsSize()
    {
        FileDBPtr v2 = version(sync(testing::kSeedDataset), testing::kSeedDataFile, 2);
        // The premise: the record's size is below the file-size bound, so stopping at that size
        // comes before any write fails.
        QVERIFY(static_cast<rlim_t>(v2->remoteFile()->size()) < kFileSizeBound);
        const FileSizeBound bound(kFileSizeBound);
        // The store sends without end for every transfer until `cleanup` resets the switches.
        _env.service->sendEndlessly(standin::Listener::Store, {}, standin::kUntilReset);
        const QString message =
            QString::fromStdString(testkit::messageOf([&] { runBlocking(v2->download(api())); }));
        QVERIFY2(message.startsWith(QStringLiteral("Error downloading file: ")) &&
                     message.endsWith(QStringLiteral(" sent more than the %1 bytes of its record")
                                          .arg(v2->remoteFile()->size())),
                 qPrintable(message));
        QVERIFY(!fs::exists(*v2->localFile()->localPath));
        QCOMPARE(filesNamed(QStringLiteral(".part-")), QStringList());
        QCOMPARE(v2->localFile()->status, db::FileStatus::unavailable);
    }

    void expiredLinkIsReadAgainFirst()
    {
        // A negative lifetime makes the link in the synced record already expired. The lifetime is
        // then set back so that the link read again is valid.
        _env.service->setLinkLifetime(std::chrono::milliseconds(-1000));
        FileDBPtr v2 = version(sync(testing::kSeedDataset), testing::kSeedDataFile, 2);
        _env.service->setLinkLifetime(std::chrono::milliseconds(3600 * 1000));
        // Clearing the log makes index 0 the first request of the download.
        _env.service->clearRequestLog();
        runBlocking(v2->download(api()));
        QCOMPARE(read(*v2->localFile()->localPath), testing::payload(2));
        const auto log = _env.service->requestLog();
        QVERIFY(log.size() >= 2);
        // The download first reads the file record again from the API for a fresh link, and only
        // then requests the store.
        QCOMPARE(QString::fromStdString(log[0].path), QStringLiteral("/api/v2/file/"));
        QCOMPARE(log[1].listener, standin::Listener::Store);
        QCOMPARE(log[1].status, 200);
    }

    // The same value asked again after its transfer broke off fetches the file anew.
    void failedTransferIsFetchedAgain()
    {
        FileDBPtr v2 = version(sync(testing::kSeedDataset), testing::kSeedDataFile, 2);
        // Removes the copy an earlier slot may have stored, so the download has to transfer.
        fs::remove(*v2->localFile()->localPath);
        _env.service->abortNextTransfer(standin::kUntilReset);
        QVERIFY_THROWS_EXCEPTION(std::exception, runBlocking(v2->download(api())));
        _env.service->resetSwitches();
        // The same FileDB whose transfer failed fetches the file again once the switches are
        // reset.
        const auto path = runBlocking(v2->getFileFromDisk(api()));
        QCOMPARE(path, v2->localFile()->localPath);
        QCOMPARE(read(*path), testing::payload(2));
        QCOMPARE(v2->localFile()->status, db::FileStatus::available);
    }

    void announcedIsNeverFetched()
    {
        // The announced file never reaches the store: no request, no file on disk, and
        // `getFileFromDisk` gives an empty result.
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
        // The sync throws before inserting a row or making any folder, as the checks below
        // confirm.
        QVERIFY_THROWS_EXCEPTION(UnsafePathError, sync(testing::kSeedHostileDataset));
        QVERIFY(!runBlocking(local().getDatasetsLocalFromUuid(testing::kSeedHostileDataset)));
        QCOMPARE(filesNamed(QStringLiteral("escape")), QStringList());
        QVERIFY(!fs::exists(db::getDataDir() + testing::kSeedScope + "/" +
                            testing::kSeedHostileDataset));
    }

    void simultaneousDownloadsShareOneTransfer()
    {
        FileDBPtr a = version(sync(testing::kSeedDataset), testing::kSeedJsonFile, 1);
        // A second sync gives a distinct FileDB for the same version, so two values start their
        // downloads separately.
        FileDBPtr b = version(sync(testing::kSeedDataset), testing::kSeedJsonFile, 1);
        QVERIFY(a && b && a != b);
        // The 200 ms delay keeps the first transfer open while the second download starts. A
        // single store hit afterwards shows that they shared it.
        _env.service->delayNext(std::chrono::milliseconds(200), standin::Listener::Store);
        const int hits = _env.service->storeHits();
        int done = 0;
        std::vector<std::function<QCoro::Task<void>()>> jobs;
        for (FileDBPtr f : {a, b}) {
            // `done` lives on this slot's stack. That holds because the slot waits until both jobs
            // have finished before it returns.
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
        // A dataset the service does not know, put straight into the local database through the
        // DAO; after `updateLocalRemoteAndSync` it stays local-only and keeps its name.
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

        // The seed dataset with its first data file on disk, whichever test put them there
        // (alone, this one does).
        const FileDBPtr first = version(sync(testing::kSeedDataset), testing::kSeedDataFile, 1);
        QVERIFY(first);
        runBlocking(first->download(api()));
        const auto known = runBlocking(local().getDatasetsLocalFromUuid(testing::kSeedDataset));
        QVERIFY(known);
        // One 503 from the dataset endpoint. The local record is still returned, and the file
        // downloaded above is still found on disk.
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
        // https to any host. Plain http only to loopback addresses or localhost;
        // "127.0.0.1.example" is a host name, not loopback. Other schemes and text that is not a
        // URL are refused.
        auto allowed = [](const char* text) { return isAllowedDownloadUrl(QUrl(text)); };
        QVERIFY(allowed("https://store.example/x?sig=1"));
        QVERIFY(allowed("http://127.0.0.1:9000/x"));
        QVERIFY(allowed("http://[::1]:9000/x"));
        QVERIFY(allowed("http://localhost:9000/x"));
        QVERIFY(!allowed("http://store.example/x"));
        QVERIFY(!allowed("http://127.0.0.1.example/x"));
        QVERIFY(!allowed("file:///etc/passwd"));
        QVERIFY(!allowed("ftp://127.0.0.1/x"));
        QVERIFY(!allowed("not a url"));
    }

    void downloadIsCheckedAgainstTheRecord_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("failure");
        QTest::newRow("size one byte more than served")
            << kSizeWrong
            << "Error downloading file: sized.bin arrived with 150000 bytes, its record has 150001";
        QTest::newRow("plain MD5 etag of other bytes")
            << kMd5Wrong << "Error downloading file: the MD5 of hashed.bin does not match its etag";
        // An empty failure text means the download is expected to succeed.
        QTest::newRow("multipart etag is no MD5 of the file") << kMultipart << QString();
        QTest::newRow("quoted MD5 etag") << kQuotedMd5 << QString();
    }
    void downloadIsCheckedAgainstTheRecord()
    {
        QFETCH(QString, file);
        QFETCH(QString, failure);
        // Each row downloads its own version, so no row depends on a file stored by another.
        FileDBPtr f = version(sync(kChecksDataset), file.toStdString(), 1);
        QVERIFY(f);
        if (failure.isEmpty()) {
            runBlocking(f->download(api()));
            QCOMPARE(read(*f->localFile()->localPath), checksPayload('k'));
            QCOMPARE(f->localFile()->status, db::FileStatus::available);
            return;
        }
        QCOMPARE(
            QString::fromStdString(testkit::messageOf([&] { runBlocking(f->download(api())); })),
            failure);
        expectNothingKept(f);
    }

    void everyRedirectHopFollowsTheLinkRule()
    {
        FileDBPtr f = version(sync(kChecksDataset), kRedirected, 1);
        QVERIFY(f);
        // A plain-http redirect to a host that is not loopback is refused as an HttpError, and
        // nothing is kept.
        _env.service->redirectNextTransfer("http://198.51.100.7/sorvan-data/x",
                                           standin::kUntilReset);
        const auto refused = errorOf<brannoc::HttpError>(f->download(api()));
        _env.service->resetSwitches();
        QCOMPARE(refused.message(),
                 QStringLiteral("Refusing the redirect to http://198.51.100.7/sorvan-data/x"));
        expectNothingKept(f);
        // The second half expects the refusal to have left a clean state, so it stops if the first
        // half failed.
        if (QTest::currentTestFailed()) {
            return;
        }

        // A redirect to loopback, here to the link itself, is followed.
        _env.service->redirectNextTransfer(*f->remoteFile()->s3Link());
        const int hits = _env.service->storeHits(kRedirected, 1);
        runBlocking(f->download(api()));
        QCOMPARE(_env.service->storeHits(kRedirected, 1), hits + 2);
        QCOMPARE(read(*f->localFile()->localPath), checksPayload('k'));
    }

    void stalledTransferFails_data()
    {
        QTest::addColumn<bool>("beforeTheAnswer");
        QTest::newRow("in the middle of the body") << false;
        QTest::newRow("before the answer") << true;
    }
    void stalledTransferFails()
    {
        QFETCH(bool, beforeTheAnswer);
        auto client = downloadHttpClient();
        // A minute without a byte.
        QCOMPARE(client->options().receiveTimeout, std::chrono::milliseconds(60000));
        // Lowered from a minute so that a 20 s stall fails within 1.5 s; `cleanup` restores the
        // value.
        client->options().receiveTimeout = 1500ms;
        FileDBPtr f = version(sync(kChecksDataset), kStalled, 1);
        QVERIFY(f);
        // One row delays the answer itself, the other stalls in the middle of the body; both must
        // fail with the same message.
        if (beforeTheAnswer) {
            _env.service->delayNext(20s, standin::Listener::Store, {}, standin::kUntilReset);
        } else {
            _env.service->stallNextTransfer(20s, standin::kUntilReset);
        }
        const std::string message = testkit::messageOf([&] { runBlocking(f->download(api())); });
        QCOMPARE(QString::fromStdString(message),
                 QStringLiteral("Error downloading file: no data received for 1500 ms while "
                                "downloading stalled.bin"));
        expectNothingKept(f);
    }

    // A transfer that never pauses as long as the stall limit but brings less than the speed
    // floor in a window is given up, says how little came, and leaves nothing behind.
    void tricklingTransferIsGivenUp()
    {
        using namespace std::chrono_literals;
        auto client = downloadHttpClient();
        // At least 1000 bytes in each minute.
        QCOMPARE(client->options().speedFloor.bytes, 1000);
        QCOMPARE(client->options().speedFloor.window, std::chrono::milliseconds(60000));
        // A floor of 1000 bytes in each 1 s window, so the test fails within seconds; `cleanup`
        // restores the minute-long window.
        client->options().speedFloor = {1000, 1000ms};
        FileDBPtr f = version(sync(kChecksDataset), kTrickled, 1);
        QVERIFY(f);
        // A byte every 20 ms never leaves a silence near the stall limit, yet brings only about 50
        // bytes in each second.
        _env.service->trickleNextTransfer(20ms, standin::kUntilReset);
        const std::string message = testkit::messageOf([&] { runBlocking(f->download(api())); });
        // A byte each 20 ms: some 50 in the window, never 1000.
        QVERIFY2(
            QRegularExpression(
                QStringLiteral(R"(^The download of trickled\.bin came too slowly and was given )"
                               R"(up \(\d{1,3} bytes? in 1 s(, \d+ bytes in all)?\)\.$)"))
                .match(QString::fromStdString(message))
                .hasMatch(),
            message.c_str());
        expectNothingKept(f);
    }

    // The limit is on silence, not on the whole transfer.
    void slowTransferWithinTheStallLimitCompletes()
    {
        auto client = downloadHttpClient();
        client->options().receiveTimeout = 1500ms;
        FileDBPtr f = version(sync(kChecksDataset), kSlow, 1);
        QVERIFY(f);
        // A delay of 900 ms before the answer and a stall of 900 ms in the body, each below 1500
        // ms but 1800 ms together. Success shows that the timeout applies to each silence, not to
        // the sum.
        _env.service->delayNext(900ms, standin::Listener::Store);
        _env.service->stallNextTransfer(900ms);
        const std::string message = testkit::messageOf([&] { runBlocking(f->download(api())); });
        // An empty message means the download threw nothing.
        QCOMPARE(message, std::string());
        QCOMPARE(read(*f->localFile()->localPath), checksPayload('k'));
    }

    void partFilesOfAKilledProgramAreRemoved()
    {
        FileDBPtr f = version(sync(kChecksDataset), kLeftover, 1);
        QVERIFY(f);
        const fs::path path = *f->localFile()->localPath;
        fs::create_directories(path.parent_path());
        const std::string base = path.string();
        // Leftovers named after the file plus ".part-" and twelve hex digits, lower or upper case,
        // are removed by the download.
        for (const std::string& left : {base + ".part-0123456789ab", base + ".part-FEDCBA987654"}) {
            std::ofstream(left) << "cut short";
        }
        // Not ours: another name, or not the shape of a transfer's temporary file.
        const std::string other = (path.parent_path() / "other.bin.part-0123456789ab").string();
        // Same file name, but a suffix that is not the twelve-digit shape.
        const std::string notes = base + ".part-notes";
        std::ofstream(other) << "x";
        std::ofstream(notes) << "x";

        runBlocking(f->download(api()));
        QCOMPARE(read(base), checksPayload('k'));
        QVERIFY(!fs::exists(base + ".part-0123456789ab"));
        QVERIFY(!fs::exists(base + ".part-FEDCBA987654"));
        QVERIFY(fs::exists(other));
        QVERIFY(fs::exists(notes));
    }

    // Refused in words, with nothing left: no file, no part file, no folder made for it, the
    // version not available.
    void unstorableFileSaysWhyAndLeavesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("begins");
        QTest::addColumn<QString>("ends");
        QTest::addColumn<bool>("transfers");
        // 420 'm' characters plus ".h5" make 423 bytes, against a limit of 255.
        QTest::newRow("name too long for the disk")
            << kNameTooLong << "The data file mmmm"
            << ".h5 cannot be stored: its name is too long for the disk (423 bytes, at most 255)"
            << false;
        // The free space depends on the machine, so only the start and the end of the message are
        // checked.
        QTest::newRow("larger than the space free")
            << kLargerThanTheDisk
            << "The data file huge.bin cannot be stored: there is not enough space on the disk ("
            << " free, 2.0 PB needed)" << false;
        QTest::newRow("folder without permission")
            << kFolderRefused
            << "The data file refused.bin cannot be stored: there is no permission to write in "
            << QString::fromStdString("/" + std::string(kChecksDataset)) << false;
        // This refusal comes from a write during the transfer, so it is the only row that counts a
        // store hit.
        QTest::newRow("disk refusing a write")
            << kWriteRefused
            << "The data file cut.bin cannot be stored: the file is larger than the system allows"
            << QString() << true;
    }
    void unstorableFileSaysWhyAndLeavesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, begins);
        QFETCH(QString, ends);
        QFETCH(bool, transfers);
        FileDBPtr f = version(sync(kChecksDataset), file.toStdString(), 1);
        QVERIFY(f);
        const fs::path path = *f->localFile()->localPath;
        // The local path is dataset/file uuid/version/name, so three parent steps reach the
        // dataset folder.
        const fs::path datasetFolder = path.parent_path().parent_path().parent_path();
        const int hits = _env.service->storeHits(file.toStdString(), 1);

        std::exception_ptr failure;
        auto run = [&] {
            try {
                runBlocking(f->download(api()));
            } catch (...) {
                failure = std::current_exception();
            }
        };
        if (file == kFolderRefused) {
            fs::create_directories(datasetFolder);
            // Leaves the dataset folder readable and searchable, but not writable.
            fs::permissions(datasetFolder, fs::perms::owner_read | fs::perms::owner_exec);
            {
                // As root the process would write anyway; dropping the capabilities for this scope
                // makes the permission count.
                const WithoutPermissionOverride asUser;
                // The premise: this thread cannot write there.
                if (::mkdir((datasetFolder / "probe").c_str(), 0700) == 0) {
                    fs::remove(datasetFolder / "probe");
                    fs::permissions(datasetFolder, fs::perms::owner_all);
                    QSKIP("this process writes in folders without permission");
                }
                run();
            }
            // Write permission comes back so later slots can store files below this folder.
            fs::permissions(datasetFolder, fs::perms::owner_all);
        } else if (file == kWriteRefused) {
            // Past 64 kB every write of this process fails; the file has 150 kB.
            const FileSizeBound bound(64 << 10);
            run();
        } else {
            run();
        }
        QVERIFY(failure);
        // The failure is classed as a storage error rather than a transfer error.
        QVERIFY(isStorageError(failure));
        const QString message =
            QString::fromStdString(testkit::messageOf([&] { std::rethrow_exception(failure); }));
        QVERIFY2(message.startsWith(begins) && message.endsWith(ends), qPrintable(message));
        QCOMPARE(_env.service->storeHits(file.toStdString(), 1), hits + (transfers ? 1 : 0));
        // The folders below the dataset's are gone again; the dataset's own stays where it was
        // there before.
        std::error_code error;
        // The folder made for this file's uuid is gone after the failure; the error_code keeps
        // `exists` from throwing.
        QVERIFY(!fs::exists(path.parent_path().parent_path(), error));
        QCOMPARE(f->localFile()->status, db::FileStatus::unavailable);
        QCOMPARE(storedStatus(kChecksDataset, f->uuid(), 1), db::FileStatus::unavailable);
    }

    // The part file's name is cut to fit the disk; the file keeps its own name.
    void fileNamedNearTheDisksLimitIsStored()
    {
        FileDBPtr f = version(sync(kChecksDataset), kNameNearTheLimit, 1);
        QVERIFY(f);
        runBlocking(f->download(api()));
        const std::string path = *f->localFile()->localPath;
        QCOMPARE(fs::path(path).filename().string(), kNearLimitName);
        QCOMPARE(read(path), checksPayload('k'));
        QCOMPARE(f->localFile()->status, db::FileStatus::available);
        QStringList beside;
        for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
            beside << QString::fromStdString(entry.path().filename().string());
        }
        // Only the file remains in its folder; the shortened part file is gone.
        QCOMPARE(beside, QStringList{QString::fromStdString(kNearLimitName)});
    }

    // What a killed program left goes at the next start; the part file of a transfer under way
    // (of this program or another) stays.
    void startRemovesPartFilesOfAKilledProgram()
    {
        const std::string data = db::getDataDir();
        // A version folder for a file uuid the dataset does not have, at the depth where data
        // files lie.
        const fs::path versionFolder = fs::path(data) / testing::kSeedScope / kChecksDataset /
                                       "f1000000-0000-4000-8000-0000000001ff" / "1";
        fs::create_directories(versionFolder);
        const fs::path left = versionFolder / "x.bin.part-0123456789ab";
        const fs::path leftUpper = versionFolder / "y.bin.part-ABCDEF012345";
        // Not a transfer's: another shape of name, or not where data files lie.
        const fs::path notes = versionFolder / "x.bin.part-notes";
        // Directly in the data folder, above the depth of version folders, so it is expected to
        // stay.
        const fs::path shallow = fs::path(data) / "z.bin.part-0123456789ab";
        for (const fs::path& p : {left, leftUpper, notes, shallow}) {
            std::ofstream(p) << "cut short";
        }

        FileDBPtr f = version(sync(kChecksDataset), kSlow, 1);
        QVERIFY(f);
        // The file is removed so the download must transfer. A 3 s stall then keeps its part file
        // on disk during the sweep.
        fs::remove(*f->localFile()->localPath);
        _env.service->stallNextTransfer(3s);
        bool done = false;
        std::function<QCoro::Task<void>()> job = [f, &done]() -> QCoro::Task<void> {
            co_await f->download(ApiClient::instance());
            done = true;
        };
        startDetached(job());
        const QString own =
            QString::fromStdString(fs::path(*f->localFile()->localPath).filename().string());
        // Waits until this download's own part file exists before sweeping.
        QTRY_COMPARE_WITH_TIMEOUT(filesNamed(own + QStringLiteral(".part-")).size(), 1, 10000);

        // Others may be left by the slots before, beside their own versions.
        QVERIFY(removeLeftoverPartFilesBelow(data) >= 2);
        QVERIFY(!fs::exists(left));
        QVERIFY(!fs::exists(leftUpper));
        QVERIFY(fs::exists(notes));
        QVERIFY(fs::exists(shallow));
        QCOMPARE(filesNamed(own + QStringLiteral(".part-")).size(), 1);

        // The stalled download still finishes and stores the full payload.
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QCOMPARE(read(*f->localFile()->localPath), checksPayload('k'));
        // These two are left in place by design, so the test removes them itself.
        fs::remove(notes);
        fs::remove(shallow);
    }

    void missingRecordsGiveTheMessage()
    {
        // A value built from a remote record alone, with no local row and therefore no local path.
        FileDBPtr remoteOnly = FileDB::fromRemoteFile(brannoc::FileRead::fromJson(
            brannoc::JsonValue(testing::fileJson(testing::kFileUuid, 1, "2024-03-05T10:00:00Z"))));
        try {
            runBlocking(remoteOnly->download(api()));
            QFAIL("a download without local row must fail");
        } catch (const std::runtime_error& e) {
            // The message lists each of its conditions with whether it holds.
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Error downloading file: one of this conditions is false "
                                    "remoteFile!=null: true localFile!=null: false "
                                    "localFile?.localPath!=null: false"));
        }
    }
};

// Runs the slots with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(DatasetSyncTest)
#include "dataset_sync_test.moc"
