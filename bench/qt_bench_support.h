#pragma once

// What the benchmarks that run an event loop share: wall times, waits, and the stall meter.

#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace sorvan::benchkit {

inline double msSince(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Runs the event loop until the condition holds; false after the time-out.
template <typename Condition>
bool waitFor(Condition condition, int milliseconds = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop for a while, so that what was posted (layouts, repaints) happens.
inline void spinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The longest time between two ticks of a 2 ms timer: how long the window could not react.
// Beside it the most processor time the window's thread spent between two ticks: the part of a
// stall that is the program's own work, not the wait of a thread on a busy machine. Steps name
// what runs, so the longest stall can say where it was.
class StallMeter
{
public:
    StallMeter()
    {
        _clock.start();
        _timer.setInterval(2);
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
        _last = _clock.nsecsElapsed();
        _lastCpuMs = threadCpuMs();
        _timer.start();
    }
    double longestMs() const { return static_cast<double>(_longest) / 1e6; }
    double longestBusyMs() const { return _longestBusyMs; }
    // The longest stall since the last call, and a new start.
    double phase()
    {
        tick();
        const double ms = longestMs();
        _longest = 0;
        _longestBusyMs = 0;
        return ms;
    }
    // A gap that ends now still belongs to the step before.
    void setStep(const char* step)
    {
        tick();
        _step = step;
    }
    // The step of the longest stall.
    const char* where() const { return _where; }
    // Prints every stall longer than this to the error output (0: none).
    void listStallsOver(double ms) { _listOverMs = ms; }

private:
    void tick()
    {
        const qint64 now = _clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        if (now - _last > _longest) {
            _longest = now - _last;
            _where = _step;
        }
        _longestBusyMs = std::max(_longestBusyMs, cpu - _lastCpuMs);
        if (_listOverMs > 0 && static_cast<double>(now - _last) / 1e6 > _listOverMs) {
            std::fprintf(stderr, "  stall %.1f ms (%.1f ms busy) in %s\n",
                         static_cast<double>(now - _last) / 1e6, cpu - _lastCpuMs, _step);
        }
        _last = now;
        _lastCpuMs = cpu;
    }

    QElapsedTimer _clock;
    QTimer _timer;
    qint64 _last = 0;
    qint64 _longest = 0;
    double _lastCpuMs = 0;
    double _longestBusyMs = 0;
    double _listOverMs = 0;
    const char* _step = "";
    const char* _where = "";
};

}  // namespace sorvan::benchkit
