#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>

namespace sorvan::plot {

// The one thread on which the plots call the HDF5 library: every open, read and close of an
// explorer's file runs here, one job after the other, so the interface does not wait for large
// reads.
//
// Urgent jobs (opening a file, releasing one) run before every waiting normal job (reading a
// dataset); each kind runs in the order it was posted.
//
// A damaged file can make the library loop for ever inside one call. A job that runs past the
// time limit is given up: its give-up function gets an H5ReadTimedOut, and its thread is left
// inside it. That thread still holds the library's lock (Debian's build serialises every call
// with one lock), so no other thread could make a call before it returns: until it does, every
// waiting job and every job posted is given up at once with H5LibraryHeld. Jobs without a give-up
// function (releasing a file) wait instead, and run if the stuck job ever returns; its thread
// then carries on with the queue. Only this thread calls the library, so no two calls overlap.
//
// When the application object goes (or, without one, just before the library closes at exit),
// the thread finishes the queued jobs and stops; jobs posted after that run at once on the
// caller's thread, as nothing else calls the library then. A stuck thread is not waited for.
class H5Thread
{
public:
    enum class Priority { urgent, normal };
    // Called in place of the job's end when the job is given up, with the reason; on any thread.
    using GiveUp = std::function<void(std::exception_ptr)>;

    static constexpr std::chrono::milliseconds kDefaultTimeLimit{30000};

    static H5Thread& instance();

    H5Thread(const H5Thread&) = delete;
    H5Thread& operator=(const H5Thread&) = delete;
    ~H5Thread();

    void post(std::function<void()> job, Priority priority = Priority::normal, GiveUp giveUp = {});
    // Posts the job and waits for its end, also while a stuck job holds the library: for set-ups
    // and checks that must see the library idle (the tests write and inspect files this way).
    void runAndWait(const std::function<void()>& job, Priority priority = Priority::normal);

    // Runs the queued jobs to their end and stops the thread; leaves a stuck job behind.
    void shutdown();

    bool isCurrentThread() const noexcept;

    // How long one job may run before it is given up. Applies to jobs started afterwards.
    void setTimeLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds timeLimit() const;

    // Whether a job that was given up is still running.
    bool libraryHeld() const;

private:
    struct State;

    H5Thread();

    State& _state;
};

// The reason a job ran past the time limit was given up.
class H5ReadTimedOut : public std::runtime_error
{
public:
    explicit H5ReadTimedOut(std::chrono::milliseconds limit);
};

// The reason a job was given up without being run: a stuck job holds the library.
class H5LibraryHeld : public std::runtime_error
{
public:
    H5LibraryHeld();
};

}  // namespace sorvan::plot
