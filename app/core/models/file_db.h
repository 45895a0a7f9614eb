#pragma once

#include "app/core/async_utils.h"
#include "app/core/models/file_db_type.h"
#include "app/core/models/service_reader.h"
#include "local_db/rows.h"
#include "service_client/model/file_models.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

namespace sorvan::app {

class FileDB;
using FileDBPtr = std::shared_ptr<FileDB>;

// One version of one file as the browser shows it, merged from the service's record and the
// local row. It downloads itself into its planned path under the data folder.
class FileDB
{
public:
    static FileDBPtr fromRemoteFile(const brannoc::FileRead& file);
    static FileDBPtr fromLocalFile(const db::File& file);

    // Both absent: std::invalid_argument. The side modified strictly later wins (ties: the local
    // one) and takes over the other's record; the winner is changed in place and returned.
    static FileDBPtr mergeLocalRemoteFile(FileDBPtr local, FileDBPtr remote);

    const std::string& name() const { return _name; }
    const std::string& filename() const { return _filename; }
    const std::optional<std::string>& fileGenerator() const { return _fileGenerator; }
    const std::string& uuid() const { return _uuid; }
    int64_t versionId() const { return _versionId; }
    FileDBType type() const { return _type; }
    const DateTime& collected() const { return _collected; }
    const DateTime& modified() const { return _modified; }
    const std::optional<brannoc::FileRead>& remoteFile() const { return _remoteFile; }
    const std::optional<db::File>& localFile() const { return _localFile; }

    // Status of the last transfer's answer; none before a transfer answered.
    const std::optional<int>& downloadResponse() const { return _downloadResponse; }
    bool hasDownloadFuture() const { return static_cast<bool>(_downloadFuture); }

    // Brings the version onto disk: re-reads an announced or pending version, fetches only a
    // secured one, takes a file already at its path as done, refreshes an expired link, writes a
    // temporary file beside the target (removing those a killed program left) and renames it into
    // place once its length matches the record's size and its MD5 the record's etag (when that is
    // a plain MD5), then marks the version available and completes once its row says so (a
    // database that another program holds is waited out; a mark refused otherwise fails the
    // download in words, the file staying in place). A transfer that receives nothing for
    // kDownloadStallLimit fails; one cut in the middle fails naming the file and the bytes that
    // arrived. Simultaneous downloads of one version share one transfer. The
    // service is asked for the version's record through `service`.
    QCoro::Task<void> download(ServiceReader& service);
    // The local file path when it is on disk, downloading once more when needed.
    QCoro::Task<std::optional<std::string>> getFileFromDisk(ServiceReader& service);
    // Why getFileFromDisk gave none, for the user ("the service has not stored it yet ...").
    std::string whyNotOnDisk() const;

private:
    struct Outcome;
    static QCoro::Task<Outcome> runDownload(ServiceReader* service,
                                            std::optional<brannoc::FileRead> remote,
                                            db::File local);
    void apply(const Outcome& outcome);

    std::string _name;
    std::string _filename;
    std::optional<std::string> _fileGenerator;
    std::string _uuid;
    int64_t _versionId = 0;
    FileDBType _type = FileDBType::UNKNOWN;
    DateTime _collected;
    DateTime _modified;
    std::optional<brannoc::FileRead> _remoteFile;
    std::optional<db::File> _localFile;
    std::optional<int> _downloadResponse;
    std::shared_ptr<SharedOperation> _downloadFuture;
};

}  // namespace sorvan::app
