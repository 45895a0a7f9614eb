/*
 * Tracks two deadlines for one request's answer: the receive gap, restarted by each sign of life,
 * and back-to-back floor windows, each of which must bring the floor's byte count. nextCheck picks
 * the earlier deadline, and check judges it, starting a new window when one was met.
 */
#include "service_client/http/answer_pace.h"

#include <algorithm>

namespace brannoc {

AnswerPace::AnswerPace(SpeedFloor floor, std::chrono::milliseconds gap) : _floor(floor), _gap(gap)
{}

void AnswerPace::newHop()
{
    _lastHeard.reset();
}

void AnswerPace::sent(TimePoint now)
{
    // An earlier start is kept, so a gap that is already running is not pushed back.
    if (!_lastHeard) {
        _lastHeard = now;
    }
}

void AnswerPace::heard(TimePoint now)
{
    _lastHeard = now;
}

void AnswerPace::headersCame(TimePoint now)
{
    heard(now);
    _cameInWindow = true;
    // Only the first headers start a window; headers of later hops leave the running window as it
    // is.
    if (_floor.isSet() && !_windowStarted) {
        _windowStarted = true;
        beginWindow(now);
    }
}

void AnswerPace::bytesCame(qint64 bytes, bool countsForFloor, TimePoint now)
{
    heard(now);
    // An empty read still counts as life for the gap, but not as something that came in the
    // window.
    if (bytes <= 0) {
        return;
    }
    _cameInWindow = true;
    if (countsForFloor) {
        _bytes += bytes;
    }
}

std::optional<AnswerPace::TimePoint> AnswerPace::nextCheck() const
{
    std::optional<TimePoint> next;
    if (_gap.count() > 0 && _lastHeard) {
        next = *_lastHeard + _gap;
    }
    if (_windowStarted) {
        // For example, with a 30 s gap heard at t=10 s and a window ending at t=25 s, the next
        // check is at t=25 s.
        next = next ? std::min(*next, _windowEnd) : _windowEnd;
    }
    return next;
}

AnswerPace::Verdict AnswerPace::check(TimePoint now)
{
    if (_gap.count() > 0 && _lastHeard && now >= *_lastHeard + _gap) {
        return Verdict::Stopped;
    }
    if (!_windowStarted || now < _windowEnd) {
        return Verdict::Going;
    }
    // For example, a floor of 1000 bytes per window that brought 600 gives TooSlow and records
    // came=600.
    const qint64 came = _bytes - _atWindowStart;
    if (came >= _floor.bytes) {
        beginWindow(now);
        return Verdict::Going;
    }
    // This only holds when the gap fits inside the window; otherwise a silent window is judged too
    // slow.
    if (!_cameInWindow && _gap.count() > 0 && _gap <= _floor.window) {
        // Nothing at all came in the window, so the gap between bytes is up as well: the answer
        // stopped, it did not crawl.
        return Verdict::Stopped;
    }
    _short = ShortWindow{came, _bytes};
    return Verdict::TooSlow;
}

void AnswerPace::beginWindow(TimePoint now)
{
    _windowEnd = now + _floor.window;
    _atWindowStart = _bytes;
    _cameInWindow = false;
}

}  // namespace brannoc
