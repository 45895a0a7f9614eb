/*
 * Implements the process-wide local database handle: a singleton built on first use, whose queries
 * are filters made from QuerySelectionNotifier's current selection and handed to the dataset and
 * file DAOs, with rows turned into the browser's DatasetDB records. The singleton is never
 * deleted; instead closeAtExit, registered as a Qt post routine when the singleton is made, closes
 * the executor when the application object goes and reports each write left undone to the console
 * and the log file. buildLocalFilter is static and reads only the selection it is given.
 */
#include "app/core/api_client/local_db_manager.h"

#include "app/core/app_logger.h"
#include "app/core/console.h"
#include "app/core/dates_picker/day_list.h"
#include "app/core/models/dataset_db.h"
#include "app/core/models/dataset_utils.h"
#include "app/core/models/query_selection_notifier.h"
#include "local_db/file_dao.h"

#include <QCoreApplication>

#include <stdexcept>

namespace sorvan::app {

namespace {

// Copies each attribute name with its value list into the database's list of pairs, in the
// selection's iteration order.
db::AttributeMap toDbAttributes(const QuerySelectionNotifier::AttributeMap& attributes)
{
    db::AttributeMap out;
    for (const auto& [name, values] : attributes) {
        out.emplace_back(name, values);
    }
    return out;
}

// The singleton once made; its close at the application's end needs to know.
LocalDbManager* madeManager = nullptr;

}  // namespace

LocalDbManager& LocalDbManager::instance()
{
    // Runs once; madeManager is set before the post routine is registered, so closeAtExit always
    // finds the manager it is meant to close. The manager is allocated on the heap and never
    // deleted.
    static LocalDbManager* manager = [] {
        madeManager = new LocalDbManager();
        // The singleton lives on, but its worker must not be cut off with work still queued.
        qAddPostRoutine(&LocalDbManager::closeAtExit);
        return madeManager;
    }();
    return *manager;
}

void LocalDbManager::closeAtExit()
{
    // Null only when instance() was never called, in which case the post routine was never
    // registered either.
    if (!madeManager) {
        return;
    }
    // close() gives back each piece of queued work it could not finish; each one goes to the
    // console with its reason and to the log file.
    for (const auto& left : madeManager->executor().close()) {
        const std::string message =
            "Not written to the local database before the end: " + left.what;
        consoleError(QString::fromStdString(message + " (" + left.reason + ")"));
        AppLogger::instance().error(message, left.reason);
    }
}

// Private: only instance() makes the manager.
LocalDbManager::LocalDbManager() : SorvanDb(db::openConnection()) {}

db::DatasetFilter LocalDbManager::buildLocalFilter(const QuerySelectionNotifier& selection,
                                                   const std::optional<DateTime>& fromDateOnwards,
                                                   int64_t limit, int64_t offset)
{
    // Checked first, so no filter is ever built without a scope.
    if (!selection.scope()) {
        throw std::logic_error("A local dataset search needs a selected scope");
    }
    db::DatasetFilter filter;
    filter.scopeUuids = std::vector<std::string>{selection.scope()->uuid()};
    // fromDateOnwards wins over the selected day; with neither, startDate stays empty. E.g. with
    // the 5th selected and polling from the 5th at 14:00, the start is 14:00 and the end is
    // nextLocalDay of the 5th.
    filter.startDate = fromDateOnwards ? fromDateOnwards : selection.date();
    // The day's end bounds the search also when polling for newer datasets, as on the service.
    if (selection.date()) {
        filter.endDate = nextLocalDay(*selection.date());
    }
    if (selection.searchQuery()) {
        filter.searchQuery = selection.searchQuery()->toStdString();
    }
    filter.attributes = toDbAttributes(selection.attributes());
    filter.ranking = selection.ranking();
    filter.limit = limit;
    filter.offset = offset;
    return filter;
}

QCoro::Task<std::vector<DatasetDB>> LocalDbManager::getDatasetsLocal(
    std::optional<DateTime> fromDateOnwards, int64_t limit, int64_t offset)
{
    db::DatasetFilter filter =
        buildLocalFilter(QuerySelectionNotifier::instance(), fromDateOnwards, limit, offset);
    // The filter is moved into the DAO call; the rows keep the order the DAO gives them.
    const auto rows = co_await datasetDao().getDatasetScopeFileAttrs(std::move(filter));
    std::vector<DatasetDB> result;
    result.reserve(rows.size());
    for (const auto& row : rows) {
        result.push_back(DatasetDB::fromLocalDataset(row));
    }
    co_return result;
}

QCoro::Task<std::vector<DateTime>> LocalDbManager::getDistinctDates()
{
    // Reads the singleton selection as it is at this call.
    return getDistinctDates(QuerySelectionNotifier::instance());
}

QCoro::Task<std::vector<DateTime>> LocalDbManager::getDistinctDates(
    const QuerySelectionNotifier& selection)
{
    // Without a scope the list stays empty, and it is still passed as a present optional, not as
    // nullopt.
    std::vector<std::string> scopes;
    if (selection.scope()) {
        scopes.push_back(selection.scope()->uuid());
    }
    co_return co_await datasetDao().getDistinctDates(
        toDbAttributes(selection.attributes()), std::optional<std::vector<std::string>>(scopes));
}

QCoro::Task<std::optional<db::DatasetScopeFileAttr>> LocalDbManager::getDatasetsLocalFromUuid(
    std::string datasetUuid)
{
    db::DatasetFilter filter;
    // Only the uuid is set, so no scope, date or limit narrows the lookup; of several rows only
    // the first is kept.
    filter.uuid = datasetUuid;
    const auto rows = co_await datasetDao().getDatasetScopeFileAttrs(std::move(filter));
    std::optional<db::DatasetScopeFileAttr> first;
    if (!rows.empty()) {
        first = rows.front();
    }
    co_return first;
}

QCoro::Task<db::DatasetScopeFileAttr> LocalDbManager::addRemoteDataset(brannoc::DatasetRead dataset)
{
    db::DatasetScopeFileAttrCompanion bundle = DatasetUtils::remote2LocalDataset(dataset);
    // The insert gives the new row id, which the second query reads back, so the caller gets the
    // record as stored.
    const int64_t id = co_await datasetDao().addDatasetScopeFilesDIDs(std::move(bundle));
    co_return co_await datasetDao().getDatasetById(id);
}

QCoro::Task<void> LocalDbManager::updateFile(std::string fileUuid, int64_t versionId,
                                             std::function<void()> onHeld)
{
    return fileDao().updateFile(std::move(fileUuid), versionId, std::move(onHeld));
}

QCoro::Task<void> LocalDbManager::whenAnswering()
{
    // Turns the executor's future into a task that can be awaited.
    return db::DatabaseExecutor::awaitFuture(executor().whenAnswering());
}

}  // namespace sorvan::app
