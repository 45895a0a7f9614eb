#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <QString>

#include "common/cut_text.h"

namespace sorvan::plot {

// The one thread on which the plots call the HDF5 library: every open, read and close of an
// explorer's file runs here, one job after the other, so the interface does not wait for large
// reads.
//
// Urgent jobs (opening a file, releasing one) run before every waiting normal job (reading a
// dataset); each kind runs in the order it was posted.
//
// A damaged file can make the library loop for ever inside one call. A job that runs past the
// time limit without progress is given up: its give-up function gets an H5ReadTimedOut, and its
// thread is left inside it. Each piece a dataset's read finishes is progress, so a large read
// from a slow disk runs as long as it moves on; a job without pieces has the limit as a whole.
// A step whose size the reader announces beforehand (h5::announceStep: the open of a virtual
// dataset of many mappings, a read of many sources) has the limit and the allowance of its size
// (h5::stepAllowance) from its start, and the words of a give-up name it.
// The thread left inside still holds the library's lock (Debian's build serialises every call
// with one lock), so no other thread could make a call before it returns: until it does, every
// waiting job and every job posted is given up at once with H5LibraryHeld. Jobs without a give-up
// function (releasing a file) wait instead, and run if the stuck job ever returns; its thread
// then carries on with the queue, and the free listeners are told, so that what was given up
// for want of the library can be posted again. Only this thread calls the library, so no two
// calls overlap.
//
// While a given-up job still runs, the thread watches the process's memory: a call looping in a
// damaged file may allocate without end. Once it has grown by more than a bound since the give-up
// the runaway handler is told, once, with the file the job reads.
//
// When the application object goes (or, without one, just before the library closes at exit),
// the thread finishes the queued jobs and stops; jobs posted after that run at once on the
// caller's thread, as nothing else calls the library then. Reads stop between their pieces then,
// and a job still running after a short grace (a call stuck before its time limit, or one long
// piece) is left behind as a given-up one is: the exit never waits for the time limit.
class H5Thread
{
public:
    enum class Priority { urgent, normal };
    // Called in place of the job's end when the job is given up, with the reason; on any thread.
    using GiveUp = std::function<void(std::exception_ptr)>;
    // Told the file of a given-up job whose call keeps taking memory; on a thread of its own.
    using RunawayHandler = std::function<void(const std::string& file)>;

    // How the memory is watched while a given-up job runs: what the process holds (absent when
    // unknown), the growth over the reading at the give-up that is reported, and how often it
    // is read.
    struct MemoryWatch
    {
        std::function<std::optional<std::int64_t>()> reading;
        std::int64_t growthBound = 0;
        std::chrono::milliseconds interval{0};
    };

    static constexpr std::chrono::milliseconds kDefaultTimeLimit{30000};
    // How long the exit waits for the queued jobs before it leaves the thread behind.
    static constexpr std::chrono::milliseconds kShutdownGrace{500};
    static constexpr std::int64_t kDefaultGrowthBound = std::int64_t{1} << 30;

    static H5Thread& instance();

    H5Thread(const H5Thread&) = delete;
    H5Thread& operator=(const H5Thread&) = delete;
    ~H5Thread();

    // file names what the job reads, for the runaway handler.
    void post(std::function<void()> job, Priority priority = Priority::normal, GiveUp giveUp = {},
              std::string file = {});
    // Posts the job and waits for its end, also while a stuck job holds the library: for set-ups
    // and checks that must see the library idle (the tests write and inspect files this way).
    void runAndWait(const std::function<void()>& job, Priority priority = Priority::normal);

    // Runs the queued jobs to their end and stops the thread; leaves a stuck job behind.
    void shutdown();
    // Whether a shutdown left a job running on the thread (it holds the library, and may use
    // what the exit destroys): the program then ends without running the exit's destructors.
    // Asks without making the thread.
    static bool leftJobBehind() noexcept;

    bool isCurrentThread() const noexcept;

    // How long one job may run without progress before it is given up. Applies to jobs started
    // afterwards.
    void setTimeLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds timeLimit() const;

    // Whether a job that was given up is still running.
    bool libraryHeld() const;

    // Replaces the handler (none by default); once this returns, the old one is not running and
    // is not called again.
    void setRunawayHandler(RunawayHandler handler);

    // Told, on the HDF5 thread or a thread that posted, each time a given-up job that held the
    // library has returned, and again should jobs be given up with H5LibraryHeld as it returns:
    // what was given up for want of the library may be posted again. Told more than once for a
    // give-up at times, never while the library is held. A listener must not add or remove
    // listeners. Once removeFreeListener returns, its listener is not running and is not told
    // again.
    std::uint64_t addFreeListener(std::function<void()> listener);
    void removeFreeListener(std::uint64_t id);

    // Resident memory every second, 1 GiB, by default; the tests put in their own reading.
    void setMemoryWatch(MemoryWatch watch);
    MemoryWatch memoryWatch() const;

private:
    struct State;

    H5Thread();

    State& _state;
};

// The reason a job ran past the time limit was given up: how long the job ran, how long its
// last step went without getting on, and that step when the reader announced it ("opening the
// virtual dataset v (100000 mappings)"). Slowness alone shows no damage, so it blames no file.
class H5ReadTimedOut : public SentenceError
{
public:
    H5ReadTimedOut(std::chrono::milliseconds ranFor, std::chrono::milliseconds stalledFor,
                   const std::optional<Sentence>& doing = std::nullopt);
};

// The reason a job was given up without being run: a stuck job holds the library. `earlier` is
// what that job was doing, when known. Whoever posted it reads it again once told that the
// library is free (addFreeListener), as the words promise.
class H5LibraryHeld : public SentenceError
{
public:
    explicit H5LibraryHeld(const std::optional<Sentence>& earlier = std::nullopt);
};

// Whether the failure is an H5LibraryHeld: a job given up for want of the library, to be posted
// again once it is free.
bool isLibraryHeld(const std::exception_ptr& failure);

// What the window says when the runaway handler is told: the library is still busy with the
// file since its read was given up and takes more and more memory; restart if it goes on. A
// long path is cut in the middle.
Sentence libraryRunawayMessage(const std::string& file);

}  // namespace sorvan::plot
