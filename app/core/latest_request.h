#pragma once

#include "app/core/async_utils.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <utility>

namespace sorvan::app {

// Numbers the requests of one control so that only the answer to the newest is applied: an older
// answer that arrives last is dropped instead of overwriting the newer one.
class LatestRequest
{
public:
    using Ticket = uint64_t;

    // Starts a request; every ticket handed out before is outdated from now on.
    Ticket next() { return ++_newest; }
    bool isNewest(Ticket ticket) const { return ticket == _newest; }
    // Outdates every running request without starting one.
    void invalidate() { ++_newest; }
    // Requests started through start() whose answer or failure has not come back yet, outdated
    // ones included.
    int running() const { return _running; }

    // Runs the task as the newest request. `done(result, error)` gets its result (a default value
    // when it failed) and its failure, but only while `owner` lives and no newer request has been
    // started or invalidated since. The guard must live as long as the owner (be its member).
    template <typename T, typename Done>
    void start(QObject* owner, QCoro::Task<T> task, Done done)
    {
        ++_running;
        run<T>(QPointer<QObject>(owner), this, next(), std::move(task), std::move(done));
    }

private:
    template <typename T, typename Done>
    static QCoro::Task<void> run(QPointer<QObject> owner, LatestRequest* guard, Ticket ticket,
                                 QCoro::Task<T> task, Done done)
    {
        T result{};
        std::exception_ptr error;
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        if (!owner) {
            co_return;  // the guard went with its owner
        }
        --guard->_running;
        if (guard->isNewest(ticket)) {
            try {
                done(std::move(result), error);
            } catch (...) {
                reportUncaughtError(std::current_exception());
            }
        }
    }

    Ticket _newest = 0;
    int _running = 0;
};

}  // namespace sorvan::app
