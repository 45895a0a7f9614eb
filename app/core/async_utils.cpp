/*
 * Exceptions from coroutines that nobody awaits are routed to one process-wide handler, or printed
 * to the console when no handler is set or the handler throws. SharedOperation lets many callers
 * await one piece of work. start launches run, which keeps the object alive, records any
 * exception, sets _done and then emits finished. wait either returns at once or suspends on that
 * signal, then rethrows the stored failure. SerialQueue chains each new operation behind the one
 * queued last.
 */
#include "app/core/async_utils.h"

#include "app/core/console.h"

#include <qcoro/qcorosignal.h>

#include <mutex>

namespace sorvan::app {

namespace {

UncaughtErrorHandler& handlerSlot()
{
    // A function-local static, so it is built on first use. It stays an empty std::function until
    // setUncaughtErrorHandler is called.
    static UncaughtErrorHandler handler;
    return handler;
}

QCoro::Task<void> runGuarded(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // Without this catch, the failure would be stored in the task that startDetached drops and
        // would never surface.
        reportUncaughtError(std::current_exception());
    }
}

}  // namespace

void setUncaughtErrorHandler(UncaughtErrorHandler handler)
{
    handlerSlot() = std::move(handler);
}

void reportUncaughtError(std::exception_ptr error)
{
    // An empty std::function converts to false, so with no handler installed the report goes
    // straight to the console.
    if (auto& handler = handlerSlot()) {
        try {
            handler(error);
            return;
        } catch (...) {
            // A failing handler must not take the program down; fall back to the console.
        }
    }
    consoleError(QStringLiteral("Uncaught asynchronous error: ") + describeException(error));
}

void startDetached(QCoro::Task<void> task)
{
    // The returned task is dropped at once; QCoro keeps the coroutine alive until it ends.
    runGuarded(std::move(task));
}

std::shared_ptr<SharedOperation> SharedOperation::start(std::function<QCoro::Task<void>()> work)
{
    // Plain new is used because the constructor is private, which make_shared cannot reach.
    std::shared_ptr<SharedOperation> op(new SharedOperation());
    // The coroutine holds its own shared_ptr, so the operation lives until the work ends even if
    // every caller lets go of it.
    run(op, std::move(work));
    return op;
}

QCoro::Task<void> SharedOperation::run(std::shared_ptr<SharedOperation> self,
                                       std::function<QCoro::Task<void>()> work)
{
    try {
        co_await work();
    } catch (...) {
        self->_error = std::current_exception();
    }
    // _done is set before the signal, so a wait() that starts after this point does not subscribe
    // to a signal that has already fired.
    self->_done = true;
    emit self->finished();
}

QCoro::Task<void> SharedOperation::wait()
{
    // Keeps the operation alive while this coroutine is suspended.
    auto self = shared_from_this();
    if (!_done) {
        co_await qCoro(this, &SharedOperation::finished);
    }
    if (_error) {
        std::rethrow_exception(_error);
    }
}

QCoro::Task<void> SerialQueue::enqueue(std::function<QCoro::Task<void>()> work)
{
    // The predecessor is captured before _last moves on to the new operation.
    auto previous = _last;
    auto op = SharedOperation::start([previous, work = std::move(work)]() -> QCoro::Task<void> {
        // A predecessor that has already finished, or an empty queue, lets the work start at once.
        if (previous && !previous->isDone()) {
            try {
                co_await previous->wait();
            } catch (...) {
                // The earlier failure belongs to its own caller.
            }
        }
        co_await work();
    });
    _last = op;
    // The caller gets only this work's own failure, never a predecessor's.
    co_await op->wait();
}

QString describeException(std::exception_ptr error)
{
    if (!error) {
        return QStringLiteral("(no error)");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace sorvan::app
