/*
 * Runs all database work on one worker thread. post() queues jobs and starts that thread on
 * demand. loop() takes jobs one at a time under _mutex and gives retries that are due precedence
 * over new jobs. Lasting work goes through firstTry and tryLasting; when SQLite reports the
 * database held, the work moves to _refused, and retryRefused repeats it with a doubling delay.
 * close() sets a deadline and joins the worker, which hands whatever is still queued or refused to
 * refuseAfterClose.
 */
#include "local_db/database_executor.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace sorvan::db {

namespace {

bool heldCode(int code)
{
    // Extended result codes carry the primary code in the low byte, so extended busy and locked
    // codes also count as held.
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace

bool refusedAsHeld(const std::exception_ptr& error)
{
    if (!error) {
        return false;
    }
    try {
        // Rethrowing is how the exception's type is inspected; anything other than SqliteError is
        // not a hold.
        std::rethrow_exception(error);
    } catch (const SqliteError& e) {
        return heldCode(e.code());
    } catch (...) {
    }
    return false;
}

DatabaseExecutor::DatabaseExecutor(PathProvider path) : _path(std::move(path)) {}

DatabaseExecutor::~DatabaseExecutor()
{
    close();
}

void DatabaseExecutor::setSetup(Setup setup)
{
    std::lock_guard lock(_mutex);
    _setup = std::move(setup);
}

void DatabaseExecutor::post(Job job)
{
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
        // The worker starts on demand, and starts again after close() has joined it.
        if (!_worker.joinable())
            _worker = std::thread([this] { loop(); });
    }
    // The notify comes after the lock is released, so the woken worker does not block on it at
    // once.
    _wake.notify_one();
}

QFuture<void> DatabaseExecutor::queueLasting(std::string what,
                                             std::function<void(SqliteConnection&)> work,
                                             std::function<void()> onHeld, bool named)
{
    auto job = std::make_shared<Lasting>();
    job->what = std::move(what);
    job->named = named;
    job->work = std::move(work);
    job->onHeld = std::move(onHeld);
    job->promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = job->promise->future();
    job->promise->start();
    post(Job{nullptr, std::move(job)});
    return future;
}

QFuture<void> DatabaseExecutor::whenAnswering()
{
    // This probe is unnamed, so close() never lists it as unwritten, though its future still fails
    // with NotRunError.
    return queueLasting(
        "a read", [](SqliteConnection& c) { c.query("SELECT 1 FROM sqlite_master LIMIT 1"); }, {},
        false);
}

std::vector<DatabaseExecutor::Unwritten> DatabaseExecutor::close(std::chrono::milliseconds bound)
{
    {
        std::lock_guard lock(_mutex);
        if (!_worker.joinable())
            return {};
        _stopping = true;
        _closeBy = Clock::now() + bound;
    }
    _wake.notify_all();
    _worker.join();
    std::lock_guard lock(_mutex);
    // Cleared after the join so that a later post() can start a fresh worker.
    _stopping = false;
    return std::exchange(_unwritten, {});
}

void DatabaseExecutor::loop()
{
    for (;;) {
        enum class Next { job, retry, end };
        Next next = Next::end;
        Job job;
        bool closing = false;
        std::deque<Job> left;
        {
            std::unique_lock lock(_mutex);
            for (;;) {
                const Clock::time_point now = Clock::now();
                closing = _stopping;
                // The checks are ordered: a passed close deadline ends the loop, then retries that
                // are due run, then new jobs, then a close with nothing left ends it.
                if (_stopping && now >= _closeBy) {
                    next = Next::end;
                    break;
                }
                if (!_refused.empty() && now >= _retryAt) {
                    next = Next::retry;  // the oldest work first
                    break;
                }
                if (!_jobs.empty()) {
                    job = std::move(_jobs.front());
                    _jobs.pop_front();
                    next = Next::job;
                    break;
                }
                if (_stopping && _refused.empty()) {
                    next = Next::end;  // everything queued has run
                    break;
                }
                if (_refused.empty()) {
                    _wake.wait(lock);
                } else {
                    // While retries are pending the wait is timed; during a close it wakes for the
                    // retry time or the deadline, whichever comes first.
                    _wake.wait_until(lock, _stopping ? std::min(_retryAt, _closeBy) : _retryAt);
                }
            }
            if (next == Next::end) {
                // Jobs that never started are taken out under the lock and refused outside it.
                left.swap(_jobs);
            }
        }
        if (next == Next::end) {
            refuseAfterClose(std::move(left));
            break;
        }
        if (next == Next::retry) {
            retryRefused(closing);
        } else if (job.lasting) {
            firstTry(std::move(job.lasting));
        } else {
            job.plain(true);
        }
    }
    // Dropping the connection closes the file; the next job opens it again.
    _connection.reset();
}

bool DatabaseExecutor::tryLasting(Lasting& job)
{
    try {
        job.work(connection());
    } catch (const SqliteError& e) {
        if (heldCode(e.code())) {
            job.refusal = e.what();
            _lastRefusal = job.refusal;
            // On a hold the promise is left unfinished, so the work can be tried again.
            return false;
        }
        job.promise->setException(std::current_exception());
    } catch (...) {
        job.promise->setException(std::current_exception());
    }
    job.promise->finish();
    return true;
}

void DatabaseExecutor::firstTry(std::shared_ptr<Lasting> job)
{
    // Queuing behind refused work keeps lasting work in submission order, even if the database
    // would accept this work now.
    if (!_refused.empty()) {
        // The database is held: behind the older lasting work, in order.
        _refused.push_back(std::move(job));
        tellHeld(*_refused.back());
        return;
    }
    if (!tryLasting(*job)) {
        _refused.push_back(std::move(job));
        _retryDelay = kFirstRetryDelay;
        _retryAt = Clock::now() + _retryDelay;
        tellHeld(*_refused.back());
    }
}

void DatabaseExecutor::tellHeld(Lasting& job)
{
    if (job.onHeld) {
        std::exchange(job.onHeld, {})();
    }
}

void DatabaseExecutor::retryRefused(bool closing)
{
    while (!_refused.empty()) {
        if (!tryLasting(*_refused.front())) {
            // Example delays: 100 ms after the first refusal, then 200 and 400, then 500 from then
            // on.
            _retryDelay = std::min(_retryDelay * 2, kLongestRetryDelay);
            _retryAt = Clock::now() + _retryDelay;
            return;
        }
        _refused.pop_front();
        if (_refused.empty()) {
            _lastRefusal.clear();
        }
        // During a close the deadline is checked after each success; refuseAfterClose then ends
        // whatever remains.
        if (closing) {
            std::lock_guard lock(_mutex);
            if (Clock::now() >= _closeBy) {
                return;
            }
        }
    }
    // With all refused work done, the next refusal starts again at the shortest delay.
    _retryDelay = kFirstRetryDelay;
}

void DatabaseExecutor::refuseAfterClose(std::deque<Job> left)
{
    auto undone = [this](Lasting& job) {
        // Work queued behind refused work met the same hold.
        if (job.refusal.empty()) {
            // Work queued behind a refusal never made its own try, so it takes the last refusal
            // text.
            job.refusal = _lastRefusal;
        }
        if (job.named) {
            _unwritten.push_back({job.what, job.refusal.empty()
                                                ? "it was not reached before the close"
                                                : job.refusal});
        }
        job.promise->setException(std::make_exception_ptr(
            NotRunError("The local database was closed before this was done" +
                        (job.refusal.empty() ? std::string() : " (" + job.refusal + ")"))));
        job.promise->finish();
    };
    for (const std::shared_ptr<Lasting>& job : _refused) {
        undone(*job);
    }
    _refused.clear();
    _retryDelay = kFirstRetryDelay;
    for (Job& job : left) {
        if (job.lasting) {
            undone(*job.lasting);
        } else {
            // A plain job sets NotRunError on its own promise when told false.
            job.plain(false);
        }
    }
    _lastRefusal.clear();
}

SqliteConnection& DatabaseExecutor::connection()
{
    if (_connection)
        return *_connection;
    Setup setup;
    {
        std::lock_guard lock(_mutex);
        // The setup is copied under the lock because setSetup may run on another thread; the setup
        // itself runs outside the lock.
        setup = _setup;
    }
    auto connection = std::make_unique<SqliteConnection>(_path());
    sqlite3_busy_timeout(connection->handle(), kBusyTimeoutMs);
    if (setup)
        setup(*connection);
    // Stored only after the setup succeeds; a throwing open or setup leaves it unset, so the next
    // job opens the file again.
    _connection = std::move(connection);
    return *_connection;
}

}  // namespace sorvan::db
