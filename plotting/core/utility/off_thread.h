#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QString>

#include "common/bounded_text.h"

class QThreadPool;

namespace sorvan::plot {

// The threads that make what the plots show (reduced data, image codes and pixels, the line's
// columns), so that the window's thread only hands results over. Waited for when the
// application object goes.
QThreadPool& plotWorkers();

// The text a plot or a tile shows for a failure: plain words for a lack of memory
// (std::bad_alloc and its kind, and std::length_error, which a container too large to make
// raises), the failure's own text otherwise, at most maxLength long: the names a failure
// quotes are cut in the middle to fit (SentenceError), other texts at the end.
QString failureText(std::exception_ptr failure, qsizetype maxLength = kShownTextLength);
// The words of failureText as a Sentence, for a message that quotes the failure as its reason.
Sentence failureSentence(std::exception_ptr failure);
// Whether the failure is a lack of memory: std::bad_alloc and its kind, or std::length_error.
bool isLackOfMemory(const std::exception_ptr& failure);
// The failure's own words: a SentenceError's sentence, another exception's text; none for a
// failure that is no exception of the standard library's kind.
std::optional<Sentence> failureWords(const std::exception_ptr& failure);
// The same failure whole, for the tool tip of its text (within kShownMessageLength).
QString failureToolTip(std::exception_ptr failure);

// Runs body(0) .. body(count - 1) on the calling thread and on the plot workers that are idle
// now, each index once, and returns when all have run; a worker may call it (no worker is waited
// for that has not started). The first failure of a body is raised here, once all have ended.
// For one large preparation split into parts.
void runOnIdleWorkers(std::size_t count, const std::function<void(std::size_t)>& body);

// What a preparation gave: its value, or the text of its failure.
template <typename R>
struct Outcome
{
    std::optional<R> value;
    QString error;
};

// Set by the owner of a preparation that no longer wants its result; the work may stop early.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline CancelFlag makeCancelFlag()
{
    return std::make_shared<std::atomic<bool>>(false);
}

namespace detail {

void startOnPlotWorkers(std::function<void()> job);

// Lives on the thread that started a preparation until the outcome is handed over there; it
// holds what the caller's completion holds, so that all of it is released on that thread.
template <typename R>
class Handover : public QObject
{
public:
    explicit Handover(std::function<void(Outcome<R>)> done) : _done(std::move(done)) {}

    void finish(Outcome<R> outcome)
    {
        std::function<void(Outcome<R>)> done = std::move(_done);
        delete this;
        done(std::move(outcome));
    }

private:
    std::function<void(Outcome<R>)> _done;
};

}  // namespace detail

// Runs work on a plot worker, then done with its outcome on the calling thread, from its event
// loop (the calling thread needs one). work's captures are released on the worker, done's on
// the calling thread. done always runs, also after a failure.
template <typename R>
void runOffThread(std::function<R()> work, std::function<void(Outcome<R>)> done)
{
    auto* handover = new detail::Handover<R>(std::move(done));
    detail::startOnPlotWorkers([work = std::move(work), handover]() mutable {
        auto outcome = std::make_shared<Outcome<R>>();
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = failureText(std::current_exception());
        }
        work = nullptr;
        QMetaObject::invokeMethod(
            handover, [handover, outcome] { handover->finish(std::move(*outcome)); },
            Qt::QueuedConnection);
    });
}

}  // namespace sorvan::plot
