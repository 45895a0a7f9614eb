#pragma once

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "local_db/sqlite_connection.h"

namespace sorvan::db {

// Whether SQLite refused the work because another connection holds the database (busy or
// locked, after the busy wait): the work may succeed once the holder lets go.
bool refusedAsHeld(const std::exception_ptr& error);

// What a queued statement's caller receives when close() ended before the statement ran.
class NotRunError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The one database connection and the background worker that owns it. The worker runs jobs one
// at a time in arrival order; the file is opened (and set up) by the first job. Results come
// back as QFutures, which QCoro awaits on the caller's event loop.
//
// Lasting work (submitLasting) is work that must not be lost: when the database refuses it as
// held, it is tried again, after a short wait that doubles up to kLongestRetryDelay, until it is
// done or fails for another reason; meanwhile the other jobs run. Lasting work keeps its order.
class DatabaseExecutor
{
public:
    using Clock = std::chrono::steady_clock;
    using PathProvider = std::function<std::string()>;
    using Setup = std::function<void(SqliteConnection&)>;

    // Lasting work that close() could not finish, and the last reason the database gave.
    struct Unwritten
    {
        std::string what;
        std::string reason;
    };

    // Nothing is opened or created here.
    explicit DatabaseExecutor(PathProvider path);
    ~DatabaseExecutor();  // close()
    DatabaseExecutor(const DatabaseExecutor&) = delete;
    DatabaseExecutor& operator=(const DatabaseExecutor&) = delete;

    // Runs on the worker right after the file is opened; a throw fails the opening.
    void setSetup(Setup setup);

    static constexpr int kBusyTimeoutMs = 5000;
    static constexpr std::chrono::milliseconds kFirstRetryDelay{100};
    static constexpr std::chrono::milliseconds kLongestRetryDelay{500};
    // How long close() goes on starting queued work; a try started by then still has its busy
    // wait, so close() takes at most this plus kBusyTimeoutMs and the work's own time.
    static constexpr std::chrono::milliseconds kCloseBound{10000};

    // Queues fn(SqliteConnection&) and gives its result (or its exception).
    template <class F>
    auto submit(F fn) -> QFuture<std::invoke_result_t<F&, SqliteConnection&>>
    {
        using R = std::invoke_result_t<F&, SqliteConnection&>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post(Job{[this, promise, fn = std::move(fn)](bool run) mutable {
                     if (!run) {
                         promise->setException(std::make_exception_ptr(
                             NotRunError("The local database was closed before this ran")));
                     } else {
                         try {
                             SqliteConnection& c = connection();
                             if constexpr (std::is_void_v<R>) {
                                 fn(c);
                             } else {
                                 promise->addResult(fn(c));
                             }
                         } catch (...) {
                             promise->setException(std::current_exception());
                         }
                     }
                     promise->finish();
                 },
                 nullptr});
        return future;
    }

    // Queues lasting work; the future finishes once it is done, or fails with a reason other
    // than the database being held. `what` names it where close() has to leave it undone.
    // `onHeld`, when given, is called once on the worker (it must not throw) when the work
    // starts waiting for another program's hold: its first try was refused after the busy wait,
    // or it queued behind lasting work that was. Work written at its first try never calls it.
    template <class F>
    QFuture<void> submitLasting(std::string what, F fn, std::function<void()> onHeld = {})
    {
        return queueLasting(std::move(what), std::function<void(SqliteConnection&)>(std::move(fn)),
                            std::move(onHeld), true);
    }

    // Finishes once the database answers a read, asked as lasting work is (after the lasting
    // work queued before it).
    QFuture<void> whenAnswering();

    // Runs what is queued, lasting work the database refused included, starting work for at
    // most `bound`; then closes the file. Gives the lasting work left undone; the callers of
    // work left unrun get NotRunError. Quick when nothing is queued. The next job opens the file
    // again.
    std::vector<Unwritten> close(std::chrono::milliseconds bound = kCloseBound);

    // The same as a task: `co_await executor.run(...)`.
    template <class F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>>
    {
        return awaitFuture(submit(std::move(fn)));
    }

    // Inside coroutines keep the future in a named local before awaiting it:
    // g++ 12 mishandles non-trivial temporaries inside co_await expressions.
    template <class R>
    static QCoro::Task<R> awaitFuture(QFuture<R> future)
    {
        if constexpr (std::is_void_v<R>) {
            co_await future;
        } else {
            co_return co_await future;
        }
    }

private:
    struct Lasting
    {
        std::string what;
        bool named = true;  // reported by close() when left undone
        std::function<void(SqliteConnection&)> work;
        std::function<void()> onHeld;
        std::shared_ptr<QPromise<void>> promise;
        std::string refusal;  // the database's words at the last refusal
    };
    struct Job
    {
        std::function<void(bool run)> plain;  // told false when it will not run
        std::shared_ptr<Lasting> lasting;     // or lasting work, on its first try
    };

    QFuture<void> queueLasting(std::string what, std::function<void(SqliteConnection&)> work,
                               std::function<void()> onHeld, bool named);
    void post(Job job);
    void loop();
    // Worker only. False when the database refused it as held.
    bool tryLasting(Lasting& job);
    void firstTry(std::shared_ptr<Lasting> job);
    // Worker only: calls the work's onHeld, the first time only.
    static void tellHeld(Lasting& job);
    void retryRefused(bool closing);
    void refuseAfterClose(std::deque<Job> left);
    // Worker only. Opens on first use; after a failed opening the next job tries again.
    SqliteConnection& connection();

    PathProvider _path;
    Setup _setup;
    std::unique_ptr<SqliteConnection> _connection;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    Clock::time_point _closeBy;
    std::thread _worker;

    // Worker only (read by close() after the worker has ended): lasting work the database
    // refused as held, oldest first, tried again from _retryAt.
    std::deque<std::shared_ptr<Lasting>> _refused;
    Clock::time_point _retryAt;
    std::chrono::milliseconds _retryDelay = kFirstRetryDelay;
    std::string _lastRefusal;  // while work is refused
    std::vector<Unwritten> _unwritten;
};

}  // namespace sorvan::db
