#include "local_db/database_executor.h"

#include <sqlite3.h>

namespace sorvan::db {

DatabaseExecutor::DatabaseExecutor(PathProvider path) : _path(std::move(path)) {}

DatabaseExecutor::~DatabaseExecutor()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_worker.joinable())
        _worker.join();
}

void DatabaseExecutor::setSetup(Setup setup)
{
    std::lock_guard lock(_mutex);
    _setup = std::move(setup);
}

void DatabaseExecutor::post(std::function<void()> job)
{
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
        if (!_worker.joinable())
            _worker = std::thread([this] { loop(); });
    }
    _wake.notify_one();
}

void DatabaseExecutor::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty())
                break;  // stopping, and everything queued has run
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job();
    }
    _connection.reset();
}

SqliteConnection& DatabaseExecutor::connection()
{
    if (_connection)
        return *_connection;
    Setup setup;
    {
        std::lock_guard lock(_mutex);
        setup = _setup;
    }
    auto connection = std::make_unique<SqliteConnection>(_path());
    sqlite3_busy_timeout(connection->handle(), kBusyTimeoutMs);
    if (setup)
        setup(*connection);
    _connection = std::move(connection);
    return *_connection;
}

}  // namespace sorvan::db
