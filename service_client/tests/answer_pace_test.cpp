#include <gtest/gtest.h>

#include <chrono>

#include "service_client/http/answer_pace.h"

using namespace std::chrono_literals;
using brannoc::AnswerPace;
using brannoc::SpeedFloor;
using Verdict = AnswerPace::Verdict;

namespace {

// A clock the test moves: the pace is only ever told the time.
struct FakeClock
{
    AnswerPace::TimePoint t{std::chrono::hours(1000)};
    AnswerPace::TimePoint operator()(std::chrono::milliseconds since = 0ms) const
    {
        return t + since;
    }
};

// The floor of 1 kB in 30 s with a 30 s gap, as the service's answers have it; the headers of
// its only hop came at `c()`.
AnswerPace answered(const FakeClock& c, std::chrono::milliseconds gap = 30s)
{
    AnswerPace pace(SpeedFloor{1000, 30s}, gap);
    pace.newHop();
    pace.sent(c());
    pace.headersCame(c());
    return pace;
}

TEST(AnswerPace, ATrickleFailsAtTheEndOfItsWindowWithWhatItBrought)
{
    FakeClock c;
    AnswerPace pace = answered(c);
    for (int s = 1; s <= 29; ++s) {
        pace.bytesCame(20, true, c(s * 1s));
        EXPECT_EQ(pace.check(c(s * 1s)), Verdict::Going);
    }
    EXPECT_EQ(pace.nextCheck(), c(30s));
    EXPECT_EQ(pace.check(c(30s) - 1ms), Verdict::Going);
    EXPECT_EQ(pace.check(c(30s)), Verdict::TooSlow);
    EXPECT_EQ(pace.shortWindow().came, 29 * 20);
    EXPECT_EQ(pace.shortWindow().total, 29 * 20);
}

TEST(AnswerPace, ASteadyAnswerIsNeverCut)
{
    FakeClock c;
    AnswerPace pace = answered(c);
    for (int s = 1; s <= 600; ++s) {
        pace.bytesCame(40, true, c(s * 1s));  // 1,200 bytes in each window
        ASSERT_EQ(pace.check(c(s * 1s)), Verdict::Going) << s;
    }
    EXPECT_EQ(pace.bytes(), 600 * 40);
}

// The next window starts where the last one ended: a slow window after a fast one is judged on
// its own bytes, not on everything since the headers.
TEST(AnswerPace, EachWindowIsJudgedOnItsOwnBytes)
{
    FakeClock c;
    AnswerPace pace = answered(c);
    pace.bytesCame(50000, true, c(1s));
    pace.bytesCame(10, true, c(20s));
    EXPECT_EQ(pace.check(c(30s)), Verdict::Going);
    pace.bytesCame(10, true, c(40s));
    pace.bytesCame(10, true, c(50s));
    EXPECT_EQ(pace.nextCheck(), c(60s));
    EXPECT_EQ(pace.check(c(60s)), Verdict::TooSlow);
    EXPECT_EQ(pace.shortWindow().came, 20);
    EXPECT_EQ(pace.shortWindow().total, 50030);
}

// A window in which nothing at all came (only signals without bytes, such as Qt's first progress
// report right after the headers) is an answer that stopped, not one that crawled, when the gap
// is no longer than the window; with a longer gap the window's words say what it brought.
TEST(AnswerPace, AWindowWithNothingInItIsAStop)
{
    FakeClock c;
    AnswerPace pace = answered(c);
    pace.heard(c(2ms));
    pace.bytesCame(0, true, c(3ms));
    // The window ends first, a hair before the gap that the signals restarted.
    EXPECT_EQ(pace.nextCheck(), c(30s));
    EXPECT_EQ(pace.check(c(30s)), Verdict::Stopped);

    AnswerPace patient = answered(c, 90s);
    patient.heard(c(2ms));
    EXPECT_EQ(patient.check(c(30s)), Verdict::TooSlow);
    EXPECT_EQ(patient.shortWindow().came, 0);
}

TEST(AnswerPace, TheGapCountsFromTheLastSignOfLife)
{
    FakeClock c;
    AnswerPace pace(SpeedFloor{}, 150ms);
    EXPECT_FALSE(pace.nextCheck());  // not sent yet: the connect time-out is not the pace's
    pace.newHop();
    pace.sent(c());
    EXPECT_EQ(pace.nextCheck(), c(150ms));
    pace.sent(c(100ms));  // a second report of the same sending starts nothing
    EXPECT_EQ(pace.check(c(149ms)), Verdict::Going);
    pace.heard(c(149ms));
    EXPECT_EQ(pace.check(c(250ms)), Verdict::Going);
    EXPECT_EQ(pace.check(c(299ms)), Verdict::Stopped);

    AnswerPace unbounded(SpeedFloor{}, 0ms);
    unbounded.newHop();
    unbounded.sent(c());
    EXPECT_FALSE(unbounded.nextCheck());
    EXPECT_EQ(unbounded.check(c(std::chrono::hours(24))), Verdict::Going);
}

// One floor for the whole request: the window begun by the first headers runs on through every
// redirect hop, whose own bodies do not count; each hop has a gap of its own.
TEST(AnswerPace, TheWindowRunsOnAcrossRedirectHops)
{
    FakeClock c;
    AnswerPace pace(SpeedFloor{1000, 600ms}, 30s);
    for (int hop = 0; hop < 3; ++hop) {
        const auto at = c(hop * 150ms);
        pace.newHop();
        // Before the first headers nothing is due; then the window they began.
        EXPECT_EQ(pace.nextCheck(), hop == 0 ? std::nullopt : std::optional(c(700ms))) << hop;
        pace.sent(at);
        pace.headersCame(at + 100ms);
        pace.bytesCame(2000, false, at + 120ms);
        EXPECT_EQ(pace.check(at + 120ms), Verdict::Going);
    }
    EXPECT_EQ(pace.check(c(700ms) - 1ms), Verdict::Going);
    EXPECT_EQ(pace.check(c(700ms)), Verdict::TooSlow);
    EXPECT_EQ(pace.shortWindow().came, 0);
    EXPECT_EQ(pace.bytes(), 0);
}

// Each hop has a gap of its own, from its own sending: a second hop whose connection and answer
// take longer than the gap counted from the first hop's last sign of life, but less than the gap
// from its own sending, is not stopped; past its own gap it is.
TEST(AnswerPace, EachHopsGapStartsWhenItIsSent)
{
    FakeClock c;
    AnswerPace pace(SpeedFloor{}, 500ms);
    pace.newHop();
    pace.sent(c());
    pace.headersCame(c(100ms));
    pace.bytesCame(2000, false, c(120ms));  // the redirect's own body, its last sign of life
    pace.newHop();
    // Connecting to the next address is the connect time-out's affair, not the gap's.
    EXPECT_FALSE(pace.nextCheck());
    EXPECT_EQ(pace.check(c(700ms)), Verdict::Going);
    pace.sent(c(800ms));
    EXPECT_EQ(pace.nextCheck(), c(1300ms));
    EXPECT_EQ(pace.check(c(1299ms)), Verdict::Going);
    EXPECT_EQ(pace.check(c(1300ms)), Verdict::Stopped);
}

// A check that comes late (a busy event loop) begins the next window then.
TEST(AnswerPace, ALateCheckBeginsTheNextWindowThen)
{
    FakeClock c;
    AnswerPace pace = answered(c, 0ms);
    pace.bytesCame(1000, true, c(10s));
    EXPECT_EQ(pace.check(c(35s)), Verdict::Going);
    EXPECT_EQ(pace.nextCheck(), c(65s));
}

TEST(AnswerPace, WithoutAFloorOnlyTheGapCounts)
{
    FakeClock c;
    AnswerPace pace(SpeedFloor{}, 30s);
    pace.newHop();
    pace.sent(c());
    pace.headersCame(c());
    for (int s = 20; s < 2000; s += 20) {
        pace.bytesCame(1, true, c(s * 1s));
        ASSERT_EQ(pace.check(c(s * 1s)), Verdict::Going);
    }
}

}  // namespace
