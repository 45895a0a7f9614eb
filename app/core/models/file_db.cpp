#include "app/core/models/file_db.h"

#include "app/core/api_client/http_clients.h"
#include "app/core/api_client/local_db_manager.h"
#include "app/core/console.h"
#include "app/core/error_text.h"
#include "app/core/models/data_paths.h"
#include "app/core/models/download_progress.h"
#include "app/core/models/part_file.h"
#include "app/core/models/storage_error.h"
#include "common/amount_text.h"
#include "common/cut_text.h"
#include "local_db/utility/folders.h"
#include "service_client/http/http_client.h"

#include <qcoro/qcorofuture.h>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace sorvan::app {

namespace fs = std::filesystem;

struct FileDB::Outcome
{
    std::optional<brannoc::FileRead> remote;  // the record re-read from the service, if any
    std::optional<int> status;                // the transfer's answer
    bool available = false;                   // the version was marked available
};

namespace {

struct InFlight
{
    std::shared_ptr<SharedOperation> operation;
    std::shared_ptr<void> outcome;
};

// Downloads under way, by file uuid and version id, so that simultaneous requests for one
// version share one transfer.
std::map<std::string, InFlight>& inFlightDownloads()
{
    static std::map<std::string, InFlight> downloads;
    return downloads;
}

QString tf(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

bool isPendingStatus(brannoc::FileStatus s)
{
    return s == brannoc::FileStatus::announced || s == brannoc::FileStatus::pending;
}

// Completes once the row says the version is available; the database held by another program
// is waited out, and the wait is told on the event loop. Any other failure is said in words:
// the file is on disk all the same.
QCoro::Task<void> markAvailable(std::string uuid, int64_t versionId, std::string name)
{
    std::exception_ptr failure;
    DownloadProgress* progress = &DownloadProgress::instance();
    auto onHeld = [progress, file = QString::fromStdString(uuid), versionId] {
        QMetaObject::invokeMethod(
            progress,
            [progress, file, versionId] { emit progress->waitingForDatabase(file, versionId); },
            Qt::QueuedConnection);
    };
    try {
        co_await LocalDbManager::instance().updateFile(std::move(uuid), versionId, onHeld);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        throw SentenceError(Sentence(Quoted{name},
                                     " is on disk, but the local database could not mark it "
                                     "available: ",
                                     errorSentence(failure)));
    }
}

// The etag in lower-case hex when it is the MD5 of the content: a multipart etag ("<hex>-<part
// count>") is not.
std::optional<QByteArray> plainMd5(const std::optional<std::string>& etag)
{
    if (!etag) {
        return std::nullopt;
    }
    QByteArray text = QByteArray::fromStdString(*etag).trimmed();
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"')) {
        text = text.mid(1, text.size() - 2);
    }
    if (text.size() != 32 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        })) {
        return std::nullopt;
    }
    return text.toLower();
}

// The MD5 of a file in lower-case hex, read on a worker thread; empty when it cannot be read.
QCoro::Task<QByteArray> md5Of(QString path)
{
    QFuture<QByteArray> hashing = QtConcurrent::run([path] {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Md5);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
            return QByteArray();
        }
        return hash.result().toHex();
    });
    co_return co_await hashing;
}

// Removes the folders a failed download made, the deepest first, while they are empty.
void removeEmptyFolders(const std::vector<fs::path>& made)
{
    for (const fs::path& p : made) {
        std::error_code ignored;
        fs::remove(p, ignored);  // a folder that is not empty stays
    }
}

// The system's reason when the transfer failed writing its file.
std::optional<std::error_code> fileWriteFailure(const brannoc::HttpError& e)
{
    if (!e.cause()) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(e.cause());
    } catch (const std::system_error& written) {
        return written.code();
    } catch (...) {
    }
    return std::nullopt;
}

// What the client measured of a transfer that came too slowly, " (12 bytes in 60 s, 40 bytes in
// all)", from its words "The answer came too slowly (...)."; empty when they hold none.
std::string howSlow(const brannoc::HttpError& e)
{
    const QString& text = e.message();
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open) {
        return std::string();
    }
    return " " + text.mid(open, close - open + 1).toStdString();
}

// Makes `folder` with the folders missing above it; gives those it made, the deepest first.
std::vector<fs::path> makeFolders(const std::string& fileName, const fs::path& folder)
{
    std::vector<fs::path> made;
    std::error_code error;
    for (fs::path p = folder; !p.empty() && !fs::exists(p, error); p = p.parent_path()) {
        made.push_back(p);
        if (p == p.parent_path()) {
            break;
        }
    }
    fs::create_directories(folder, error);
    if (error) {
        removeEmptyFolders(made);
        // Named after the folder it could not be made in.
        const fs::path where = made.empty() ? folder : made.back().parent_path();
        throw storageError(fileName, where.string(), error);
    }
    return made;
}

DateTime linkValidity(const brannoc::Number& seconds)
{
    const double ms = std::round(seconds.toDouble() * 1000.0);
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15) {
        throw std::out_of_range("Invalid S3_validity: outside the date-time range");
    }
    return DateTime::fromMillisecondsSinceEpoch(static_cast<int64_t>(ms), true);
}

}  // namespace

FileDBPtr FileDB::fromRemoteFile(const brannoc::FileRead& f)
{
    auto d = std::make_shared<FileDB>();
    d->_name = f.name();
    d->_filename = f.filename();
    d->_fileGenerator = f.fileGenerator();
    d->_uuid = f.uuid();
    d->_versionId = f.versionId();
    d->_type = TypeDBConverter::parseFileTypeRemote(f.type());
    d->_collected = f.collected();
    d->_modified = f.modified();
    d->_remoteFile = f;
    return d;
}

FileDBPtr FileDB::fromLocalFile(const db::File& f)
{
    auto d = std::make_shared<FileDB>();
    d->_name = f.name;
    d->_filename = f.filename;
    d->_fileGenerator = f.fileGenerator;
    d->_uuid = f.uuid;
    d->_versionId = f.versionId;
    d->_type = TypeDBConverter::parseFileTypeLocal(f.type);
    d->_collected = f.collected;
    d->_modified = f.modified;
    d->_localFile = f;
    return d;
}

FileDBPtr FileDB::mergeLocalRemoteFile(FileDBPtr local, FileDBPtr remote)
{
    if (!local && !remote) {
        throw std::invalid_argument("At least one of localFile or remoteFile must be provided.");
    }
    if (!local) {
        return remote;
    }
    if (!remote) {
        return local;
    }
    if (remote->_modified.isAfter(local->_modified)) {
        remote->_localFile = local->_localFile;
        return remote;
    }
    local->_remoteFile = remote->_remoteFile;
    return local;
}

QCoro::Task<FileDB::Outcome> FileDB::runDownload(ServiceReader* service,
                                                 std::optional<brannoc::FileRead> remote,
                                                 db::File local)
{
    Outcome outcome;
    // Refuse a stored path outside the data folder before anything is made.
    const std::string path = checkedDataPath(db::getDataDir(), *local.localPath);
    const std::string name = printableText(local.filename);

    if (isPendingStatus(remote->status())) {
        consoleTrace(QStringLiteral("getting file from remote api to update status."));
        auto reread = co_await service->getFileWithVersion(local.uuid, local.versionId);
        if (!reread) {
            throw SentenceError(
                Sentence("Error downloading file: the service does not list version " +
                             std::to_string(local.versionId) + " of file ",
                         Quoted{printableText(local.uuid)}));
        }
        remote = reread;
        outcome.remote = reread;
    }
    if (remote->status() != brannoc::FileStatus::secured) {
        co_return outcome;
    }
    consoleTrace(QStringLiteral("Remote file status is secured."));
    const fs::path folder = fs::path(path).parent_path();
    const DiskLimits limits = diskLimitsFor(folder.string());
    removeLeftoverPartFiles(path, limits.nameMax);

    std::error_code present;
    if (fs::exists(path, present)) {
        consoleTrace(QStringLiteral("file already exist, skipping download: ") +
                     QString::fromStdString(path));
        co_await markAvailable(local.uuid, local.versionId, name);
        outcome.available = true;
        co_return outcome;
    }

    if (!remote->s3Validity()) {
        throw SentenceError(
            Sentence("Error downloading file: the service gave no S3_validity for ", Quoted{name}));
    }
    if (linkValidity(*remote->s3Validity()).isBefore(DateTime::nowUtc())) {
        consoleTrace(QStringLiteral("S3 link expired, getting new one"));
        auto reread = co_await service->getFileWithVersion(local.uuid, local.versionId);
        if (!reread) {
            consoleTrace(QStringLiteral("could not refresh S# link"));
            co_return outcome;
        }
        remote = reread;
        outcome.remote = reread;
    }
    if (!remote->s3Link()) {
        throw SentenceError(
            Sentence("Error downloading file: the service gave no S3_link for ", Quoted{name}));
    }
    const QString link = QString::fromStdString(*remote->s3Link());
    // The client checks every redirect hop the same way; this refuses before a folder is made.
    if (!isAllowedDownloadUrl(QUrl(link, QUrl::StrictMode))) {
        throw SentenceError(Sentence("Error downloading file: refusing the link of ", Quoted{name},
                                     " (only https, or http to a loopback address)"));
    }

    // The folders are shared with the Python tool: a file that does not fit them is refused in
    // words, before anything is made, and never stored under another name.
    checkStorable(local.filename, path, remote->size(), limits);
    const std::vector<fs::path> made = makeFolders(local.filename, folder);
    // The transfer goes to a file of its own beside the target; only a complete and checked
    // answer is renamed into place, so a file at the target is always whole.
    std::unique_ptr<PartFile> part;
    try {
        part = PartFile::create(path, limits.nameMax);
    } catch (const std::system_error& e) {
        removeEmptyFolders(made);
        throw storageError(local.filename, folder.string(), e.code());
    }
    const std::string temp = part->path();
    QElapsedTimer stopwatch;
    stopwatch.start();
    auto lastPercent = std::make_shared<int>(-1);
    // What the transfer received (-1 before it reported) and the length it announced.
    auto arrived = std::make_shared<std::pair<qint64, qint64>>(-1, -1);
    brannoc::ProgressCallback progress =
        [lastPercent, arrived, fileUuid = QString::fromStdString(local.uuid),
         versionId = local.versionId](qint64 received, qint64 total) {
            *arrived = {received, total};
            emit DownloadProgress::instance().progressed(fileUuid, versionId, received, total);
            if (total <= 0) {
                return;
            }
            const int percent = static_cast<int>(std::lround(100.0 * received / total));
            if (percent != *lastPercent) {
                *lastPercent = percent;
                consoleTrace(QString::number(percent) + QLatin1Char('%'));
            }
        };
    std::exception_ptr failure;
    brannoc::HttpResponse response;
    try {
        // Every argument named: g++ 12 destroys default-argument temporaries of a co_await
        // expression too early.
        brannoc::Options options;
        // A store that sends on past the record's size is stopped there (a record of 0 bytes
        // allows 1, which the size check below refuses).
        if (remote->size() >= 0) {
            options.maxBodyBytes = std::max<int64_t>(remote->size(), 1);
        }
        brannoc::QueryParameters query;
        auto client = downloadHttpClient();
        QString target = QString::fromStdString(temp);
        response = co_await client->download(link, std::move(target), std::move(progress),
                                             std::move(options), std::move(query));
    } catch (const brannoc::HttpError& e) {
        if (const auto written = fileWriteFailure(e)) {
            failure =
                std::make_exception_ptr(storageError(local.filename, folder.string(), *written));
        } else if (e.kind() == brannoc::HttpErrorKind::TooLarge) {
            failure = std::make_exception_ptr(SentenceError(Sentence(
                "Error downloading file: ", Quoted{name},
                " sent more than the " + std::to_string(remote->size()) + " bytes of its record")));
        } else if (e.kind() == brannoc::HttpErrorKind::ConnectionError && arrived->first >= 0) {
            // Cut in the middle: "Connection error" alone would not say which file, nor how far.
            const int64_t whole = remote->size() >= 0 ? remote->size() : arrived->second;
            failure = std::make_exception_ptr(SentenceError(
                Sentence("The download of ", Quoted{name},
                         " stopped after " + byteCountText(arrived->first) +
                             (whole >= 0 ? " of " + byteCountText(whole) : std::string()) + ".")));
        } else if (e.kind() == brannoc::HttpErrorKind::TooSlow) {
            failure = std::make_exception_ptr(
                SentenceError(Sentence("The download of ", Quoted{name},
                                       " came too slowly and was given up" + howSlow(e) + ".")));
        } else if (e.kind() == brannoc::HttpErrorKind::ReceiveTimeout) {
            failure = std::make_exception_ptr(SentenceError(Sentence(
                "Error downloading file: no data received for " +
                    durationText(e.requestOptions().receiveTimeout) + " while downloading ",
                Quoted{name})));
        } else {
            failure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    auto discard = [&part, &made] {
        part->remove();
        removeEmptyFolders(made);
    };
    if (failure) {
        discard();
        std::rethrow_exception(failure);
    }
    consoleTrace(QStringLiteral("response code s3 ") + QString::number(response.statusCode));
    outcome.status = response.statusCode;
    if (response.statusCode == 200) {
        // A body cut short without a length header looks complete to the transfer.
        std::error_code error;
        const auto received = fs::file_size(temp, error);
        if (error || static_cast<int64_t>(received) != remote->size()) {
            discard();
            throw SentenceError(
                Sentence("Error downloading file: ", Quoted{name},
                         " arrived with " + (error ? std::string("no") : std::to_string(received)) +
                             " bytes, its record has " + std::to_string(remote->size())));
        }
        if (const auto expected = plainMd5(remote->etag())) {
            QString target = QString::fromStdString(temp);
            const QByteArray actual = co_await md5Of(std::move(target));
            if (actual != *expected) {
                discard();
                throw SentenceError(Sentence("Error downloading file: the MD5 of ", Quoted{name},
                                             " does not match its etag"));
            }
        }
        try {
            part->moveTo(path);
        } catch (const std::system_error& e) {
            discard();
            throw storageError(local.filename, folder.string(), e.code());
        }
        co_await markAvailable(local.uuid, local.versionId, name);
        outcome.available = true;
    } else {
        discard();
    }
    consoleTrace(QStringLiteral("Download of ") + QString::fromStdString(local.filename) +
                 QStringLiteral(" completed in ") + QString::number(stopwatch.elapsed()) +
                 QStringLiteral(" ms"));
    co_return outcome;
}

void FileDB::apply(const Outcome& outcome)
{
    if (outcome.remote) {
        _remoteFile = outcome.remote;
    }
    if (outcome.status) {
        _downloadResponse = outcome.status;
    }
    if (outcome.available && _localFile) {
        _localFile = _localFile->copyWith();
    }
}

QCoro::Task<void> FileDB::download(ServiceReader& service)
{
    consoleTrace(QStringLiteral("download called for file ") + QString::fromStdString(_filename));
    if (!_remoteFile || !_localFile || !_localFile->localPath) {
        throw std::runtime_error(
            (QStringLiteral("Error downloading file: one of this conditions is false "
                            "remoteFile!=null: ") +
             tf(_remoteFile.has_value()) + QStringLiteral(" localFile!=null: ") +
             tf(_localFile.has_value()) + QStringLiteral(" localFile?.localPath!=null: ") +
             tf(_localFile && _localFile->localPath))
                .toStdString());
    }
    const std::string key = _uuid + "_" + std::to_string(_versionId);
    auto& downloads = inFlightDownloads();
    auto it = downloads.find(key);
    InFlight entry;
    if (it != downloads.end() && !it->second.operation->isDone()) {
        entry = it->second;
    } else {
        auto outcome = std::make_shared<Outcome>();
        std::function<QCoro::Task<void>()> work = [outcome, service = &service,
                                                   remote = _remoteFile,
                                                   local = *_localFile]() -> QCoro::Task<void> {
            *outcome = co_await runDownload(service, remote, local);
        };
        entry.outcome = outcome;
        entry.operation = SharedOperation::start(std::move(work));
        downloads[key] = entry;
    }
    _downloadFuture = entry.operation;
    std::exception_ptr failure;
    try {
        co_await entry.operation->wait();
    } catch (...) {
        failure = std::current_exception();
    }
    auto current = downloads.find(key);
    if (current != downloads.end() && current->second.operation == entry.operation) {
        downloads.erase(current);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    apply(*std::static_pointer_cast<Outcome>(entry.outcome));
}

QCoro::Task<std::optional<std::string>> FileDB::getFileFromDisk(ServiceReader& service)
{
    consoleTrace(QStringLiteral("getFileFromDisk called for ") + QString::fromStdString(_filename));
    if (_downloadFuture && !_downloadFuture->isDone()) {
        auto pending = _downloadFuture;
        try {
            co_await pending->wait();
        } catch (...) {
            // Its caller has the failure; here the version is only looked for again.
        }
    }
    if (_downloadFuture && _downloadFuture->failed()) {
        // An earlier transfer broke off: start a new one instead of repeating its failure.
        _downloadFuture.reset();
    }
    auto onDisk = [this]() -> std::optional<std::string> {
        if (!_localFile || !_localFile->localPath) {
            return std::nullopt;
        }
        const std::string path = checkedDataPath(db::getDataDir(), *_localFile->localPath);
        std::error_code error;
        if (!fs::exists(path, error)) {
            return std::nullopt;
        }
        return path;
    };
    auto availableOnDisk = [this, &onDisk]() -> std::optional<std::string> {
        if (_localFile && _localFile->status == db::FileStatus::available) {
            return onDisk();
        }
        return std::nullopt;
    };
    if (auto path = availableOnDisk()) {
        consoleTrace(QStringLiteral("file is on disk"));
        co_return path;
    }
    if (!_downloadFuture || !_downloadResponse || *_downloadResponse != 200) {
        co_await download(service);
        consoleTrace(QStringLiteral(
            "downloading file as download future did not complete with status 200, or future "
            "was null"));
        // A file already at its path is only marked available: no transfer answers for it.
        if (auto path = availableOnDisk()) {
            co_return path;
        }
    }
    if (!_downloadResponse || *_downloadResponse != 200) {
        consoleTrace(QStringLiteral("download failed again."));
        co_return std::nullopt;
    }
    if (auto path = onDisk()) {
        co_return path;
    }
    consoleTrace(QStringLiteral("could not find file ") + QString::fromStdString(_name) +
                 QStringLiteral(" on disk"));
    co_return std::nullopt;
}

std::string FileDB::whyNotOnDisk() const
{
    if (!_remoteFile) {
        return "the service does not list it";
    }
    if (_remoteFile->status() != brannoc::FileStatus::secured) {
        return "the service has not stored it yet (its status is " +
               std::string(brannoc::wireName(_remoteFile->status())) + ")";
    }
    if (_downloadResponse && *_downloadResponse != 200) {
        return "its download was answered with status " + std::to_string(*_downloadResponse);
    }
    return "it could not be downloaded";
}

}  // namespace sorvan::app
