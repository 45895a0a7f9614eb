/*
 * Keeps one shared pool of plot workers, turns a captured failure into the words a plot shows, and
 * splits one job's indices between the caller and whichever workers are idle. The pool is made on
 * first use and drained by a post routine when the application object goes. Failure words are
 * picked in layers: lack of memory first, then the failure's own words, then a fixed fallback.
 */
#include "plotting/core/utility/off_thread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include "common/bounded_text.h"

namespace sorvan::plot {

namespace {

QThreadPool* makePool()
{
    auto* pool = new QThreadPool;
    pool->setObjectName(QStringLiteral("plot workers"));
    // At least two threads, however few cores idealThreadCount reports.
    pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    // Finished before the application object goes, so that no worker hands a result over to
    // a loop that is no longer there. The pool itself is never deleted: a worker may still be
    // starting while static objects go.
    qAddPostRoutine([] {
        // clear drops queued jobs that have not started, so waitForDone waits only for running
        // ones.
        plotWorkers().clear();
        plotWorkers().waitForDone();
    });
    return pool;
}

}  // namespace

QThreadPool& plotWorkers()
{
    static QThreadPool* pool = makePool();
    return *pool;
}

bool isLackOfMemory(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::length_error&) {
        // A container asked to grow past its max_size throws length_error, so that also counts as
        // lack of memory.
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<Sentence> failureWords(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SentenceError& e) {
        return e.sentence();
    } catch (const std::exception& e) {
        return Sentence(std::string(e.what()));
    } catch (...) {
        return std::nullopt;
    }
}

Sentence failureSentence(std::exception_ptr failure)
{
    // Memory failures get fixed words, since what() of bad_alloc is only an implementation's
    // string.
    if (isLackOfMemory(failure)) {
        return Sentence("There is not enough memory to show these data.");
    }
    return failureWords(failure).value_or(Sentence("Unknown error"));
}

QString failureText(std::exception_ptr failure, qsizetype maxLength)
{
    return shownText(failureSentence(std::move(failure)), maxLength);
}

QString failureToolTip(std::exception_ptr failure)
{
    return failureText(std::move(failure), kShownMessageLength);
}

void runOnIdleWorkers(std::size_t count, const std::function<void(std::size_t)>& body)
{
    struct Shared
    {
        explicit Shared(std::size_t count, const std::function<void(std::size_t)>& body)
            : count(count), body(body)
        {}
        const std::size_t count;
        const std::function<void(std::size_t)>& body;  // only called while the caller waits
        std::atomic<std::size_t> next{0};
        std::mutex lock;
        std::condition_variable allDone;
        std::size_t done = 0;
        std::exception_ptr failure;
    };
    // Held by shared_ptr because a helper still reads next and releases the lock after the last
    // notify, which can be after this call returns.
    auto shared = std::make_shared<Shared>(count, body);
    const auto work = [shared] {
        // next++ is atomic, so each index goes to exactly one thread. With count 3 and two
        // threads, the indices 0, 1 and 2 are handed out, and 3 and 4 end the two loops.
        for (std::size_t i = shared->next++; i < shared->count; i = shared->next++) {
            // Caught per index so that done still counts a failed index; otherwise the caller
            // would wait for ever.
            std::exception_ptr failure;
            try {
                shared->body(i);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard hold(shared->lock);
            if (failure && !shared->failure) {
                shared->failure = failure;
            }
            if (++shared->done == shared->count) {
                shared->allDone.notify_all();
            }
        }
    };
    // Only workers that start at once help: one queued behind others would be waited for.
    for (std::size_t helper = 1; helper < count; ++helper) {
        // At most count - 1 helpers, because the caller is one worker too; asking stops at the
        // first refusal.
        if (!plotWorkers().tryStart(work)) {
            break;
        }
    }
    // With count 0 the loop does nothing and done == count already holds, so the wait returns at
    // once.
    work();
    std::unique_lock hold(shared->lock);
    shared->allDone.wait(hold, [&] { return shared->done == shared->count; });
    if (shared->failure) {
        // Raised only after every index has ended, so no helper still uses body, a reference into
        // the caller's frame.
        std::rethrow_exception(shared->failure);
    }
}

namespace detail {

void startOnPlotWorkers(std::function<void()> job)
{
    plotWorkers().start(std::move(job));
}

}  // namespace detail

}  // namespace sorvan::plot
