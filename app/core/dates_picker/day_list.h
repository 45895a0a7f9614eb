#pragma once

#include "common/date_time.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sorvan::app {

// A day of the date pickers is the local midnight of a calendar date. Both sources deliver
// calendar dates; the dataset search then asks for the window from that midnight to the next
// local midnight, which is 23 or 25 hours later on the days the clocks change.

// Days since 1970-01-01 of the local calendar date of the instant.
int64_t localDayNumber(const DateTime& instant);
// The local midnight that starts the local calendar date of the instant.
DateTime localDayOf(const DateTime& instant);
// The local midnight of the calendar date after the day's.
DateTime nextLocalDay(const DateTime& day);
// The local midnight of a calendar date given as days since 1970-01-01.
DateTime localDayFromNumber(int64_t dayNumber);

// The days of both sources as local days, oldest first, each calendar date once.
std::vector<DateTime> mergeDays(const std::vector<DateTime>& remote,
                                const std::vector<DateTime>& local);

// The days a date picker offers and the one it stands on. A selected day that is not among the
// days (a stored day whose datasets are gone) gives no position; the steps then lead to the
// nearest listed day before or after it, so nothing outside the list is ever read.
class DayList
{
public:
    const std::vector<DateTime>& days() const { return _days; }
    std::optional<size_t> position() const { return _position; }
    // Whether a load has completed; never cleared.
    bool loaded() const { return _loaded; }

    // Empties the list, before a reload.
    void clear();
    // The days of a completed load (any order, repeats allowed), positioned on `selected`.
    void setDays(const std::vector<DateTime>& days, const std::optional<DateTime>& selected);
    // Follows a day chosen elsewhere (none: no position).
    void follow(const std::optional<DateTime>& selected);

    bool canStepBack() const;
    bool canStepForward() const;
    // The day to choose, and the position moved onto it; none when the step is not possible.
    // From no position both steps go to the newest day.
    std::optional<DateTime> stepBack();
    std::optional<DateTime> stepForward();

private:
    std::optional<size_t> lastBefore(int64_t dayNumber) const;
    std::optional<size_t> firstAfter(int64_t dayNumber) const;
    std::optional<DateTime> moveTo(std::optional<size_t> index);

    std::vector<DateTime> _days;
    std::optional<size_t> _position;
    // The selected day when it is not among the days.
    std::optional<int64_t> _unlisted;
    bool _loaded = false;
};

}  // namespace sorvan::app
