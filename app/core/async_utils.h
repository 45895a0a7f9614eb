#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

namespace sorvan::app {

// Receives the failures of work that nobody awaits (stores, log-out clean-up, markings). The
// program installs a handler that writes them to the log file; the default prints to the console.
using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;
void setUncaughtErrorHandler(UncaughtErrorHandler handler);
void reportUncaughtError(std::exception_ptr error);

// Runs the task to its end without anyone awaiting it; an escaping exception goes to the
// uncaught-error handler.
void startDetached(QCoro::Task<void> task);

// One piece of asynchronous work that several callers may wait for (a QCoro::Task can be awaited
// only once). The work starts at construction; every wait() completes after it, rethrowing its
// failure.
class SharedOperation : public QObject, public std::enable_shared_from_this<SharedOperation>
{
    Q_OBJECT
public:
    static std::shared_ptr<SharedOperation> start(std::function<QCoro::Task<void>()> work);

    bool isDone() const { return _done; }
    bool failed() const { return static_cast<bool>(_error); }
    QCoro::Task<void> wait();

signals:
    void finished();

private:
    SharedOperation() = default;
    static QCoro::Task<void> run(std::shared_ptr<SharedOperation> self,
                                 std::function<QCoro::Task<void>()> work);

    bool _done = false;
    std::exception_ptr _error;
};

// Runs operations one after the other, in the order they were queued; a failure of one does not
// keep the later ones from running.
class SerialQueue
{
public:
    QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> work);

private:
    std::shared_ptr<SharedOperation> _last;
};

// Note for coroutine code built with g++ 12: a lambda written inside a co_await expression, e.g.
// `co_await queue.enqueue([x] { ... })`, has its captures destroyed twice. Name it first:
// `std::function<...> job = [x] { ... }; co_await queue.enqueue(std::move(job));`.
// It also moves from the operand of `co_return member_or_element;`: copy into a local first, and
// destroys default-argument temporaries of a co_await expression too early: pass every argument.

// Text of an exception for traces.
QString describeException(std::exception_ptr error);

}  // namespace sorvan::app
