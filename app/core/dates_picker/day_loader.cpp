/*
 * Loads the days that have datasets from the service and from the local database and merges them,
 * and schedules one reload after a failure caused by the database being held. loadDays creates
 * both tasks before awaiting either, then merges them through mergeDays. reloadWhenDatabaseAnswers
 * starts a detached task that waits for the local database and calls the reload only while the
 * context object still exists.
 */
#include "app/core/dates_picker/day_loader.h"

#include "app/core/api_client/api_client.h"
#include "app/core/api_client/local_db_manager.h"
#include "app/core/async_utils.h"
#include "app/core/dates_picker/day_list.h"
#include "app/core/models/query_selection_notifier.h"
#include "local_db/database_executor.h"

#include <QPointer>

namespace sorvan::app {

namespace {

QCoro::Task<void> reloadOnceAnswering(QPointer<QObject> context, std::function<void()> reload)
{
    try {
        co_await LocalDbManager::instance().whenAnswering();
    } catch (...) {
        co_return;  // the database fails otherwise: the failed load says so already
    }
    // The QPointer becomes null if the context object is destroyed during the wait, and the reload
    // is then skipped.
    if (context) {
        reload();
    }
}

}  // namespace

void reloadWhenDatabaseAnswers(QObject* context, const std::exception_ptr& failure,
                               std::function<void()> reload)
{
    if (db::refusedAsHeld(failure)) {
        // Only a refusal because the database is held starts the wait; every other failure returns
        // at once.
        startDetached(reloadOnceAnswering(QPointer<QObject>(context), std::move(reload)));
    }
}

QCoro::Task<std::optional<std::vector<DateTime>>> loadDays(const QuerySelectionNotifier& selection)
{
    std::optional<std::vector<DateTime>> days;
    // Without a scope the result is an empty optional, which differs from an empty list of days.
    if (!selection.scope()) {
        co_return days;
    }
    // Both tasks start here and read the selection before their first suspension.
    QCoro::Task<std::vector<DateTime>> remoteTask =
        ApiClient::instance().getDistinctDates(selection);
    QCoro::Task<std::vector<DateTime>> localTask =
        LocalDbManager::instance().getDistinctDates(selection);
    // If the remote task throws, the local result is never awaited and the exception leaves
    // loadDays.
    const std::vector<DateTime> remote = co_await std::move(remoteTask);
    const std::vector<DateTime> local = co_await std::move(localTask);
    days = mergeDays(remote, local);
    co_return days;
}

}  // namespace sorvan::app
