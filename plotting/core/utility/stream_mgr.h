#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include "plotting/core/utility/off_thread.h"

namespace sorvan::plot {

// The output of a job runner: one listener, which receives results and
// failures in order, always from the event loop after the work that produced
// them has returned. What arrives before the listener attaches is kept.
template <typename Result>
class ResultStream
{
public:
    using DataListener = std::function<void(const Result&)>;
    using ErrorListener = std::function<void(const QString&)>;
    using DoneListener = std::function<void()>;

    ResultStream() : _context(std::make_unique<QObject>()) {}
    ResultStream(const ResultStream&) = delete;
    ResultStream& operator=(const ResultStream&) = delete;

    // A second listener raises std::logic_error.
    void listen(DataListener onData, ErrorListener onError = {}, DoneListener onDone = {})
    {
        if (_listening) {
            throw std::logic_error("Stream has already been listened to.");
        }
        _listening = true;
        _onData = std::move(onData);
        _onError = std::move(onError);
        _onDone = std::move(onDone);
        schedule();
    }

    // The same for a listener that lives in an object: what arrives after it is gone goes
    // nowhere (the stream may outlive the view that listens to it).
    template <typename Owner, typename OnData, typename OnError>
    void listen(Owner* owner, OnData onData, OnError onError)
    {
        const QPointer<Owner> alive(owner);
        listen(
            [alive, onData](const Result& r) {
                if (alive) {
                    (alive->*onData)(r);
                }
            },
            [alive, onError](const QString& e) {
                if (alive) {
                    (alive->*onError)(e);
                }
            });
    }

    bool hasListener() const noexcept { return _listening; }
    bool isClosed() const noexcept { return _closed; }

    // After close() further events are dropped.
    void add(Result result) { push(Event{Event::data, std::move(result), {}}); }
    void addError(QString message) { push(Event{Event::error, std::nullopt, std::move(message)}); }
    void close()
    {
        if (_closed) {
            return;
        }
        push(Event{Event::done, std::nullopt, {}});
        _closed = true;
    }

private:
    struct Event
    {
        enum Kind { data, error, done } kind;
        std::optional<Result> result;
        QString message;
    };

    void push(Event event)
    {
        if (_closed) {
            return;
        }
        _pending.push_back(std::move(event));
        schedule();
    }

    void schedule()
    {
        if (!_listening || _scheduled || _pending.empty()) {
            return;
        }
        _scheduled = true;
        // The context dies with the stream, and queued calls to it with it.
        QMetaObject::invokeMethod(
            _context.get(), [this] { deliver(); }, Qt::QueuedConnection);
    }

    void deliver()
    {
        _scheduled = false;
        // A listener may add events or drop the last reference to the runner;
        // take one event at a time and re-check.
        while (!_pending.empty()) {
            Event event = std::move(_pending.front());
            _pending.pop_front();
            QPointer<QObject> alive(_context.get());
            switch (event.kind) {
                case Event::data:
                    if (_onData) {
                        _onData(*event.result);
                    }
                    break;
                case Event::error:
                    if (_onError) {
                        _onError(event.message);
                    }
                    break;
                case Event::done:
                    if (_onDone) {
                        _onDone();
                    }
                    break;
            }
            if (alive.isNull()) {
                return;
            }
        }
    }

    std::unique_ptr<QObject> _context;
    std::deque<Event> _pending;
    DataListener _onData;
    ErrorListener _onError;
    DoneListener _onDone;
    bool _listening = false;
    bool _scheduled = false;
    bool _closed = false;
};

// A plot's job runner: runs one kind of job for a stream of requests, one at a
// time. A request that arrives while a job runs is only remembered; when the
// job ends, the newest remembered request runs once, and the ones between are
// dropped. Results go to stream().
//
// Synchronous mode: the job returns its result. Asynchronous mode: the job
// gets the request's values, its job id and the runner, and later calls
// stream().add() (or addError()) and callHasFinished(job id) itself.
//
// A job that raises does not stop the runner: the failure goes to the stream
// as an error text (failureText: plain words for a lack of memory), the job
// counts as finished and the next request runs.
template <typename Result, typename... Args>
class StreamMgr : public std::enable_shared_from_this<StreamMgr<Result, Args...>>
{
    static_assert(sizeof...(Args) <= 5, "tooo many arguments provided.");

public:
    using SyncJob = std::function<Result(const Args&...)>;
    using AsyncJob = std::function<void(const Args&..., std::int64_t, std::shared_ptr<StreamMgr>)>;

    static std::shared_ptr<StreamMgr> create(SyncJob job)
    {
        return std::shared_ptr<StreamMgr>(new StreamMgr(std::move(job), AsyncJob{}));
    }
    static std::shared_ptr<StreamMgr> createAsync(AsyncJob job)
    {
        return std::shared_ptr<StreamMgr>(new StreamMgr(SyncJob{}, std::move(job)));
    }

    StreamMgr(const StreamMgr&) = delete;
    StreamMgr& operator=(const StreamMgr&) = delete;

    ResultStream<Result>& stream() noexcept { return _stream; }
    bool runningAsyncFunction() const noexcept { return static_cast<bool>(_asyncJob); }
    bool busy() const noexcept { return _busy; }
    std::int64_t counter() const noexcept { return _counter; }

    // Records a request and runs it at once unless a job is running.
    void launchNewJob(Args... args)
    {
        _mostResentCallArg.emplace(std::move(args)...);
        ++_counter;
        if (!_busy) {
            _busy = true;
            start(_counter);
        }
    }

    // Ends the running job. Ids of jobs that are not running are ignored.
    void callHasFinished(std::int64_t jobId)
    {
        if (!_busy || jobId != _runningId) {
            return;
        }
        if (jobId == _counter) {
            _busy = false;
            return;
        }
        start(_counter);
    }

    // A failed asynchronous job: reports the failure and ends the job.
    void jobFailed(std::int64_t jobId, const QString& message)
    {
        if (_busy && jobId == _runningId) {
            _stream.addError(message);
        }
        callHasFinished(jobId);
    }

    // Ends an asynchronous job with what runOffThread gave: its result onto the stream, or its
    // failure.
    void finishJob(std::int64_t jobId, Outcome<Result> outcome)
    {
        if (!outcome.value) {
            jobFailed(jobId, outcome.error);
            return;
        }
        _stream.add(std::move(*outcome.value));
        callHasFinished(jobId);
    }

    void close() { _stream.close(); }

private:
    StreamMgr(SyncJob sync, AsyncJob async) : _syncJob(std::move(sync)), _asyncJob(std::move(async))
    {}

    // A job that requests or finishes from inside its own run queues the next
    // run here instead of nesting one call in another.
    void start(std::int64_t jobId)
    {
        _runningId = jobId;
        if (_dispatching) {
            _rerun = true;
            return;
        }
        _dispatching = true;
        do {
            _rerun = false;
            jobCalculator(_runningId);
        } while (_rerun);
        _dispatching = false;
    }

    void jobCalculator(std::int64_t jobId)
    {
        // Copied: a request made by the job itself replaces the stored one.
        const std::tuple<Args...> args = *_mostResentCallArg;
        // Keeps the runner alive while the job runs, even if its owner lets go.
        const std::shared_ptr<StreamMgr> self = this->shared_from_this();
        try {
            if (_asyncJob) {
                std::apply([&](const Args&... values) { _asyncJob(values..., jobId, self); }, args);
                return;
            }
            _stream.add(std::apply(_syncJob, args));
        } catch (...) {
            _stream.addError(failureText(std::current_exception()));
        }
        callHasFinished(jobId);
    }

    SyncJob _syncJob;
    AsyncJob _asyncJob;
    ResultStream<Result> _stream;
    std::optional<std::tuple<Args...>> _mostResentCallArg;
    std::int64_t _counter = 0;
    std::int64_t _runningId = 0;
    bool _busy = false;
    bool _dispatching = false;
    bool _rerun = false;
};

}  // namespace sorvan::plot
