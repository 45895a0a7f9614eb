#pragma once

// Header only, for tests that link the plot cores.

#include <future>
#include <memory>

#include "plotting/core/data_explorer/h5_thread.h"

namespace sorvan::testkit {

// Holds the HDF5 thread with a job until opened, so that what is posted meanwhile waits. An
// urgent gate goes ahead of what is queued; a normal one queues behind it, and with
// untilRunning the constructor returns only once the gate holds the thread.
class H5ThreadGate
{
public:
    explicit H5ThreadGate(plot::H5Thread::Priority priority = plot::H5Thread::Priority::urgent,
                          bool untilRunning = false)
    {
        auto running = std::make_shared<std::promise<void>>();
        std::future<void> isRunning = running->get_future();
        plot::H5Thread::instance().post(
            [running, opened = _open.get_future().share()] {
                running->set_value();
                opened.wait();
            },
            priority);
        if (untilRunning) {
            isRunning.wait();
        }
    }
    ~H5ThreadGate() { open(); }
    H5ThreadGate(const H5ThreadGate&) = delete;
    H5ThreadGate& operator=(const H5ThreadGate&) = delete;

    void open()
    {
        if (!_opened) {
            _opened = true;
            _open.set_value();
        }
    }

private:
    std::promise<void> _open;
    bool _opened = false;
};

}  // namespace sorvan::testkit
