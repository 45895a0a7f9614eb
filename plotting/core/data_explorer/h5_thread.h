#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sorvan::plot {

// The one thread on which the plots call the HDF5 library, which Debian builds without thread
// safety: every open, read and close of an explorer's file runs here, one job after the other,
// so the interface does not wait for large reads.
//
// Urgent jobs (opening a file, releasing one) run before every waiting normal job (reading a
// dataset); each kind runs in the order it was posted. When the application object goes, the
// thread finishes the queued jobs and stops; jobs posted after that run at once on the caller's
// thread, as nothing else calls the library then.
class H5Thread
{
public:
    enum class Priority { urgent, normal };

    static H5Thread& instance();

    H5Thread(const H5Thread&) = delete;
    H5Thread& operator=(const H5Thread&) = delete;
    ~H5Thread();

    void post(std::function<void()> job, Priority priority = Priority::normal);
    // Posts the job and waits for its end: for set-ups and checks that must see the library
    // idle (the tests write and inspect files this way).
    void runAndWait(const std::function<void()>& job, Priority priority = Priority::normal);

    // Runs the queued jobs to their end and stops the thread.
    void shutdown();

    bool isCurrentThread() const noexcept;

private:
    H5Thread();
    void run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _urgent;
    std::deque<std::function<void()>> _normal;
    bool _stopping = false;
    bool _stopped = false;
    std::thread _thread;
};

}  // namespace sorvan::plot
