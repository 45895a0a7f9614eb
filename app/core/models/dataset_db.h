#pragma once

#include "app/core/models/file_db.h"
#include "app/core/models/service_reader.h"
#include "local_db/dataset_scope_file_attr.h"
#include "service_client/model/dataset_models.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvan::app {

// One dataset as the browser shows it: made from the service's record, the local joined record,
// or both merged. Immutable apart from its file list, which copies share.
class DatasetDB
{
public:
    using FileList = std::vector<FileDBPtr>;

    static DatasetDB fromRemoteDataset(const brannoc::DatasetRead& dataset);
    static DatasetDB fromLocalDataset(const db::DatasetScopeFileAttr& dataset);
    // Both absent: std::invalid_argument "At least one of the two datasets needs to be non null.
    // Both are null."
    static DatasetDB fromLocalAndRemote(const std::optional<db::DatasetScopeFileAttr>& local,
                                        const std::optional<brannoc::DatasetRead>& remote);
    // The same uuid from two sources: the local copy gives the fields only when its stored row
    // was modified strictly after the remote record; both flags and records stay attached.
    static DatasetDB mergeTwoDatasets(const DatasetDB& held, const DatasetDB& incoming);
    // The remote versions that have no local row (by uuid and version id), in remote order.
    static std::vector<brannoc::FileRead> getMissingRemoteFiles(
        const std::vector<brannoc::FileRead>& remoteFiles, const std::vector<db::File>& localFiles);

    // Re-reads the dataset from the service and the local database, copies what the local side
    // lacks into it and gives the merged value. The service failing or knowing nothing of the
    // dataset does not stop a dataset that exists locally.
    static QCoro::Task<DatasetDB> updateLocalRemoteAndSync(DatasetDB dataset,
                                                           ServiceReader& service);

    struct Changes
    {
        std::optional<bool> isLocal;
        std::optional<bool> isRemote;
        std::optional<db::DatasetScopeFileAttr> localDataset;
        std::optional<DateTime> modified;
        std::optional<int64_t> ranking;
        std::optional<brannoc::DatasetRead> remoteDataset;
    };
    // A new value with the given fields replaced; the file list is the same list.
    DatasetDB copyWith(const Changes& changes) const;

    // Replaces the file list with the merge of both records' file versions.
    void mergeLocalRemoteFileList();

    // Versions of type HDF5_NETCDF / JSON, in list order.
    std::vector<FileDBPtr> getDataFiles() const;
    std::vector<FileDBPtr> getJsonFiles() const;

    const std::string& uuid() const { return _uuid; }
    const std::string& scopeUuid() const { return _scopeUuid; }
    const std::optional<std::string>& altUid() const { return _altUid; }
    const DateTime& collected() const { return _collected; }
    const DateTime& created() const { return _created; }
    const DateTime& modified() const { return _modified; }
    const std::string& name() const { return _name; }
    const std::string& creator() const { return _creator; }
    const std::optional<std::string>& description() const { return _description; }
    const std::vector<std::string>& keywords() const { return _keywords; }
    int64_t ranking() const { return _ranking; }
    const std::string& scopeName() const { return _scopeName; }
    bool isRemote() const { return _isRemote; }
    bool isLocal() const { return _isLocal; }
    const std::optional<brannoc::DatasetRead>& remoteDataset() const { return _remoteDataset; }
    const std::optional<db::DatasetScopeFileAttr>& localDataset() const { return _localDataset; }
    const FileList& files() const { return *_files; }
    // The shared list object itself (copies made by copyWith hold the same one).
    const std::shared_ptr<FileList>& fileList() const { return _files; }

private:
    DatasetDB() : _files(std::make_shared<FileList>()) {}

    std::string _uuid;
    std::string _scopeUuid;
    std::optional<std::string> _altUid;
    DateTime _collected;
    DateTime _created;
    DateTime _modified;
    std::string _name;
    std::string _creator;
    std::optional<std::string> _description;
    std::vector<std::string> _keywords;
    int64_t _ranking = 0;
    std::string _scopeName;
    bool _isRemote = false;
    bool _isLocal = false;
    std::optional<brannoc::DatasetRead> _remoteDataset;
    std::optional<db::DatasetScopeFileAttr> _localDataset;
    std::shared_ptr<FileList> _files;
};

}  // namespace sorvan::app
