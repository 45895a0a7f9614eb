#pragma once

#include "app/core/async_utils.h"
#include "common/date_time.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace brannoc {
class CancelToken;
}

namespace sorvan::app {

class DatasetDB;
class DsListNotifier;
class QuerySelectionNotifier;

// Where a poll for newer datasets starts on one side: the newest date shown from that side (or,
// for an empty list, 1 January 1900 local time), but never before the selected day's start, so
// nothing from before the day enters the list. None: the side has no entry and no day is
// selected, so the search applies the selection alone.
std::optional<DateTime> pollStartDate(bool listEmpty, const std::optional<DateTime>& newestShown,
                                      const std::optional<DateTime>& selectedDay);

// Fills a DsListNotifier page by page from the service and the local database for the current
// selection (QuerySelectionNotifier::instance(), which the two searches read), starts over when
// the selection changes and polls every 5 s for newer datasets.
//
// Page fetches of one selection run one after the other in the order requested. A refresh (a new
// selection) does not wait for them: it cancels the service requests of the fetches and polls
// of the older selection, empties the list and fetches page 0 at once. A poll waits for the
// fetches requested before it and for the previous poll; fetches never wait for polls. Results
// that arrive after the selection changed are dropped, and a cancelled request is no failure.
//
// After a poll the service failed, the next waits twice as long, up to kPollBackoffLimit times
// the interval, until the service answers a poll or a page again; a refresh or a retry also
// starts the usual interval again.
//
// A fetch asks both sides at once, each at its own next page. A failed local side keeps what the
// fetch added and is shown through failure() until a retry, a refresh or its next page. A failed
// service side leaves the local rows: it is shown through serviceFailure(), and its failure never
// counts as a short page. After a page fetch failed on either side, no page is asked for by
// itself (neither for rows shown after a rebuild nor after a poll's merge) until a retry, a
// refresh, or a scroll of the user that shows the last rows, which asks the failed side again;
// the failure shows until that side's page arrives, while polls go on and may add rows. A
// service that fails only a poll is not asked for pages until a retry, a refresh or a poll that
// reaches it.
class MeasurementListLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr int kLoadMoreThreshold = 5;
    static constexpr int kPollIntervalMs = 5000;
    // The longest wait between polls while the service fails them, in intervals (5 min 20 s).
    static constexpr int kPollBackoffLimit = 64;

    // Subscribes to the selection, requests the first page and starts the poll timer.
    explicit MeasurementListLoader(DsListNotifier& list, QObject* parent = nullptr);
    ~MeasurementListLoader() override;

    // The list it fills; null once the list is gone (the page may drop it before the view).
    DsListNotifier* list() const { return _list; }

    int page() const { return _page; }
    bool allLoaded() const { return _allLoaded; }
    bool remoteExhausted() const { return _remoteExhausted; }
    bool localExhausted() const { return _localExhausted; }
    bool loadedOnce() const { return _loadedOnce; }
    // A fetch or refresh of the current selection is queued or running.
    bool isFetching() const { return _queuedFetches > 0; }
    // Text of the last fetch's failure of the local side; empty when it succeeded or was retried.
    const QString& failure() const { return _failure; }
    // The service could not be asked for the list (its failure as a sentence); empty while it
    // answers.
    const QString& serviceFailure() const { return _serviceFailure; }
    // A page fetch failed and no page has come from that side since: pages wait for the user.
    bool pagingHeld() const { return _servicePageFailed || !_failure.isEmpty(); }
    // Pages each side has delivered since the last refresh.
    int remotePage() const { return _remotePage; }
    int localPage() const { return _localPage; }

    // Entries shown: page × 20 until everything is loaded, then all.
    int displayedCount() const;

    // Requests one page fetch; the task ends when it has run. Errors are reported, not thrown.
    QCoro::Task<void> fetch();
    // Starts over: cancels the requests of the fetches and polls before, empties the list and
    // fetches page 0 without waiting for them.
    QCoro::Task<void> refresh();
    // One poll for datasets newer than those shown.
    QCoro::Task<void> fetchLatestDatasets();
    // After a failed fetch: clears the failures and fetches the pages that failed again.
    void retry();
    // The view shows rows up to `lastVisibleRow`: near the end, ask for the next page (once a
    // first page has loaded, unless everything is loaded or a fetch is waiting). While paging is
    // held only a report `byUser` (after the user scrolled) asks, the failed sides included.
    void rowsShownUpTo(int lastVisibleRow, bool byUser = false);
    // How often the view has said which rows it shows, and the last row it gave (-1 before the
    // first time): what a test that no page was asked for rests on.
    int rowReports() const { return _rowReports; }
    int lastRowShown() const { return _lastRowShown; }

    // The usual time between polls; 0 stops the timer (tests drive polls themselves).
    void setPollInterval(int ms);
    // The time the timer now waits between polls: the usual one, longer after failed polls; 0
    // while it is stopped.
    int pollInterval() const;
    // Polls in a row whose service request failed.
    int failedPolls() const { return _failedPolls; }

signals:
    // The state the view shows changed (after a fetch, refresh or poll that changed something).
    void changed();
    // A refresh started: the view scrolls to the top.
    void scrollToTopRequested();
    // The service answered a fetch or poll again after it had failed (its failure no longer
    // shows): what else of the page failed to get from it may be asked again.
    void serviceRecovered();

private:
    void onSelectionChanged();
    void onPollTimer();
    QCoro::Task<void> enqueueFetch(bool refresh);
    static QCoro::Task<void> runQueuedFetch(std::shared_ptr<SharedOperation> previous,
                                            QPointer<MeasurementListLoader> self,
                                            uint64_t generation, bool refresh);
    // One page (after emptying the list for a refresh); whether the shown state changed.
    static QCoro::Task<bool> runFetch(QPointer<MeasurementListLoader> self, uint64_t generation,
                                      bool refresh);
    // Adds to the list, a long answer in parts; false when the list went stale on the way.
    static QCoro::Task<bool> addInParts(QPointer<MeasurementListLoader> self, uint64_t generation,
                                        std::vector<DatasetDB> datasets);
    static QCoro::Task<void> runPoll(std::shared_ptr<SharedOperation> fetchesBefore,
                                     std::shared_ptr<SharedOperation> pollBefore,
                                     QPointer<MeasurementListLoader> self, uint64_t generation);
    bool isCurrent(uint64_t generation) const { return generation == _generation; }
    bool asksService() const
    {
        return !_remoteExhausted && (_serviceFailure.isEmpty() || _askServiceAgain);
    }
    // A fetch now would ask at least one side.
    bool canFetchMore() const { return !_allLoaded && (asksService() || !_localExhausted); }
    // Records a failure of the service side (of a page fetch or of a poll); reports the first of
    // a run. The failure of a page stays shown over those of later polls.
    void serviceFailed(std::exception_ptr failure, bool page);
    // The service answered: after a failure, says it has recovered; polls wait the usual time.
    void serviceAnswered();
    // Polls wait the usual time again.
    void resetPollBackoff();
    // Sets the timer to the usual interval, doubled for each failed poll up to the limit.
    void applyPollInterval();

    QPointer<DsListNotifier> _list;
    int _page = 0;
    int _remotePage = 0;
    int _localPage = 0;
    bool _allLoaded = false;
    bool _remoteExhausted = false;
    bool _localExhausted = false;
    bool _loadedOnce = false;
    QString _failure;
    QString _serviceFailure;
    // Counts selection changes; work started for an older selection drops its results.
    uint64_t _generation = 0;
    int _queuedFetches = 0;
    int _rowReports = 0;
    int _lastRowShown = -1;
    bool _localPollFailed = false;
    // The failure shown for the service is that of a page fetch.
    bool _servicePageFailed = false;
    // The user asked for more while the service's failure shows: the next fetch asks it again.
    bool _askServiceAgain = false;
    // The service failed since it last answered (a retry clears the shown failure, not this).
    bool _serviceDown = false;
    std::shared_ptr<SharedOperation> _lastFetch;
    std::shared_ptr<SharedOperation> _lastPoll;
    // Cancels the service requests of the current selection's fetches and polls.
    std::shared_ptr<brannoc::CancelToken> _cancel;
    QTimer _pollTimer;
    int _basePollInterval = kPollIntervalMs;
    int _failedPolls = 0;
};

}  // namespace sorvan::app
