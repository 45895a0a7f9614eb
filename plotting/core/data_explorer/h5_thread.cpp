#include "plotting/core/data_explorer/h5_thread.h"

#include <exception>

#include <QCoreApplication>

namespace sorvan::plot {

namespace {

void shutdownAtExit()
{
    H5Thread::instance().shutdown();
}

}  // namespace

H5Thread& H5Thread::instance()
{
    static H5Thread thread;
    return thread;
}

H5Thread::H5Thread() : _thread([this] { run(); })
{
    // Before the application's statics (the HDF5 binding among them) go.
    if (QCoreApplication::instance() != nullptr) {
        qAddPostRoutine(&shutdownAtExit);
    }
}

H5Thread::~H5Thread()
{
    shutdown();
}

void H5Thread::post(std::function<void()> job, Priority priority)
{
    {
        std::lock_guard lock(_mutex);
        if (!_stopping) {
            (priority == Priority::urgent ? _urgent : _normal).push_back(std::move(job));
            _wake.notify_one();
            return;
        }
    }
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
    {
        std::lock_guard lock(_mutex);
        if (_stopped) {
            return;
        }
        _stopping = true;
        _stopped = true;
        _wake.notify_one();
    }
    if (_thread.joinable()) {
        _thread.join();
    }
}

bool H5Thread::isCurrentThread() const noexcept
{
    return std::this_thread::get_id() == _thread.get_id();
}

void H5Thread::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_urgent.empty() || !_normal.empty(); });
            std::deque<std::function<void()>>& queue = _urgent.empty() ? _normal : _urgent;
            if (queue.empty()) {
                return;  // stopping, nothing left
            }
            job = std::move(queue.front());
            queue.pop_front();
        }
        try {
            job();
        } catch (...) {
            // Jobs report their own failures; one that escapes must not end the thread.
        }
    }
}

}  // namespace sorvan::plot
