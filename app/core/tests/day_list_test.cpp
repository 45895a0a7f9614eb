// Days of the date pickers: local calendar days, their windows across clock changes, the merge of
// both sources and the steps of the compact picker. Each case sets its own time zone.

#include "app/core/dates_picker/day_list.h"
#include "app/core/api_client/api_client.h"
#include "app/core/api_client/local_db_manager.h"
#include "app/core/models/query_selection_notifier.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>

using namespace sorvan;
using namespace sorvan::app;

namespace {

void useZone(const char* zone)
{
    setenv("TZ", zone, 1);
    tzset();
}

int64_t hoursBetween(const DateTime& a, const DateTime& b)
{
    return (b.microsecondsSinceEpoch() - a.microsecondsSinceEpoch()) / 3'600'000'000LL;
}

struct WindowCase
{
    const char* zone;
    int year, month, day;
    int64_t hours;  // from the day's local midnight to the next
};

void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.zone << " " << c.year << "-" << c.month << "-" << c.day;
}

class DayWindowTest : public ::testing::TestWithParam<WindowCase>
{
};

}  // namespace

TEST_P(DayWindowTest, NextLocalMidnightFollowsTheClockChange)
{
    const WindowCase c = GetParam();
    useZone(c.zone);
    const DateTime day = DateTime::local(c.year, c.month, c.day);
    const DateTime next = nextLocalDay(day);
    EXPECT_EQ(hoursBetween(day, next), c.hours);
    const DateTimeFields f = next.fields();
    EXPECT_EQ(daysFromCivil(f.year, f.month, f.day), daysFromCivil(c.year, c.month, c.day) + 1);
    // The window holds every instant of the local date and nothing of the next.
    EXPECT_EQ(localDayNumber(next.addMicroseconds(-1)), localDayNumber(day));
    EXPECT_EQ(localDayNumber(next), localDayNumber(day) + 1);
    // A moment in the afternoon names the same day.
    EXPECT_EQ(localDayOf(day.addMicroseconds(15 * 3'600'000'000LL)), day);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, DayWindowTest,
    ::testing::Values(WindowCase{"UTC", 2024, 3, 31, 24},
                      WindowCase{"Europe/Berlin", 2024, 3, 5, 24},
                      WindowCase{"Europe/Berlin", 2024, 3, 31, 23},
                      WindowCase{"Europe/Berlin", 2024, 10, 27, 25},
                      WindowCase{"America/New_York", 2024, 3, 10, 23},
                      WindowCase{"America/New_York", 2024, 11, 3, 25},
                      // Clocks jump from 24:00 to 01:00: the next day starts at 01:00.
                      WindowCase{"America/Santiago", 2023, 9, 2, 24},
                      WindowCase{"America/Santiago", 2023, 9, 3, 23},
                      WindowCase{"Europe/Berlin", 1985, 6, 1, 24}));

// Every date of several years names itself again, also where midnight does not exist.
TEST(DayNumbers, RoundTripEveryDay)
{
    for (const char* zone : {"Europe/Berlin", "America/Santiago", "Asia/Kolkata", "Pacific/Apia"}) {
        useZone(zone);
        const int64_t first = daysFromCivil(1995, 1, 1);
        const int64_t last = daysFromCivil(2026, 1, 1);
        for (int64_t n = first; n < last; ++n) {
            // Samoa skipped 30 December 2011 altogether; its midnight is that of the 31st.
            const bool skipped =
                std::string(zone) == "Pacific/Apia" && n == daysFromCivil(2011, 12, 30);
            ASSERT_EQ(localDayNumber(localDayFromNumber(n)), skipped ? n + 1 : n)
                << zone << " day " << n;
        }
    }
}

TEST(MergeDays, OneLocalDayPerCalendarDateOldestFirst)
{
    useZone("Europe/Berlin");
    const std::vector<DateTime> remote = {DateTime::local(2024, 1, 5), DateTime::local(1998, 7, 1),
                                          DateTime::local(2024, 1, 3)};
    // The local database reports 3 January as well, and a day as a UTC instant that is already
    // 4 January in Berlin.
    const std::vector<DateTime> local = {DateTime::local(2024, 1, 3),
                                         DateTime::utc(2024, 1, 3, 23, 30)};
    const std::vector<DateTime> merged = mergeDays(remote, local);
    const std::vector<DateTime> expected = {
        DateTime::local(1998, 7, 1), DateTime::local(2024, 1, 3), DateTime::local(2024, 1, 4),
        DateTime::local(2024, 1, 5)};
    EXPECT_EQ(merged, expected);
    EXPECT_TRUE(mergeDays({}, {}).empty());
}

namespace {

// One step of the compact picker and what it leads to.
struct StepCase
{
    const char* name;
    int selected;        // index into kDays of the day chosen before the load; -1 none;
                         // 9: a day that is not listed (20 Feb, between D2 and D3)
    const char* steps;   // 'b' back, 'f' forward
    int position;        // expected position after the steps, -1 none
    bool back, forward;  // expected enabled states after the steps
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<DateTime>& days()
{
    static const std::vector<DateTime> d = {
        DateTime::local(2024, 2, 1), DateTime::local(2024, 2, 10), DateTime::local(2024, 3, 1)};
    return d;
}

class DayStepTest : public ::testing::TestWithParam<StepCase>
{
};

}  // namespace

TEST_P(DayStepTest, Steps)
{
    useZone("Europe/Berlin");
    const StepCase c = GetParam();
    std::optional<DateTime> selected;
    if (c.selected == 9) {
        selected = DateTime::local(2024, 2, 20);
    } else if (c.selected >= 0) {
        selected = days()[c.selected];
    }
    DayList list;
    // The load delivers the days unordered and with a repeat.
    list.setDays({days()[2], days()[0], days()[1], days()[0]}, selected);
    for (const char* s = c.steps; *s; ++s) {
        const std::optional<DateTime> chosen = *s == 'b' ? list.stepBack() : list.stepForward();
        if (chosen) {
            ASSERT_TRUE(list.position());
            EXPECT_EQ(*chosen, days()[*list.position()]);
        }
    }
    EXPECT_EQ(list.position() ? int(*list.position()) : -1, c.position);
    EXPECT_EQ(list.canStepBack(), c.back);
    EXPECT_EQ(list.canStepForward(), c.forward);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DayStepTest,
    ::testing::Values(StepCase{"noPosition", -1, "", -1, true, true},
                      StepCase{"forwardFromNoneIsNewest", -1, "f", 2, true, false},
                      StepCase{"backFromNoneIsNewest", -1, "b", 2, true, false},
                      StepCase{"walkBackToOldest", -1, "fbb", 0, false, true},
                      StepCase{"backAtOldestStays", -1, "fbbb", 0, false, true},
                      StepCase{"forwardAtNewestStays", -1, "ff", 2, true, false},
                      StepCase{"listedSelection", 1, "", 1, true, true},
                      StepCase{"unlistedHasNoPosition", 9, "", -1, true, true},
                      StepCase{"unlistedBackIsNearestBefore", 9, "b", 1, true, true},
                      StepCase{"unlistedForwardIsNearestAfter", 9, "f", 2, true, false}));

TEST(DayList, EmptyAndClearedListsDoNothing)
{
    DayList list;
    EXPECT_FALSE(list.canStepBack());
    EXPECT_FALSE(list.canStepForward());
    EXPECT_FALSE(list.stepBack());
    EXPECT_FALSE(list.loaded());
    list.setDays({DateTime::local(2024, 2, 1)}, std::nullopt);
    EXPECT_TRUE(list.loaded());
    list.clear();
    EXPECT_TRUE(list.loaded());
    EXPECT_FALSE(list.stepForward());
    EXPECT_FALSE(list.position());
    // A selected day beyond every listed day leads nowhere forward.
    list.setDays({DateTime::local(2024, 2, 1)}, DateTime::local(2024, 5, 1));
    EXPECT_FALSE(list.canStepForward());
    EXPECT_EQ(list.stepBack(), DateTime::local(2024, 2, 1));
    list.follow(std::nullopt);
    EXPECT_FALSE(list.position());
}

// The dataset list asks both sources for exactly the local day that the pickers offer.
TEST(SearchWindow, EndsAtTheNextLocalMidnightOnClockChanges)
{
    useZone("Europe/Berlin");
    QuerySelectionNotifier selection;
    selection.updateScope(brannoc::ScopeRead::create([](brannoc::ScopeRead::Builder& b) {
        b.name("A").uuid("0a1b2c3d-0000-4000-8000-00000000000a").description("a");
        b.archived(false).created(DateTime::utc(2024, 1, 1)).modified(DateTime::utc(2024, 1, 2));
    }));
    struct Case
    {
        int month, day;
        DateTime utcEnd;
    };
    for (const Case& c : {Case{3, 31, DateTime::utc(2024, 3, 31, 22)},
                          Case{10, 27, DateTime::utc(2024, 10, 27, 23)},
                          Case{3, 5, DateTime::utc(2024, 3, 5, 23)}}) {
        selection.updateDate(DateTime::local(2024, c.month, c.day));
        const brannoc::DatasetSearch search =
            ApiClient::buildDatasetSearch(selection, std::nullopt);
        ASSERT_TRUE(search.endDate());
        EXPECT_TRUE(search.endDate()->sameInstant(c.utcEnd)) << search.endDate()->toIsoString();
        EXPECT_TRUE(search.endDate()->isUtc());
        const db::DatasetFilter filter =
            LocalDbManager::buildLocalFilter(selection, std::nullopt, 20, 0);
        ASSERT_TRUE(filter.endDate);
        EXPECT_TRUE(filter.endDate->sameInstant(c.utcEnd));
    }
}
