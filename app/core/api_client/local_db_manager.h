#pragma once

#include "common/date_time.h"
#include "local_db/dataset_dao.h"
#include "local_db/sorvan_db.h"
#include "service_client/model/dataset_models.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sorvan::app {

class DatasetDB;
class QuerySelectionNotifier;

// The application's one handle on the local database, with the queries and writes the browser
// needs, built from the current selection. A process-wide singleton; the connection opens at the
// first statement.
class LocalDbManager : public db::SorvanDb
{
public:
    static LocalDbManager& instance();

    // Local datasets matching the selection (a scope must be selected), newest first.
    QCoro::Task<std::vector<DatasetDB>> getDatasetsLocal(
        std::optional<DateTime> fromDateOnwards = std::nullopt, int64_t limit = 1000,
        int64_t offset = 0);
    QCoro::Task<std::vector<DateTime>> getDistinctDates();
    // The same for a given selection, read when the call is made.
    QCoro::Task<std::vector<DateTime>> getDistinctDates(const QuerySelectionNotifier& selection);
    QCoro::Task<std::optional<db::DatasetScopeFileAttr>> getDatasetsLocalFromUuid(
        std::string datasetUuid);
    // Inserts the remote dataset with scope, files and attributes; gives the stored record.
    QCoro::Task<db::DatasetScopeFileAttr> addRemoteDataset(brannoc::DatasetRead dataset);
    // Marks the version available; completes once its row says so. While another program holds
    // the database the write is tried again; a failure for any other reason is thrown. Left
    // queued when the application ends, it is written then (see closeAtExit). `onHeld` is
    // called on the database worker once the write starts waiting for such a hold.
    QCoro::Task<void> updateFile(std::string fileUuid, int64_t versionId,
                                 std::function<void()> onHeld = {});
    // Completes once the database answers a read again (after the writes queued before).
    QCoro::Task<void> whenAnswering();

    // Run when the application object goes: the queued work gets its usual tries for at most
    // DatabaseExecutor::kCloseBound, then the file is closed; each write left undone is named in
    // the log file. Does nothing when the database was never used.
    static void closeAtExit();

    // The filter of getDatasetsLocal: start = fromDateOnwards, else the selected day; end = the
    // next local midnight after the selected day whenever a day is selected. Throws
    // std::logic_error without a scope.
    static db::DatasetFilter buildLocalFilter(const QuerySelectionNotifier& selection,
                                              const std::optional<DateTime>& fromDateOnwards,
                                              int64_t limit, int64_t offset);

private:
    LocalDbManager();
};

}  // namespace sorvan::app
