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

    ResultStream() : context_(std::make_unique<QObject>()) {}
    ResultStream(const ResultStream&) = delete;
    ResultStream& operator=(const ResultStream&) = delete;

    // A second listener raises std::logic_error.
    void listen(DataListener onData, ErrorListener onError = {}, DoneListener onDone = {})
    {
        if (listening_) {
            throw std::logic_error("Stream has already been listened to.");
        }
        listening_ = true;
        onData_ = std::move(onData);
        onError_ = std::move(onError);
        onDone_ = std::move(onDone);
        schedule();
    }

    bool hasListener() const noexcept { return listening_; }
    bool isClosed() const noexcept { return closed_; }

    // After close() further events are dropped.
    void add(Result result) { push(Event{Event::data, std::move(result), {}}); }
    void addError(QString message) { push(Event{Event::error, std::nullopt, std::move(message)}); }
    void close()
    {
        if (closed_) {
            return;
        }
        push(Event{Event::done, std::nullopt, {}});
        closed_ = true;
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
        if (closed_) {
            return;
        }
        pending_.push_back(std::move(event));
        schedule();
    }

    void schedule()
    {
        if (!listening_ || scheduled_ || pending_.empty()) {
            return;
        }
        scheduled_ = true;
        // The context dies with the stream, and queued calls to it with it.
        QMetaObject::invokeMethod(
            context_.get(), [this] { deliver(); }, Qt::QueuedConnection);
    }

    void deliver()
    {
        scheduled_ = false;
        // A listener may add events or drop the last reference to the runner;
        // take one event at a time and re-check.
        while (!pending_.empty()) {
            Event event = std::move(pending_.front());
            pending_.pop_front();
            QPointer<QObject> alive(context_.get());
            switch (event.kind) {
                case Event::data:
                    if (onData_) {
                        onData_(*event.result);
                    }
                    break;
                case Event::error:
                    if (onError_) {
                        onError_(event.message);
                    }
                    break;
                case Event::done:
                    if (onDone_) {
                        onDone_();
                    }
                    break;
            }
            if (alive.isNull()) {
                return;
            }
        }
    }

    std::unique_ptr<QObject> context_;
    std::deque<Event> pending_;
    DataListener onData_;
    ErrorListener onError_;
    DoneListener onDone_;
    bool listening_ = false;
    bool scheduled_ = false;
    bool closed_ = false;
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
// as an error text, the job counts as finished and the next request runs.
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

    ResultStream<Result>& stream() noexcept { return stream_; }
    bool runningAsyncFunction() const noexcept { return static_cast<bool>(asyncJob_); }
    bool busy() const noexcept { return busy_; }
    std::int64_t counter() const noexcept { return counter_; }

    // Records a request and runs it at once unless a job is running.
    void launchNewJob(Args... args)
    {
        mostResentCallArg_.emplace(std::move(args)...);
        ++counter_;
        if (!busy_) {
            busy_ = true;
            start(counter_);
        }
    }

    // Ends the running job. Ids of jobs that are not running are ignored.
    void callHasFinished(std::int64_t jobId)
    {
        if (!busy_ || jobId != runningId_) {
            return;
        }
        if (jobId == counter_) {
            busy_ = false;
            return;
        }
        start(counter_);
    }

    // A failed asynchronous job: reports the failure and ends the job.
    void jobFailed(std::int64_t jobId, const QString& message)
    {
        if (busy_ && jobId == runningId_) {
            stream_.addError(message);
        }
        callHasFinished(jobId);
    }

    void close() { stream_.close(); }

private:
    StreamMgr(SyncJob sync, AsyncJob async) : syncJob_(std::move(sync)), asyncJob_(std::move(async))
    {}

    // A job that requests or finishes from inside its own run queues the next
    // run here instead of nesting one call in another.
    void start(std::int64_t jobId)
    {
        runningId_ = jobId;
        if (dispatching_) {
            rerun_ = true;
            return;
        }
        dispatching_ = true;
        do {
            rerun_ = false;
            jobCalculator(runningId_);
        } while (rerun_);
        dispatching_ = false;
    }

    void jobCalculator(std::int64_t jobId)
    {
        // Copied: a request made by the job itself replaces the stored one.
        const std::tuple<Args...> args = *mostResentCallArg_;
        // Keeps the runner alive while the job runs, even if its owner lets go.
        const std::shared_ptr<StreamMgr> self = this->shared_from_this();
        try {
            if (asyncJob_) {
                std::apply([&](const Args&... values) { asyncJob_(values..., jobId, self); }, args);
                return;
            }
            stream_.add(std::apply(syncJob_, args));
        } catch (const std::exception& e) {
            stream_.addError(QString::fromUtf8(e.what()));
        } catch (...) {
            stream_.addError(QStringLiteral("Unknown error"));
        }
        callHasFinished(jobId);
    }

    SyncJob syncJob_;
    AsyncJob asyncJob_;
    ResultStream<Result> stream_;
    std::optional<std::tuple<Args...>> mostResentCallArg_;
    std::int64_t counter_ = 0;
    std::int64_t runningId_ = 0;
    bool busy_ = false;
    bool dispatching_ = false;
    bool rerun_ = false;
};

}  // namespace sorvan::plot
