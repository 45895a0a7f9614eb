#pragma once

// What the benchmarks that run an event loop share: wall times, waits, and the stall meter.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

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

// The longest time between two ticks of a 2 ms timer: how long the window could not react.
class StallMeter
{
public:
    StallMeter()
    {
        _clock.start();
        _timer.setInterval(2);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _longest = std::max(_longest, now - _last);
            _last = now;
        });
        _last = _clock.nsecsElapsed();
        _timer.start();
    }
    double longestMs() const { return static_cast<double>(_longest) / 1e6; }
    // The longest stall since the last call, and a new start.
    double phase()
    {
        const double ms = longestMs();
        _longest = 0;
        return ms;
    }

private:
    QElapsedTimer _clock;
    QTimer _timer;
    qint64 _last = 0;
    qint64 _longest = 0;
};

}  // namespace sorvan::benchkit
