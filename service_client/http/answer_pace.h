#pragma once

#include <QtGlobal>
#include <chrono>
#include <optional>

#include "service_client/http/request_options.h"

namespace brannoc {

// How fast the answer of one request comes, over all its redirect hops: the gap since the last
// sign of life of the peer (the receive time-out) and the windows of the speed floor, the first
// begun by the first headers. Plain state driven by the times it is given: the exchange asks it
// when to look again and what it finds then, and its tests drive the clock themselves.
class AnswerPace
{
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    enum class Verdict {
        Going,
        Stopped,  // nothing came for the gap, or in a whole window of the floor
        TooSlow,  // a window of the floor brought less than the floor
    };

    // What the window that fell short brought, and what had come in all by then.
    struct ShortWindow
    {
        qint64 came = 0;
        qint64 total = 0;
    };

    // gap 0: no limit on the gaps; an unset floor: no floor.
    AnswerPace(SpeedFloor floor, std::chrono::milliseconds gap);

    const SpeedFloor& floor() const { return _floor; }
    std::chrono::milliseconds gap() const { return _gap; }

    // A new hop of the request: its gap starts once it is sent; the floor's window runs on.
    void newHop();
    // The hop's request went out: the gap starts, unless it already runs.
    void sent(TimePoint now);
    // The peer showed life (a signal of the reply, room again after holding back): the gap
    // starts anew.
    void heard(TimePoint now);
    // The status and headers of a hop came: the first begin the floor's first window.
    void headersCame(TimePoint now);
    // Bytes of a hop's body came; only those of the answer count for the floor (a redirect's own
    // body does not).
    void bytesCame(qint64 bytes, bool countsForFloor, TimePoint now);

    // When check() should next be asked, if ever.
    std::optional<TimePoint> nextCheck() const;
    // What the pace is at `now`. A window that brought enough is followed by the next one from
    // `now`. The gap is looked at first: an answer that went silent stopped, whatever its window.
    Verdict check(TimePoint now);

    // Set once check() gave TooSlow.
    const ShortWindow& shortWindow() const { return _short; }
    qint64 bytes() const { return _bytes; }

private:
    void beginWindow(TimePoint now);

    SpeedFloor _floor;
    std::chrono::milliseconds _gap;
    std::optional<TimePoint> _lastHeard;  // the gap runs from here while the hop is sent
    bool _windowStarted = false;
    TimePoint _windowEnd{};
    qint64 _bytes = 0;  // of the answer's body, a redirect's own body not counted
    qint64 _atWindowStart = 0;
    bool _cameInWindow = false;  // headers or bytes came since the window began
    ShortWindow _short;
};

}  // namespace brannoc
