#pragma once

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "local_db/sqlite_connection.h"

namespace sorvan::db {

// The one database connection and the background worker that owns it. The
// worker runs jobs one at a time in arrival order; the file is opened (and set
// up) by the first job. Results come back as QFutures, which QCoro awaits on
// the caller's event loop.
class DatabaseExecutor
{
public:
    using PathProvider = std::function<std::string()>;
    using Setup = std::function<void(SqliteConnection&)>;

    // Nothing is opened or created here.
    explicit DatabaseExecutor(PathProvider path);
    ~DatabaseExecutor();  // runs what is queued, then closes the file
    DatabaseExecutor(const DatabaseExecutor&) = delete;
    DatabaseExecutor& operator=(const DatabaseExecutor&) = delete;

    // Runs on the worker right after the file is opened; a throw fails the opening.
    void setSetup(Setup setup);

    static constexpr int kBusyTimeoutMs = 5000;

    // Queues fn(SqliteConnection&) and gives its result (or its exception).
    template <class F>
    auto submit(F fn) -> QFuture<std::invoke_result_t<F&, SqliteConnection&>>
    {
        using R = std::invoke_result_t<F&, SqliteConnection&>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([this, promise, fn = std::move(fn)]() mutable {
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
            promise->finish();
        });
        return future;
    }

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
    void post(std::function<void()> job);
    void loop();
    // Worker only. Opens on first use; after a failed opening the next job tries again.
    SqliteConnection& connection();

    PathProvider _path;
    Setup _setup;
    std::unique_ptr<SqliteConnection> _connection;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::thread _worker;
};

}  // namespace sorvan::db
