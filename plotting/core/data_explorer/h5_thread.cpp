#include "plotting/core/data_explorer/h5_thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "common/bounded_text.h"
#include "common/memory_room.h"
#include "hdf5/h5_library.h"

namespace sorvan::plot {

namespace {

struct Job
{
    std::function<void()> run;
    H5Thread::GiveUp giveUp;
    std::string file;
};

thread_local bool tl_onH5Thread = false;
std::atomic<bool> g_leftJobBehind{false};

std::chrono::milliseconds since(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 from);
}

Sentence timedOutWords(std::chrono::milliseconds ranFor, std::chrono::milliseconds stalledFor,
                       const std::optional<Sentence>& doing)
{
    Sentence words("The read was given up after " + h5::secondsText(ranFor) + ": the HDF5 library ");
    if (doing) {
        words.add("had been ").add(*doing).add(" for " + h5::secondsText(stalledFor));
    } else {
        words.add("had spent " + h5::secondsText(stalledFor) + " in one call");
    }
    return words.add(" without getting on.");
}

Sentence heldWords(const std::optional<Sentence>& earlier)
{
    Sentence words("The HDF5 library is still busy with an earlier read that was given up");
    if (earlier) {
        words.add(" (").add(*earlier).add(")");
    }
    return words.add("; this one is read again as soon as the library is free.");
}

void giveUpJob(const H5Thread::GiveUp& giveUp, const std::exception_ptr& reason) noexcept
{
    if (!giveUp) {
        return;
    }
    try {
        giveUp(reason);
    } catch (...) {
        // As with the jobs themselves: a give-up reports its own failures.
    }
}

void shutdownAtExit()
{
    H5Thread::instance().shutdown();
}

}  // namespace

H5ReadTimedOut::H5ReadTimedOut(std::chrono::milliseconds ranFor,
                               std::chrono::milliseconds stalledFor,
                               const std::optional<Sentence>& doing)
    : SentenceError(timedOutWords(ranFor, stalledFor, doing))
{}

H5LibraryHeld::H5LibraryHeld(const std::optional<Sentence>& earlier)
    : SentenceError(heldWords(earlier))
{}

// Never destroyed: a thread left inside a stuck job keeps using it, and the jobs it still holds
// must not be destroyed where they could call the library.
struct H5Thread::State
{
    mutable std::mutex mutex;
    std::condition_variable wake;     // for the worker: a job, or stopping
    std::condition_variable watch;    // for the watchdog: a job started or ended, or stopping
    std::condition_variable settled;  // for shutdown: the worker ended, or was given up
    std::deque<Job> urgent;
    std::deque<Job> normal;
    // Jobs given up without being run, destroyed by the worker once it may call the library.
    std::vector<std::function<void()>> given;
    std::chrono::milliseconds timeLimit = kDefaultTimeLimit;
    MemoryWatch memoryWatch{&residentBytes, kDefaultGrowthBound, std::chrono::seconds(1)};

    bool running = false;
    std::uint64_t serial = 0;  // counts the jobs started
    // When the running job started, or its read last finished a piece (steady clock counts).
    std::atomic<std::int64_t> progressAt{0};
    std::chrono::milliseconds runningLimit{0};
    std::chrono::milliseconds runningBaseLimit{0};  // the limit without a step's allowance
    std::chrono::steady_clock::time_point runningSince;
    std::optional<h5::StepSize> runningStep;  // the last step the running job announced
    GiveUp runningGiveUp;
    std::string runningFile;
    bool held = false;                       // the running job was given up and has not returned
    std::uint64_t holds = 0;                 // counts the give-ups of running jobs
    std::optional<Sentence> heldDoing;       // what the held job was doing, for the words
    std::optional<std::int64_t> heldMemory;  // what the process held at the give-up
    bool runawayReported = false;

    bool stopping = false;  // shutdown began: the worker ends once the queue is empty
    std::atomic<bool> stopReads{false};
    bool workerEnded = false;
    bool leftBehind = false;  // shutdown did not wait for the stuck worker
    bool watchdogStop = false;
    std::thread worker;
    std::thread watchdog;

    std::mutex handlerMutex;  // held while the handler runs
    RunawayHandler runawayHandler;

    std::mutex freeMutex;  // held while the free listeners run
    std::uint64_t freeListenerSerial = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> freeListeners;

    static void stepAnnounced(const h5::StepSize& size, void* context);
    void runWorker();
    // Tells the free listeners that the library is free, unless a job given up holds it.
    void tellFree();
    // After give-ups for the hold `hold` were called: its end may have come while they ran, so
    // that its own telling came before what they made of it.
    void tellFreeIfEnded(std::uint64_t hold);
    void runWatchdog();
    // Marks the running job given up and takes its give-up; under the lock.
    GiveUp holdRunning();
    // One look at the memory while the running job is held; under the lock, which it releases
    // while it reads and reports.
    void watchHeldMemory(std::unique_lock<std::mutex>& lock);
    // Takes every waiting job that can be given up; the caller calls the give-ups unlocked.
    std::vector<GiveUp> takeGivenUpJobs();
};

void H5Thread::State::runWorker()
{
    tl_onH5Thread = true;
    h5::setThreadReadStop(&stopReads);
    h5::setThreadReadProgress(&progressAt);
    h5::setThreadStepListener(&State::stepAnnounced, this);
    for (;;) {
        Job job;
        std::vector<std::function<void()>> dropped;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !urgent.empty() || !normal.empty(); });
            dropped.swap(given);
            std::deque<Job>& queue = urgent.empty() ? normal : urgent;
            if (queue.empty()) {
                workerEnded = true;
                settled.notify_all();
                return;
            }
            job = std::move(queue.front());
            queue.pop_front();
            running = true;
            ++serial;
            runningLimit = timeLimit;
            runningBaseLimit = timeLimit;
            runningSince = std::chrono::steady_clock::now();
            runningStep.reset();
            progressAt.store(runningSince.time_since_epoch().count(), std::memory_order_relaxed);
            runningGiveUp = std::move(job.giveUp);
            runningFile = std::move(job.file);
            watch.notify_all();
        }
        dropped.clear();
        try {
            job.run();
        } catch (...) {
            // Jobs report their own failures; one that escapes must not end the thread.
        }
        job = {};  // what it holds may close identifiers: still on this thread
        h5::clearThreadErrors();
        std::unique_lock lock(mutex);
        running = false;
        runningGiveUp = {};
        runningFile.clear();
        runningStep.reset();
        watch.notify_all();
        if (held) {
            held = false;
            heldDoing.reset();
            h5::markStuckCallEnded();
            if (leftBehind) {
                // The program is ending: later jobs run on their callers' threads, and the
                // queue stays as it is.
                workerEnded = true;
                return;
            }
            lock.unlock();
            tellFree();
        }
    }
}

void H5Thread::State::stepAnnounced(const h5::StepSize& size, void* context)
{
    auto* state = static_cast<State*>(context);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(state->mutex);
    if (!state->running || state->held) {
        return;
    }
    // A step of known size has the time that size honestly takes, from its start.
    state->runningStep = size;
    state->runningLimit = state->runningBaseLimit + h5::stepAllowance(size);
    state->progressAt.store(now.time_since_epoch().count(), std::memory_order_relaxed);
    state->watch.notify_all();
}

void H5Thread::State::tellFreeIfEnded(std::uint64_t hold)
{
    {
        std::lock_guard lock(mutex);
        if (held && holds == hold) {
            return;  // its end tells
        }
    }
    tellFree();
}

void H5Thread::State::tellFree()
{
    {
        std::lock_guard lock(mutex);
        if (held) {
            return;
        }
    }
    std::lock_guard listeners(freeMutex);
    for (const auto& [id, listener] : freeListeners) {
        try {
            listener();
        } catch (...) {
            // Listeners report their own failures.
        }
    }
}

void H5Thread::State::runWatchdog()
{
    std::unique_lock lock(mutex);
    for (;;) {
        watch.wait(lock, [this] { return watchdogStop || running; });
        if (watchdogStop) {
            return;
        }
        if (held) {
            watchHeldMemory(lock);
            continue;
        }
        const std::uint64_t job = serial;
        // A read that keeps finishing pieces is honest work however long it takes: the limit
        // runs from its last piece, so only a call that stays inside the library meets it.
        const auto until = [this] {
            return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(
                       progressAt.load(std::memory_order_relaxed))) +
                   runningLimit;
        };
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < until()) {
            ended = watch.wait_until(lock, until(),
                                     [&] { return watchdogStop || !running || serial != job; });
        }
        if (ended || watchdogStop || !running || serial != job) {
            continue;
        }
        GiveUp late = holdRunning();
        const std::chrono::milliseconds ranFor = since(runningSince);
        const std::chrono::milliseconds stalledFor = since(std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(progressAt.load(std::memory_order_relaxed))));
        const std::optional<Sentence> doing = heldDoing;
        const std::uint64_t hold = holds;
        std::vector<GiveUp> waiting = takeGivenUpJobs();
        const auto reading = memoryWatch.reading;
        settled.notify_all();
        lock.unlock();
        giveUpJob(late, std::make_exception_ptr(H5ReadTimedOut(ranFor, stalledFor, doing)));
        for (GiveUp& giveUp : waiting) {
            giveUpJob(giveUp, std::make_exception_ptr(H5LibraryHeld(doing)));
        }
        late = {};
        waiting.clear();
        tellFreeIfEnded(hold);
        const std::optional<std::int64_t> memory = reading ? reading() : std::nullopt;
        lock.lock();
        if (held && serial == job) {
            heldMemory = memory;
        }
    }
}

H5Thread::GiveUp H5Thread::State::holdRunning()
{
    held = true;
    ++holds;
    heldDoing = runningStep ? std::optional<Sentence>(h5::stepWords(*runningStep)) : std::nullopt;
    heldMemory.reset();
    runawayReported = false;
    h5::markCallStuck();
    return std::move(runningGiveUp);
}

void H5Thread::State::watchHeldMemory(std::unique_lock<std::mutex>& lock)
{
    const std::uint64_t job = serial;
    const auto over = [&] { return watchdogStop || !held || serial != job; };
    if (watch.wait_for(lock, memoryWatch.interval, over)) {
        return;
    }
    const MemoryWatch w = memoryWatch;
    lock.unlock();
    const std::optional<std::int64_t> memory = w.reading ? w.reading() : std::nullopt;
    lock.lock();
    if (over() || runawayReported || !memory) {
        return;
    }
    if (!heldMemory) {
        heldMemory = memory;  // unknown at the give-up: counted from here
        return;
    }
    if (*memory - *heldMemory <= w.growthBound) {
        return;
    }
    runawayReported = true;
    const std::string file = runningFile;
    lock.unlock();
    {
        std::lock_guard handlerLock(handlerMutex);
        if (runawayHandler) {
            try {
                runawayHandler(file);
            } catch (...) {
                // The handler reports its own failures.
            }
        }
    }
    lock.lock();
}

std::vector<H5Thread::GiveUp> H5Thread::State::takeGivenUpJobs()
{
    std::vector<GiveUp> out;
    for (std::deque<Job>* queue : {&urgent, &normal}) {
        for (auto it = queue->begin(); it != queue->end();) {
            if (it->giveUp) {
                out.push_back(std::move(it->giveUp));
                given.push_back(std::move(it->run));
                it = queue->erase(it);
            } else {
                ++it;
            }
        }
    }
    return out;
}

H5Thread& H5Thread::instance()
{
    static H5Thread thread;
    return thread;
}

H5Thread::H5Thread() : _state(*new State)
{
    _state.worker = std::thread([state = &_state] { state->runWorker(); });
    _state.watchdog = std::thread([state = &_state] { state->runWatchdog(); });
    // Before the application's statics go, and in any case before the library closes.
    if (QCoreApplication::instance() != nullptr) {
        qAddPostRoutine(&shutdownAtExit);
    }
    h5::beforeLibraryCloses(&shutdownAtExit);
}

H5Thread::~H5Thread()
{
    shutdown();
}

void H5Thread::post(std::function<void()> job, Priority priority, GiveUp giveUp, std::string file)
{
    std::unique_lock lock(_state.mutex);
    if (_state.held) {
        if (!giveUp) {
            (priority == Priority::urgent ? _state.urgent : _state.normal)
                .push_back({std::move(job), {}, std::move(file)});
            return;
        }
        _state.given.push_back(std::move(job));
        const std::optional<Sentence> doing = _state.heldDoing;
        const std::uint64_t hold = _state.holds;
        lock.unlock();
        giveUpJob(giveUp, std::make_exception_ptr(H5LibraryHeld(doing)));
        _state.tellFreeIfEnded(hold);
        return;
    }
    if (!_state.workerEnded) {
        (priority == Priority::urgent ? _state.urgent : _state.normal)
            .push_back({std::move(job), std::move(giveUp), std::move(file)});
        _state.wake.notify_one();
        return;
    }
    lock.unlock();
    job();
}

void H5Thread::runAndWait(const std::function<void()>& job, Priority priority)
{
    if (isCurrentThread()) {
        job();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    std::exception_ptr failure;
    post(
        [&] {
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(doneMutex);
            done = true;
            doneWake.notify_one();
        },
        priority);
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void H5Thread::shutdown()
{
    std::vector<GiveUp> waiting;
    GiveUp running;
    bool leftBehind = false;
    {
        std::unique_lock lock(_state.mutex);
        if (_state.stopping) {
            return;
        }
        _state.stopping = true;
        _state.stopReads = true;
        _state.wake.notify_one();
        // What is queued by now is short: released readers skip their reads and reads stop
        // between their pieces. A call that still has not returned is left behind.
        _state.settled.wait_for(lock, kShutdownGrace,
                                [this] { return _state.workerEnded || _state.held; });
        leftBehind = !_state.workerEnded;
        _state.leftBehind = leftBehind;
        if (leftBehind) {
            if (!_state.held) {
                running = _state.holdRunning();
            }
            waiting = _state.takeGivenUpJobs();
        }
        _state.watchdogStop = true;
        _state.watch.notify_all();
    }
    const auto ending = std::make_exception_ptr(
        std::runtime_error("The program is ending; the HDF5 read was left unfinished."));
    giveUpJob(running, ending);
    for (GiveUp& giveUp : waiting) {
        giveUpJob(giveUp, ending);
    }
    if (leftBehind) {
        g_leftJobBehind = true;
        _state.worker.detach();
    } else {
        _state.worker.join();
    }
    _state.watchdog.join();
}

bool H5Thread::leftJobBehind() noexcept
{
    return g_leftJobBehind.load();
}

bool H5Thread::isCurrentThread() const noexcept
{
    return tl_onH5Thread;
}

void H5Thread::setTimeLimit(std::chrono::milliseconds limit)
{
    std::lock_guard lock(_state.mutex);
    _state.timeLimit = limit;
}

std::chrono::milliseconds H5Thread::timeLimit() const
{
    std::lock_guard lock(_state.mutex);
    return _state.timeLimit;
}

bool H5Thread::libraryHeld() const
{
    std::lock_guard lock(_state.mutex);
    return _state.held;
}

void H5Thread::setRunawayHandler(RunawayHandler handler)
{
    RunawayHandler old;
    std::lock_guard lock(_state.handlerMutex);
    old = std::exchange(_state.runawayHandler, std::move(handler));
}

std::uint64_t H5Thread::addFreeListener(std::function<void()> listener)
{
    std::lock_guard lock(_state.freeMutex);
    const std::uint64_t id = ++_state.freeListenerSerial;
    _state.freeListeners.emplace_back(id, std::move(listener));
    return id;
}

void H5Thread::removeFreeListener(std::uint64_t id)
{
    std::function<void()> old;
    std::lock_guard lock(_state.freeMutex);
    auto& listeners = _state.freeListeners;
    const auto it = std::find_if(listeners.begin(), listeners.end(),
                                 [id](const auto& entry) { return entry.first == id; });
    if (it != listeners.end()) {
        old = std::move(it->second);
        listeners.erase(it);
    }
}

void H5Thread::setMemoryWatch(MemoryWatch watch)
{
    std::lock_guard lock(_state.mutex);
    _state.memoryWatch = std::move(watch);
    _state.watch.notify_all();
}

H5Thread::MemoryWatch H5Thread::memoryWatch() const
{
    std::lock_guard lock(_state.mutex);
    return _state.memoryWatch;
}

bool isLibraryHeld(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const H5LibraryHeld&) {
        return true;
    } catch (...) {
        return false;
    }
}

Sentence libraryRunawayMessage(const std::string& file)
{
    return Sentence("The HDF5 library is still busy with the file ", Quoted{file},
                    " after its read was given up, and keeps taking more memory. If it goes on, "
                    "restart the program.");
}

}  // namespace sorvan::plot
