#include "app/core/browser_combo/measurement_list_loader.h"

#include "app/core/api_client/api_client.h"
#include "app/core/api_client/local_db_manager.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/list_log.h"
#include "app/core/console.h"
#include "app/core/error_text.h"
#include "app/core/models/dataset_db.h"
#include "app/core/models/query_selection_notifier.h"
#include "service_client/http/cancel_token.h"

#include <QStringList>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

namespace sorvan::app {

namespace {

QCoro::Task<void> awaitQuietly(std::shared_ptr<SharedOperation> operation)
{
    if (operation && !operation->isDone()) {
        try {
            co_await operation->wait();
        } catch (...) {
            // Its failure belongs to whoever requested it.
        }
    }
}

QString attributeMapText(const QuerySelectionNotifier::AttributeMap& attributes)
{
    QStringList entries;
    for (const auto& [name, values] : attributes) {
        QStringList texts;
        for (const auto& v : values) {
            texts << QString::fromStdString(v);
        }
        entries << QString::fromStdString(name) + QStringLiteral(": [") +
                       texts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString optionalDateText(const std::optional<DateTime>& date)
{
    return date ? dateTimeText(*date) : QStringLiteral("null");
}

void traceFiles(const std::vector<DatasetDB>& datasets)
{
    if (!lcDatasetList().isDebugEnabled()) {
        return;
    }
    for (const DatasetDB& d : datasets) {
        if (!d.remoteDataset() || d.remoteDataset()->files().empty()) {
            continue;
        }
        QStringList dates, names;
        for (const auto& f : d.remoteDataset()->files()) {
            dates << dateTimeText(f.collected());
            names << QString::fromStdString(f.name());
        }
        qCDebug(lcDatasetList).noquote() << "files retrived:" << dates.join(QStringLiteral(", "));
        qCDebug(lcDatasetList).noquote() << "files retrived:" << names.join(QStringLiteral(", "));
    }
}

// The service's failure as the list says it: "could not be reached" only when no connection was
// made; an answer that stopped, crawled or was cut says so after the second.
QString serviceFailureText(std::exception_ptr failure)
{
    return (serviceNotReached(failure)
                ? QStringLiteral("The service could not be reached: ")
                : QStringLiteral("The service's datasets could not be loaded: ")) +
           shortErrorText(failure);
}

}  // namespace

std::optional<DateTime> pollStartDate(bool listEmpty, const std::optional<DateTime>& newestShown,
                                      const std::optional<DateTime>& selectedDay)
{
    std::optional<DateTime> start = listEmpty ? DateTime::local(1900, 1, 1) : newestShown;
    if (selectedDay && (!start || start->isBefore(*selectedDay))) {
        start = selectedDay;
    }
    if (start) {
        start = start->toUtc();
    }
    return start;
}

QCoro::Task<bool> MeasurementListLoader::addInParts(QPointer<MeasurementListLoader> self,
                                                    uint64_t generation,
                                                    std::vector<DatasetDB> datasets)
{
    // A service may answer with far more than a page: such an answer enters the list a part at
    // a time, the event loop running between parts, so no frame waits for all of it.
    constexpr size_t kPart = 1000;
    for (size_t from = 0; from < datasets.size() || from == 0; from += kPart) {
        if (from > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self || !self->isCurrent(generation) || !self->_list) {
                co_return false;
            }
        }
        if (datasets.size() <= kPart) {
            self->_list->addDatasets(std::move(datasets));
            co_return true;
        }
        const auto first = datasets.begin() + std::ptrdiff_t(from);
        const auto last = datasets.begin() + std::ptrdiff_t(std::min(from + kPart, datasets.size()));
        self->_list->addDatasets(
            std::vector<DatasetDB>(std::make_move_iterator(first), std::make_move_iterator(last)));
    }
    co_return true;
}

MeasurementListLoader::MeasurementListLoader(DsListNotifier& list, QObject* parent)
    : QObject(parent), _list(&list), _cancel(std::make_shared<brannoc::CancelToken>())
{
    connect(&QuerySelectionNotifier::instance(), &QuerySelectionNotifier::changed, this,
            &MeasurementListLoader::onSelectionChanged);
    connect(&_pollTimer, &QTimer::timeout, this, &MeasurementListLoader::onPollTimer);
    startDetached(fetch());
    _pollTimer.start(kPollIntervalMs);
}

MeasurementListLoader::~MeasurementListLoader()
{
    // Nothing will take the answers of the requests in flight: they end now. What resumes at the
    // cancel finds its work stale and leaves the loader alone.
    ++_generation;
    _cancel->cancel(QStringLiteral("The dataset list was closed"));
}

int MeasurementListLoader::displayedCount() const
{
    return _list ? _list->displayedCount(_page * kPageSize, _allLoaded) : 0;
}

void MeasurementListLoader::setPollInterval(int ms)
{
    _basePollInterval = std::max(ms, 0);
    _pollTimer.stop();
    applyPollInterval();
}

int MeasurementListLoader::pollInterval() const
{
    return _pollTimer.isActive() ? _pollTimer.interval() : 0;
}

void MeasurementListLoader::applyPollInterval()
{
    if (_basePollInterval <= 0) {
        _pollTimer.stop();
        return;
    }
    const int64_t longest =
        std::min<int64_t>(int64_t(_basePollInterval) * kPollBackoffLimit, INT_MAX);
    int64_t interval = _basePollInterval;
    for (int i = 0; i < _failedPolls && interval < longest; ++i) {
        interval *= 2;
    }
    interval = std::min(interval, longest);
    if (!_pollTimer.isActive() || _pollTimer.interval() != int(interval)) {
        // The longer wait counts from the failure.
        _pollTimer.start(int(interval));
    }
}

void MeasurementListLoader::resetPollBackoff()
{
    if (_failedPolls > 0) {
        _failedPolls = 0;
        applyPollInterval();
    }
}

void MeasurementListLoader::onSelectionChanged()
{
    qCDebug(lcDatasetList).noquote()
        << "Selection notifier updated with value:"
        << attributeMapText(QuerySelectionNotifier::instance().attributes());
    startDetached(refresh());
}

QCoro::Task<void> MeasurementListLoader::fetch()
{
    return enqueueFetch(false);
}

QCoro::Task<void> MeasurementListLoader::refresh()
{
    // The older selection's fetches and polls are stale from here: they no longer count as
    // fetching, and their service requests end now instead of holding the new page behind them.
    // The generation changes first, so work that resumes at the cancel finds itself stale.
    ++_generation;
    _queuedFetches = 0;
    resetPollBackoff();
    std::exchange(_cancel, std::make_shared<brannoc::CancelToken>())
        ->cancel(QStringLiteral("The selection changed"));
    return enqueueFetch(true);
}

void MeasurementListLoader::retry()
{
    resetPollBackoff();
    _failure.clear();
    _serviceFailure.clear();
    _servicePageFailed = false;
    emit changed();
    startDetached(fetch());
}

void MeasurementListLoader::serviceFailed(std::exception_ptr failure, bool page)
{
    // One report per run of failures: an unreachable service would otherwise fill the log file
    // on every page and poll.
    if (_serviceFailure.isEmpty()) {
        reportUncaughtError(failure);
    } else {
        qCDebug(lcDatasetList).noquote() << "service failed again:" << shortErrorText(failure);
    }
    if (page || !_servicePageFailed) {
        _serviceFailure = serviceFailureText(failure);
    }
    _servicePageFailed = _servicePageFailed || page;
    _serviceDown = true;
}

void MeasurementListLoader::serviceAnswered()
{
    resetPollBackoff();
    if (_serviceDown) {
        _serviceDown = false;
        emit serviceRecovered();
    }
}

void MeasurementListLoader::rowsShownUpTo(int lastVisibleRow, bool byUser)
{
    ++_rowReports;
    _lastRowShown = lastVisibleRow;
    // After a failed page, asking again by itself would repeat the failure at every rebuild and
    // poll (an answer too large is read up to the limit each time); the user asks by scrolling.
    const bool held = pagingHeld();
    if (!_loadedOnce || isFetching() || (held && !byUser)) {
        return;
    }
    // The user's scroll asks the failed service again.
    _askServiceAgain = held && !_serviceFailure.isEmpty();
    if (!canFetchMore() || lastVisibleRow <= displayedCount() - kLoadMoreThreshold) {
        _askServiceAgain = false;
        return;
    }
    qCDebug(lcDatasetList).nospace() << "loading new items in listview bc approached "
                                     << kLoadMoreThreshold << " tiles to the end.";
    startDetached(fetch());
}

QCoro::Task<void> MeasurementListLoader::enqueueFetch(bool refresh)
{
    ++_queuedFetches;
    // A refresh starts a new queue: what is queued before it is of an older selection.
    std::shared_ptr<SharedOperation> previous = refresh ? nullptr : _lastFetch;
    std::function<QCoro::Task<void>()> work =
        [previous = std::move(previous), self = QPointer(this), generation = _generation,
         refresh]() { return runQueuedFetch(previous, self, generation, refresh); };
    auto operation = SharedOperation::start(std::move(work));
    _lastFetch = operation;
    co_await operation->wait();
}

QCoro::Task<void> MeasurementListLoader::runQueuedFetch(std::shared_ptr<SharedOperation> previous,
                                                        QPointer<MeasurementListLoader> self,
                                                        uint64_t generation, bool refresh)
{
    co_await awaitQuietly(previous);
    bool changedState = false;
    if (self && self->isCurrent(generation)) {
        changedState = co_await runFetch(self, generation, refresh);
    }
    // A refresh since has stopped counting this one.
    if (self && self->isCurrent(generation)) {
        --self->_queuedFetches;
        if (changedState) {
            emit self->changed();
        }
    }
}

QCoro::Task<bool> MeasurementListLoader::runFetch(QPointer<MeasurementListLoader> self,
                                                  uint64_t generation, bool refresh)
{
    auto stale = [&self, generation] {
        return !self || !self->isCurrent(generation) || !self->_list;
    };
    if (refresh) {
        qCDebug(lcDatasetList) << "refreshing listview";
        emit self->scrollToTopRequested();
        self->_allLoaded = false;
        self->_localExhausted = false;
        self->_remoteExhausted = false;
        self->_page = 0;
        self->_remotePage = 0;
        self->_localPage = 0;
        self->_failure.clear();
        self->_serviceFailure.clear();
        self->_servicePageFailed = false;
        self->_askServiceAgain = false;
        if (self->_list) {
            self->_list->clear();
        }
    }
    if (stale()) {
        co_return false;
    }
    if (!QuerySelectionNotifier::instance().scope()) {
        qCDebug(lcDatasetList) << "skipping fetch as no scope is selected";
        self->_allLoaded = true;
        co_return true;
    }
    qCDebug(lcDatasetList) << "fetching datasets";
    const int page = self->_page;
    const bool askRemote = self->asksService();
    self->_askServiceAgain = false;
    const bool askLocal = !self->_localExhausted;
    const std::optional<DateTime> noStart;
    // Both sides at once, the service asked first; each side at its own next page, so a side
    // that failed is asked for the same page again.
    std::optional<QCoro::Task<std::vector<DatasetDB>>> remoteCall, localCall;
    if (askRemote) {
        const std::optional<int64_t> limit = kPageSize;
        const std::optional<int64_t> from = int64_t(self->_remotePage) * kPageSize;
        remoteCall.emplace(
            ApiClient::instance().getMeasurementsList(noStart, limit, from, self->_cancel));
    }
    if (askLocal) {
        localCall.emplace(LocalDbManager::instance().getDatasetsLocal(
            noStart, kPageSize, int64_t(self->_localPage) * kPageSize));
    }
    std::optional<std::vector<DatasetDB>> remote, local;
    std::exception_ptr remoteFailure, localFailure;
    if (remoteCall) {
        try {
            remote = co_await std::move(*remoteCall);
        } catch (...) {
            remoteFailure = std::current_exception();
        }
    }
    if (localCall) {
        try {
            local = co_await std::move(*localCall);
        } catch (...) {
            localFailure = std::current_exception();
        }
    }
    if (stale()) {
        co_return false;
    }
    if (remote) {
        qCDebug(lcDatasetList) << "listview - remote datasets retireved" << remote->size();
        const bool shortPage = remote->size() < size_t(kPageSize);
        if (!co_await addInParts(self, generation, std::move(*remote))) {
            co_return false;
        }
        self->_remoteExhausted = shortPage;
        ++self->_remotePage;
        // Its page arrived: what failed before no longer holds.
        self->_serviceFailure.clear();
        self->_servicePageFailed = false;
        self->serviceAnswered();
    } else if (remoteFailure) {
        self->serviceFailed(remoteFailure, true);
    }
    if (local) {
        const bool shortPage = local->size() < size_t(kPageSize);
        if (!co_await addInParts(self, generation, std::move(*local))) {
            co_return false;
        }
        self->_localExhausted = shortPage;
        ++self->_localPage;
        self->_failure.clear();
    } else if (localFailure) {
        reportUncaughtError(localFailure);
        self->_failure = shortErrorText(localFailure);
    }
    if (!remote && !local) {
        // Nothing arrived: the page stays.
        co_return remoteFailure || localFailure;
    }
    // The page this fetch loaded, not a second increment of a page changed meanwhile.
    self->_page = page + 1;
    if (self->_remoteExhausted && self->_localExhausted) {
        self->_allLoaded = true;
        qCDebug(lcDatasetList) << "last page reached";
    }
    self->_loadedOnce = true;
    qCDebug(lcDatasetList) << "total merged dataset" << self->_list->datasets().size();
    co_return true;
}

QCoro::Task<void> MeasurementListLoader::fetchLatestDatasets()
{
    std::function<QCoro::Task<void>()> work = [fetches = _lastFetch, polls = _lastPoll,
                                               self = QPointer(this), generation = _generation]() {
        return runPoll(fetches, polls, self, generation);
    };
    auto operation = SharedOperation::start(std::move(work));
    _lastPoll = operation;
    co_await operation->wait();
}

void MeasurementListLoader::onPollTimer()
{
    // A poll still waiting for a slow answer is enough; ticks do not pile up behind it.
    if (_lastPoll && !_lastPoll->isDone()) {
        return;
    }
    startDetached(fetchLatestDatasets());
}

QCoro::Task<void> MeasurementListLoader::runPoll(std::shared_ptr<SharedOperation> fetchesBefore,
                                                 std::shared_ptr<SharedOperation> pollBefore,
                                                 QPointer<MeasurementListLoader> self,
                                                 uint64_t generation)
{
    co_await awaitQuietly(fetchesBefore);
    co_await awaitQuietly(pollBefore);
    auto stale = [&self, generation] {
        return !self || !self->isCurrent(generation) || !self->_list;
    };
    if (stale()) {
        co_return;
    }
    qCDebug(lcDatasetList) << "fetchLatestDatasets called";
    if (!self->_loadedOnce) {
        co_return;
    }
    const QuerySelectionNotifier& selection = QuerySelectionNotifier::instance();
    DsListNotifier& list = *self->_list;
    const std::optional<DateTime> remoteStart =
        pollStartDate(list.isEmpty(), list.getLastDateRemote(), selection.date());
    const std::optional<DateTime> localStart =
        pollStartDate(list.isEmpty(), list.getLastDateLocal(), selection.date());
    qCDebug(lcDatasetList).noquote() << "lastDateRemote" << optionalDateText(remoteStart);
    if (!selection.scope()) {
        qCDebug(lcDatasetList) << "skipping fetch as no scope is selected";
        if (!self->_allLoaded) {
            self->_allLoaded = true;
            emit self->changed();
        }
        co_return;
    }
    qCDebug(lcDatasetList) << "fetching datasets";
    const std::optional<int64_t> noPaging;
    auto remoteCall =
        ApiClient::instance().getMeasurementsList(remoteStart, noPaging, noPaging, self->_cancel);
    auto localCall = LocalDbManager::instance().getDatasetsLocal(localStart, 1000, 0);
    std::optional<std::vector<DatasetDB>> remote, local;
    std::exception_ptr remoteFailure, localFailure;
    try {
        remote = co_await std::move(remoteCall);
    } catch (...) {
        remoteFailure = std::current_exception();
    }
    try {
        local = co_await std::move(localCall);
    } catch (...) {
        localFailure = std::current_exception();
    }
    if (stale()) {
        co_return;
    }
    bool changedState = false;
    if (remote) {
        qCDebug(lcDatasetList) << "listview - remote datasets retireved" << remote->size();
        traceFiles(*remote);
        changedState = !remote->empty();
        if (!co_await addInParts(self, generation, std::move(*remote))) {
            co_return;
        }
        // The service answers again: after a failed poll its pages are asked for once more. The
        // failure of a page stays until a page arrives.
        if (!self->_serviceFailure.isEmpty() && !self->_servicePageFailed) {
            self->_serviceFailure.clear();
            changedState = true;
        }
        self->serviceAnswered();
    } else {
        const QString before = self->_serviceFailure;
        self->serviceFailed(remoteFailure, false);
        changedState = changedState || self->_serviceFailure != before;
        // Each failed poll waits longer for the next, so a service that fails every answer is
        // not asked for all of it every few seconds.
        ++self->_failedPolls;
        self->applyPollInterval();
    }
    if (local) {
        changedState = changedState || !local->empty();
        if (!co_await addInParts(self, generation, std::move(*local))) {
            co_return;
        }
        self->_localPollFailed = false;
    } else if (!self->_localPollFailed) {
        // One report per run of failures, not one every 5 s.
        self->_localPollFailed = true;
        reportUncaughtError(localFailure);
    }
    if (changedState) {
        qCDebug(lcDatasetList) << "total merged dataset" << self->_list->datasets().size();
        emit self->changed();
    }
}

}  // namespace sorvan::app
