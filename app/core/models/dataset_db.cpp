/*
 * Makes DatasetDB values from a service record, a local joined row, or both, and keeps their file
 * versions as one list keyed by uuid and version id. fromLocalAndRemote chooses a one-sided
 * factory or merges two values with mergeTwoDatasets. mergeTwoDatasets picks whose fields win and
 * rebuilds the file list through mergeLocalRemoteFileList. updateLocalRemoteAndSync is the
 * coroutine that refreshes both sides: it asks the service, reads the local database, writes the
 * remote file versions missing locally, and then merges.
 */
#include "app/core/models/dataset_db.h"

#include "app/core/api_client/local_db_manager.h"
#include "app/core/console.h"
#include "app/core/models/dataset_utils.h"
#include "local_db/file_dao.h"
#include "service_client/http/http_error.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace sorvan::app {

namespace {

// Uuid "abc" with version 7 gives "abc_7". Later code recovers the uuid by cutting at the last
// '_', which works because std::to_string never writes '_'.
std::string versionKey(const std::string& uuid, int64_t versionId)
{
    return uuid + "_" + std::to_string(versionId);
}

// ["a", "b"] gives "[a, b]"; an empty list gives "[]".
QString listText(const std::vector<std::string>& items)
{
    QString out = QStringLiteral("[");
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) {
            out += QStringLiteral(", ");
        }
        out += QString::fromStdString(items[i]);
    }
    return out + QLatin1Char(']');
}

}  // namespace

// Only the remote flag is set, and the file list stays the empty one from the constructor until
// mergeLocalRemoteFileList runs.
DatasetDB DatasetDB::fromRemoteDataset(const brannoc::DatasetRead& r)
{
    DatasetDB d;
    d._uuid = r.uuid();
    d._scopeUuid = r.scope().uuid();
    d._altUid = r.altUid();
    d._collected = r.collected();
    d._created = r.created();
    d._modified = r.modified();
    d._name = r.name();
    d._creator = r.creator();
    d._description = r.description();
    d._keywords = r.keywords();
    d._ranking = r.ranking();
    d._scopeName = r.scope().name();
    d._isRemote = true;
    d._isLocal = false;
    d._remoteDataset = r;
    return d;
}

// As with the remote factory, the file list starts empty here.
DatasetDB DatasetDB::fromLocalDataset(const db::DatasetScopeFileAttr& l)
{
    DatasetDB d;
    d._uuid = l.dataset.uuid;
    d._scopeUuid = l.scope.uuid;
    d._altUid = l.dataset.altUid;
    d._collected = l.dataset.collected;
    d._created = l.dataset.created;
    d._modified = l.dataset.modified;
    d._name = l.dataset.name;
    d._creator = l.dataset.creator;
    d._description = l.dataset.description;
    d._keywords = l.dataset.keywords;
    d._ranking = l.dataset.ranking;
    d._scopeName = l.scope.name;
    d._isRemote = false;
    d._isLocal = true;
    d._localDataset = l;
    return d;
}

DatasetDB DatasetDB::fromLocalAndRemote(const std::optional<db::DatasetScopeFileAttr>& local,
                                        const std::optional<brannoc::DatasetRead>& remote)
{
    if (!local && !remote) {
        throw std::invalid_argument(
            "At least one of the two datasets needs to be non null. Both are null.");
    }
    if (!local) {
        return fromRemoteDataset(*remote);
    }
    if (!remote) {
        return fromLocalDataset(*local);
    }
    return mergeTwoDatasets(fromRemoteDataset(*remote), fromLocalDataset(*local));
}

DatasetDB DatasetDB::mergeTwoDatasets(const DatasetDB& held, const DatasetDB& incoming)
{
    // L is incoming only when incoming is local and held is not; R is held when held is remote.
    // The comparison uses the stored row's modified time, strictly after the remote one, so a tie
    // goes to the remote side.
    const DatasetDB& L = (!held._isLocal && incoming._isLocal) ? incoming : held;
    const DatasetDB& R = held._isRemote ? held : incoming;
    const bool localIsNewer =
        L._localDataset && L._localDataset->dataset.modified.isAfter(R._modified);
    const DatasetDB& base = localIsNewer ? L : R;

    DatasetDB result = base;
    // A new list, so merging here never changes the list that held, incoming or their copies
    // share.
    result._files = std::make_shared<FileList>();
    result._isRemote = held._isRemote || incoming._isRemote;
    result._isLocal = held._isLocal || incoming._isLocal;
    // Each record comes from its own side whichever side gave the fields, so both stay attached.
    if (R._remoteDataset) {
        result._remoteDataset = R._remoteDataset;
    }
    if (L._localDataset) {
        result._localDataset = L._localDataset;
    }
    result.mergeLocalRemoteFileList();
    return result;
}

void DatasetDB::mergeLocalRemoteFileList()
{
    static const std::vector<db::File> noRows;
    static const std::vector<brannoc::FileRead> noFiles;
    const std::vector<db::File>& local = _localDataset ? _localDataset->files : noRows;
    const std::vector<brannoc::FileRead>& remote =
        _remoteDataset ? _remoteDataset->files() : noFiles;

    // Version keys in order of first appearance, local rows first.
    std::vector<std::string> order;
    std::set<std::string> seen;
    for (const auto& row : local) {
        if (seen.insert(versionKey(row.uuid, row.versionId)).second) {
            order.push_back(versionKey(row.uuid, row.versionId));
        }
    }
    for (const auto& file : remote) {
        if (seen.insert(versionKey(file.uuid(), file.versionId())).second) {
            order.push_back(versionKey(file.uuid(), file.versionId()));
        }
    }
    // Versions of one uuid stay together, in the order the uuid first appeared.
    std::vector<std::string> uuidOrder;
    for (const auto& key : order) {
        const std::string uuid = key.substr(0, key.rfind('_'));
        if (std::find(uuidOrder.begin(), uuidOrder.end(), uuid) == uuidOrder.end()) {
            uuidOrder.push_back(uuid);
        }
    }
    auto merged = std::make_shared<FileList>();
    for (const auto& uuid : uuidOrder) {
        for (const auto& key : order) {
            if (key.substr(0, key.rfind('_')) != uuid) {
                continue;
            }
            // Either pointer stays empty when that side lacks the version. Within one side only
            // the first row with a key is used.
            FileDBPtr l, r;
            for (const auto& row : local) {
                if (versionKey(row.uuid, row.versionId) == key) {
                    l = FileDB::fromLocalFile(row);
                    break;
                }
            }
            for (const auto& file : remote) {
                if (versionKey(file.uuid(), file.versionId()) == key) {
                    r = FileDB::fromRemoteFile(file);
                    break;
                }
            }
            merged->push_back(FileDB::mergeLocalRemoteFile(l, r));
        }
    }
    _files = merged;
}

// A remote version listed twice stays twice in the result.
std::vector<brannoc::FileRead> DatasetDB::getMissingRemoteFiles(
    const std::vector<brannoc::FileRead>& remoteFiles, const std::vector<db::File>& localFiles)
{
    std::set<std::string> localKeys;
    for (const auto& row : localFiles) {
        localKeys.insert(versionKey(row.uuid, row.versionId));
    }
    std::vector<brannoc::FileRead> missing;
    for (const auto& f : remoteFiles) {
        if (!localKeys.count(versionKey(f.uuid(), f.versionId()))) {
            missing.push_back(f);
        }
    }
    return missing;
}

// The records can be replaced but not removed. Fields such as the name are not re-read from a new
// local record.
DatasetDB DatasetDB::copyWith(const Changes& c) const
{
    DatasetDB d = *this;  // shares the file list
    if (c.isLocal) {
        d._isLocal = *c.isLocal;
    }
    if (c.isRemote) {
        d._isRemote = *c.isRemote;
    }
    if (c.localDataset) {
        d._localDataset = c.localDataset;
    }
    if (c.modified) {
        d._modified = *c.modified;
    }
    if (c.ranking) {
        d._ranking = *c.ranking;
    }
    if (c.remoteDataset) {
        d._remoteDataset = c.remoteDataset;
    }
    return d;
}

// The names of the remote files are gathered only for the trace; the result is filtered from the
// merged list.
std::vector<FileDBPtr> DatasetDB::getDataFiles() const
{
    std::vector<std::string> names;
    if (_remoteDataset) {
        for (const auto& f : _remoteDataset->files()) {
            names.push_back(f.filename());
        }
    }
    consoleTrace(QStringLiteral("remote data files: ") + listText(names));
    std::vector<FileDBPtr> out;
    for (const auto& f : *_files) {
        if (f->type() == FileDBType::HDF5_NETCDF) {
            out.push_back(f);
        }
    }
    return out;
}

std::vector<FileDBPtr> DatasetDB::getJsonFiles() const
{
    std::vector<FileDBPtr> out;
    for (const auto& f : *_files) {
        if (f->type() == FileDBType::JSON) {
            out.push_back(f);
        }
    }
    return out;
}

// Taking the dataset by value keeps its own copy alive across the coroutine's suspensions.
QCoro::Task<DatasetDB> DatasetDB::updateLocalRemoteAndSync(DatasetDB dataset,
                                                           ServiceReader& service)
{
    consoleTrace(QStringLiteral("updating dataset ") +
                 (dataset._localDataset
                      ? QString::fromStdString(dataset._localDataset->dataset.name + " (" +
                                               dataset._localDataset->dataset.uuid + ")")
                      : QStringLiteral("null")));
    LocalDbManager& localDb = LocalDbManager::instance();

    std::optional<brannoc::DatasetRead> R;
    std::exception_ptr remoteFailure;
    try {
        // Only std::exception is caught; anything else thrown leaves the coroutine.
        R = co_await service.getDataset(dataset._uuid);
    } catch (const std::exception& e) {
        // A dataset held locally still opens when the service cannot be asked.
        remoteFailure = std::current_exception();
        consoleTrace(QStringLiteral("could not read the dataset from the service: ") +
                     QString::fromUtf8(e.what()));
    }
    if (!R) {
        // Both a failed call and an empty answer fall back to the record the dataset already held.
        R = dataset._remoteDataset;
    }
    std::optional<db::DatasetScopeFileAttr> L =
        co_await localDb.getDatasetsLocalFromUuid(dataset._uuid);
    if (!L) {
        L = dataset._localDataset;
    }
    if (R) {
        if (!L) {
            // A dataset known only remotely is written locally, and its stored form becomes the
            // local side.
            L = co_await localDb.addRemoteDataset(*R);
        } else {
            const auto missing = getMissingRemoteFiles(R->files(), L->files);
            for (const auto& file : missing) {
                consoleTrace(QStringLiteral("adding remote file to local DB: ") +
                             QString::fromStdString(file.filename()));
                db::FilesCompanion values =
                    DatasetUtils::remote2LocalFile(file, dataset._scopeUuid, dataset._uuid);
                // The converted file carries uuids; the row also needs the local ids of the scope
                // and dataset.
                values.scopeId = L->scope.id;
                values.datasetId = L->dataset.id;
                co_await localDb.fileDao().getOrCreate(std::move(values));
            }
            if (!missing.empty()) {
                // Re-reading brings the new rows into L; if the re-read finds nothing, the earlier
                // L is kept.
                auto reread = co_await localDb.getDatasetsLocalFromUuid(dataset._uuid);
                if (reread) {
                    L = std::move(reread);
                }
            }
        }
    }
    if (!L && !R && remoteFailure) {
        // The service's failure surfaces only when neither side has anything at all.
        std::rethrow_exception(remoteFailure);
    }
    DatasetDB result = fromLocalAndRemote(L, R);
    // With both sides present, mergeTwoDatasets has already merged the list; a one-sided factory
    // leaves it empty.
    if (!L || !R) {
        // One side alone carries no file versions; an opened dataset needs them.
        result.mergeLocalRemoteFileList();
    }
    co_return result;
}

}  // namespace sorvan::app
