/*
 * Drives dataset list tiles: a per-dataset synchronise-and-download run, the tile state each tile
 * shows, opening a tab, and the favourite toggle. startRun stores a Run in _runs and launches
 * runSync as a SharedOperation. download, and clicks through downloadAndMaybeOpen, either join
 * that run or start one, then erase the finished run. Download progress signals reach a tile
 * through _transfers, which maps a file version to the dataset uuid while runSync is transferring
 * it. Clicks and favourite toggles go through per-uuid SerialQueues, so actions on one tile happen
 * in order. A failed favourite write is rolled back in both the database and the list.
 */
#include "app/core/browser_combo/dataset_tile_controller.h"

#include "app/core/api_client/api_client.h"
#include "app/core/api_client/local_db_manager.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/list_log.h"
#include "app/core/browser_combo/opened_datasets_link.h"
#include "app/core/error_text.h"
#include "app/core/models/dataset_db.h"
#include "app/core/models/download_progress.h"
#include "app/core/models/storage_error.h"
#include "local_db/dataset_dao.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sorvan::app {

// Shared by _runs, the runSync coroutine and every waiter, so that the run's results are still
// readable after its entry leaves _runs.
struct DatasetTileController::Run
{
    std::shared_ptr<SharedOperation> operation;
    std::optional<DatasetDB> dataset;     // as the synchronisation left it
    std::optional<std::string> dataFile;  // the first data file, when it is on disk
};

namespace {

// For example, file "abc" at version 3 gives the key "abc_3".
std::string versionKey(const std::string& fileUuid, int64_t versionId)
{
    return fileUuid + "_" + std::to_string(versionId);
}

// A copy of the entry with only ranking and modified changed. The list entry itself is replaced
// through replaceDataset.
DatasetDB withRanking(const DatasetDB& d, int64_t ranking, const DateTime& modified)
{
    DatasetDB::Changes changes;
    changes.ranking = ranking;
    changes.modified = modified;
    return d.copyWith(changes);
}

TileState downloadingState()
{
    TileState s;
    s.downloading = true;
    return s;
}

// An empty failure text makes this the idle state, and setState then erases the entry.
TileState doneState(QString failure)
{
    TileState s;
    s.failure = std::move(failure);
    return s;
}

// Only the ranking column is set in the companion, so the update leaves the other columns alone.
QCoro::Task<void> writeLocalRanking(std::string uuid, int64_t ranking)
{
    db::DatasetsCompanion values;
    values.ranking = ranking;
    co_await LocalDbManager::instance().datasetDao().updateDataset(std::move(uuid),
                                                                   std::move(values));
}

}  // namespace

// DownloadProgress reports every transfer. transferState filters out the ones this controller is
// not showing.
DatasetTileController::DatasetTileController(DsListNotifier& list, QObject* parent)
    : QObject(parent), _list(&list)
{
    connect(&DownloadProgress::instance(), &DownloadProgress::progressed, this,
            &DatasetTileController::onProgress);
    connect(&DownloadProgress::instance(), &DownloadProgress::waitingForDatabase, this,
            &DatasetTileController::onWaitingForDatabase);
}

DatasetTileController::~DatasetTileController() = default;

const TileState& DatasetTileController::state(const std::string& uuid) const
{
    // A single static idle state is returned for uuids with no entry, so the returned reference
    // stays valid.
    static const TileState idle;
    const auto it = _states.find(uuid);
    return it == _states.end() ? idle : it->second;
}

bool DatasetTileController::isRunning(const std::string& uuid) const
{
    const auto it = _runs.find(uuid);
    // A finished run may stay in _runs until downloadAndMaybeOpen erases it, so the check looks at
    // whether the operation is done and not only at whether an entry exists.
    return it != _runs.end() && !it->second->operation->isDone();
}

void DatasetTileController::setState(const std::string& uuid, TileState state)
{
    // Only tiles with something to show are kept in the map. The signal is emitted in both cases.
    if (!state.downloading && state.failure.isEmpty()) {
        _states.erase(uuid);
    } else {
        _states[uuid] = std::move(state);
    }
    emit stateChanged(QString::fromStdString(uuid));
}

TileState* DatasetTileController::transferState(const QString& fileUuid, qint64 versionId,
                                                std::string* uuid)
{
    const auto transfer = _transfers.find(versionKey(fileUuid.toStdString(), versionId));
    if (transfer == _transfers.end()) {
        return nullptr;
    }
    auto it = _states.find(transfer->second);
    // Progress that arrives after the run has left the downloading state is ignored.
    if (it == _states.end() || !it->second.downloading) {
        return nullptr;
    }
    *uuid = transfer->second;
    return &it->second;
}

void DatasetTileController::onProgress(const QString& fileUuid, qint64 versionId, qint64 received,
                                       qint64 total)
{
    std::string uuid;
    // A total of zero or less means the size is unknown. Those updates are skipped, which also
    // avoids dividing by zero.
    TileState* state = total > 0 ? transferState(fileUuid, versionId, &uuid) : nullptr;
    if (!state) {
        return;
    }
    const double fraction = std::clamp(double(received) / double(total), 0.0, 1.0);
    // Whole percents are enough for a 12-pixel circle.
    if (state->progress && std::lround(*state->progress * 100) == std::lround(fraction * 100)) {
        // For example, 0.498 followed by 0.501 both round to 50, so no new signal is sent.
        return;
    }
    state->progress = fraction;
    emit stateChanged(QString::fromStdString(uuid));
}

void DatasetTileController::onWaitingForDatabase(const QString& fileUuid, qint64 versionId)
{
    std::string uuid;
    TileState* state = transferState(fileUuid, versionId, &uuid);
    // Once the flag is set, repeated notices emit nothing more.
    if (!state || state->waitingForDatabase) {
        return;
    }
    // Until the run ends: the row written, or the failure said in its place.
    state->waitingForDatabase = true;
    emit stateChanged(QString::fromStdString(uuid));
}

std::shared_ptr<DatasetTileController::Run> DatasetTileController::startRun(const std::string& uuid)
{
    auto run = std::make_shared<Run>();
    _runs[uuid] = run;
    setState(uuid, downloadingState());
    // The QPointer lets the static runSync detect that the controller was destroyed. The Run is
    // shared so that its results reach every waiter.
    std::function<QCoro::Task<void>()> work = [self = QPointer(this), uuid, run]() {
        return runSync(self, uuid, run);
    };
    run->operation = SharedOperation::start(std::move(work));
    return run;
}

QCoro::Task<void> DatasetTileController::runSync(QPointer<DatasetTileController> self,
                                                 std::string uuid, std::shared_ptr<Run> run)
{
    std::exception_ptr failure;
    QString note;
    try {
        // A uuid missing from the list, or a controller that is gone, becomes a failure shown in
        // the tile.
        const DatasetDB* entry = self && self->_list ? self->_list->find(uuid) : nullptr;
        if (!entry) {
            throw std::runtime_error("The dataset is no longer in the list");
        }
        // Copied because the list may change while this coroutine is suspended.
        const DatasetDB held = *entry;
        DatasetDB synced =
            co_await DatasetDB::updateLocalRemoteAndSync(held, ApiClient::instance());
        qCDebug(lcDatasetList).noquote()
            << "local dataset after updating:"
            << (synced.localDataset() ? QString::fromStdString(synced.localDataset()->dataset.name)
                                      : QStringLiteral("null"));
        // A refresh may have removed the entry meanwhile; the download still goes on.
        if (self && self->_list && self->_list->find(uuid)) {
            // replaceDataset throws invalid_argument for a uuid the list does not hold, which is
            // why find is checked first.
            self->_list->replaceDataset(synced);
        }
        run->dataset = synced;
        const auto dataFiles = synced.getDataFiles();
        const FileDBPtr file = dataFiles.empty() ? nullptr : dataFiles.front();
        if (file) {
            if (self) {
                // Registered before the transfer starts, so onProgress can map the version's
                // signals to this tile.
                self->_transfers[versionKey(file->uuid(), file->versionId())] = uuid;
            }
            // A version only held here, already downloaded, opens without the service, which
            // may be out of reach; the download would refuse it for want of a remote record.
            const bool onlyHereAndAvailable =
                !file->remoteFile() && file->localFile() &&
                file->localFile()->status == db::FileStatus::available;
            if (!onlyHereAndAvailable) {
                co_await file->download(ApiClient::instance());
            }
            // nullopt here is not an error. It becomes a note in the tile instead.
            run->dataFile = co_await file->getFileFromDisk(ApiClient::instance());
            if (!run->dataFile) {
                note = QStringLiteral("The data file is not available for download yet");
            }
        }
        qCDebug(lcDatasetList).noquote()
            << "dataFile" << (file ? QString::fromStdString(file->name()) : QStringLiteral("null"));
        qCDebug(lcDatasetList).noquote()
            << "file on disk"
            << (run->dataFile ? QString::fromStdString(*run->dataFile) : QStringLiteral("null"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // Removes every transfer of this dataset, whether the run succeeded or failed.
        for (auto it = self->_transfers.begin(); it != self->_transfers.end();) {
            it = it->second == uuid ? self->_transfers.erase(it) : std::next(it);
        }
        // A failure's text takes precedence over the note. With neither, the tile returns to idle
        // and its state entry is erased.
        self->setState(uuid, doneState(failure ? shortErrorText(failure) : note));
    }
    if (failure) {
        // Storage errors are only logged at debug level. Rethrowing makes every wait() on the
        // operation fail as well.
        if (isStorageError(failure)) {
            qCDebug(lcDatasetList).noquote() << describeException(failure);
        } else {
            reportUncaughtError(failure);
        }
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> DatasetTileController::downloadAndMaybeOpen(std::string uuid, bool open)
{
    QPointer<DatasetTileController> self(this);
    // A dataset that is already running is joined, not restarted.
    std::shared_ptr<Run> run = isRunning(uuid) ? _runs[uuid] : startRun(uuid);
    bool failed = false;
    try {
        co_await run->operation->wait();
    } catch (...) {
        failed = true;  // shown in the tile and reported by the run itself
    }
    if (self) {
        const auto it = self->_runs.find(uuid);
        // Only this run is erased. A later run may already have taken its place in _runs.
        if (it != self->_runs.end() && it->second == run) {
            self->_runs.erase(it);
        }
    }
    // open is false for the download button. Without a tab link, there is nowhere to open the
    // dataset.
    if (!open || !self || !self->_opened) {
        co_return;
    }
    if (failed) {
        // The failure text is read after runSync's setState, so it is that run's text.
        self->_opened->openFailed(uuid, self->state(uuid).failure);
    } else if (run->dataset && run->dataFile) {
        self->_opened->openDataset(*run->dataset, *run->dataFile);
    } else if (run->dataset) {
        // The dataset was synchronised but has no data file on disk, so the tab is told why with
        // the note, which may be empty.
        self->_opened->nothingToPlot(*run->dataset, self->state(uuid).failure);
    }
}

void DatasetTileController::download(const std::string& uuid)
{
    // Pressing while a run is under way starts nothing and adds no second waiter.
    if (isRunning(uuid)) {
        return;
    }
    startDetached(downloadAndMaybeOpen(uuid, false));
}

QCoro::Task<void> DatasetTileController::click(const std::string& uuid)
{
    // The job captures a QPointer, so a queued click does nothing once the controller is
    // destroyed.
    std::function<QCoro::Task<void>()> job = [self = QPointer(this), uuid]() {
        return runClick(self, uuid);
    };
    // operator[] creates the uuid's queue on its first click.
    co_await _clickQueues[uuid].enqueue(std::move(job));
}

QCoro::Task<void> DatasetTileController::runClick(QPointer<DatasetTileController> self,
                                                  std::string uuid)
{
    if (!self) {
        co_return;
    }
    const bool opened = self->_opened && self->_opened->isOpened(uuid);
    qCDebug(lcDatasetList) << "isDatasetOpened" << opened;
    // When showOpened returns false, the click goes on to download and open the dataset.
    if (opened && self->_opened->showOpened(uuid)) {
        co_return;
    }
    co_await self->downloadAndMaybeOpen(uuid, true);
}

QCoro::Task<void> DatasetTileController::toggleFavourite(const std::string& uuid)
{
    const DatasetDB* entry = _list ? _list->find(uuid) : nullptr;
    if (!entry) {
        co_return;
    }
    const int64_t before = entry->ranking();
    // Any nonzero ranking becomes 0 and 0 becomes 1. For example, 3 turns into 0.
    const int64_t after = before == 0 ? 1 : 0;
    // Saved so that a failed write can restore both the ranking and the modified time.
    const DateTime modifiedBefore = entry->modified();
    // Which stores to write is decided now, from the entry as it was when toggled.
    const bool remote = entry->isRemote();
    const bool local = entry->isLocal();
    // The list changes at once, before any write. runFavourite undoes it on failure.
    _list->replaceDataset(withRanking(*entry, after, DateTime::now()));

    std::function<QCoro::Task<void>()> job = [self = QPointer(this), uuid, before, after,
                                              modifiedBefore, remote, local]() {
        return runFavourite(self, uuid, before, after, modifiedBefore, remote, local);
    };
    co_await _favouriteQueues[uuid].enqueue(std::move(job));
}

QCoro::Task<void> DatasetTileController::runFavourite(QPointer<DatasetTileController> self,
                                                      std::string uuid, int64_t before,
                                                      int64_t after, DateTime modifiedBefore,
                                                      bool remote, bool local)
{
    std::exception_ptr failure;
    bool localWritten = false;
    try {
        // Without a local row there is nothing to change there, and a database held by the
        // companion tool must not keep the mark from the service.
        if (local) {
            // The local row is written first. If the service then refuses, the row is set back
            // below.
            co_await writeLocalRanking(uuid, after);
            localWritten = true;
        }
        if (remote) {
            const auto update =
                brannoc::DatasetUpdate::create([after](auto& b) { b.ranking(after); });
            co_await ApiClient::instance().updateDataset(uuid, update);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    if (localWritten) {
        try {
            // Restores the local row only when it was actually written.
            co_await writeLocalRanking(uuid, before);
        } catch (...) {
            // A failed restore is reported on its own, in addition to the original failure.
            reportUncaughtError(std::current_exception());
        }
    }
    reportUncaughtError(failure);
    if (!self || !self->_list) {
        co_return;
    }
    // Back to where it was, unless a later toggle has changed it again.
    const DatasetDB* entry = self->_list->find(uuid);
    // For example, after a 0→1 toggle that fails while a second toggle has already set 0, the
    // entry no longer reads 1 and is left unchanged.
    if (entry && entry->ranking() == after) {
        self->_list->replaceDataset(withRanking(*entry, before, modifiedBefore));
    }
    emit self->favouriteFailed(
        QString::fromStdString(uuid),
        QStringLiteral("Could not change the favourite: ") + shortErrorText(failure));
}

}  // namespace sorvan::app
