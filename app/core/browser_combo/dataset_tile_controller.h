#pragma once

#include "app/core/async_utils.h"
#include "common/date_time.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace sorvan::app {

class DatasetDB;
class DsListNotifier;
class OpenedDatasetsLink;

// What a tile shows beyond its dataset, kept by dataset uuid so that it survives rebuilds, model
// resets and new pages.
struct TileState
{
    bool downloading = false;
    std::optional<double> progress;  // 0..1 while the transfer reports its size
    // While downloading: the data file is on disk, and its mark as available waits for another
    // program that holds the local database.
    bool waitingForDatabase = false;
    QString failure;  // the last synchronisation or download failure, or empty
};

// The actions of the dataset list's tiles: synchronising and downloading a dataset (the download
// button, and a click before its tab opens), opening it, and the favourite toggle.
//
// One synchronisation and download runs per dataset at a time: a press while it runs starts
// nothing, and a click while it runs waits for the same run. Clicks on one tile are handled one
// after the other. A failure ends the run, clears the progress mark and stays in the state until
// the next run; it is also reported to the uncaught-error handler, unless it is a data file that
// cannot be stored (its words say all).
class DatasetTileController : public QObject
{
    Q_OBJECT
public:
    explicit DatasetTileController(DsListNotifier& list, QObject* parent = nullptr);
    ~DatasetTileController() override;

    // The page's tabs; may be null (no marks, clicks synchronise and download only).
    void setOpenedDatasets(OpenedDatasetsLink* link) { _opened = link; }
    OpenedDatasetsLink* openedDatasets() const { return _opened; }

    const TileState& state(const std::string& uuid) const;
    bool isRunning(const std::string& uuid) const;

    // The download button: synchronises and downloads without opening a tab. Nothing happens
    // while a run for the dataset is under way.
    void download(const std::string& uuid);
    // A click: makes an open dataset's tab current, else synchronises, downloads and opens it.
    QCoro::Task<void> click(const std::string& uuid);
    // Flips the favourite mark of the list's current entry: in the list at once, then, for a
    // dataset with a local row, in the local database and, for a dataset the service holds, on
    // the service. When either refuses, the mark and the local row go back and favouriteFailed
    // tells why.
    QCoro::Task<void> toggleFavourite(const std::string& uuid);

signals:
    void stateChanged(const QString& uuid);
    void favouriteFailed(const QString& uuid, const QString& message);

private:
    struct Run;
    std::shared_ptr<Run> startRun(const std::string& uuid);
    QCoro::Task<void> downloadAndMaybeOpen(std::string uuid, bool open);
    void setState(const std::string& uuid, TileState state);
    void onProgress(const QString& fileUuid, qint64 versionId, qint64 received, qint64 total);
    void onWaitingForDatabase(const QString& fileUuid, qint64 versionId);
    // The state of the run that shows the transfer of that version, or null.
    TileState* transferState(const QString& fileUuid, qint64 versionId, std::string* uuid);
    static QCoro::Task<void> runSync(QPointer<DatasetTileController> self, std::string uuid,
                                     std::shared_ptr<Run> run);
    static QCoro::Task<void> runClick(QPointer<DatasetTileController> self, std::string uuid);
    static QCoro::Task<void> runFavourite(QPointer<DatasetTileController> self, std::string uuid,
                                          int64_t before, int64_t after, DateTime modifiedBefore,
                                          bool remote, bool local);

    QPointer<DsListNotifier> _list;
    OpenedDatasetsLink* _opened = nullptr;
    std::map<std::string, TileState> _states;
    std::map<std::string, std::shared_ptr<Run>> _runs;
    std::map<std::string, SerialQueue> _clickQueues;
    std::map<std::string, SerialQueue> _favouriteQueues;
    // File version ("uuid_version") being downloaded, to the dataset whose tile shows it.
    std::map<std::string, std::string> _transfers;
};

}  // namespace sorvan::app
