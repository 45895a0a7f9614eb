/*
 * Turns instants into local calendar-day numbers and back, merges day lists through those numbers,
 * and keeps a picker's sorted days together with the place it stands on. mergeDays converts, sorts
 * and deduplicates, and setDays stores that result and then calls follow. follow sets at most one
 * of _position (an index into _days) and _unlisted (a day number absent from _days). The step
 * methods read that pair: from a position they move by one index, and from an unlisted day they
 * search for the nearest listed day. moveTo leaves a position and clears _unlisted.
 */
#include "app/core/dates_picker/day_list.h"

#include <algorithm>

namespace sorvan::app {

int64_t localDayNumber(const DateTime& instant)
{
    // The number comes from the local fields, so it follows the local calendar date and not the
    // UTC one.
    const DateTimeFields f = instant.toLocal().fields();
    return daysFromCivil(f.year, f.month, f.day);
}

DateTime localDayFromNumber(int64_t dayNumber)
{
    int year = 0, month = 0, day = 0;
    civilFromDays(dayNumber, year, month, day);
    return DateTime::local(year, month, day);
}

DateTime localDayOf(const DateTime& instant)
{
    return localDayFromNumber(localDayNumber(instant));
}

DateTime nextLocalDay(const DateTime& day)
{
    return localDayFromNumber(localDayNumber(day) + 1);
}

std::vector<DateTime> mergeDays(const std::vector<DateTime>& remote,
                                const std::vector<DateTime>& local)
{
    std::vector<int64_t> numbers;
    numbers.reserve(remote.size() + local.size());
    // Both lists go through the same conversion, so which source a day came from does not affect
    // the result.
    for (const auto* source : {&local, &remote}) {
        for (const DateTime& d : *source) {
            numbers.push_back(localDayNumber(d));
        }
    }
    std::sort(numbers.begin(), numbers.end());
    // Sorting first lets std::unique drop every repeat. Instants at 9:00 and 17:00 of one local
    // date give the same number and so a single day.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::vector<DateTime> days;
    days.reserve(numbers.size());
    for (int64_t n : numbers) {
        days.push_back(localDayFromNumber(n));
    }
    return days;
}

void DayList::clear()
{
    _days.clear();
    _position.reset();
    _unlisted.reset();
}

void DayList::setDays(const std::vector<DateTime>& days, const std::optional<DateTime>& selected)
{
    // mergeDays with an empty second list is used here only to normalise, sort and deduplicate the
    // loaded days.
    _days = mergeDays(days, {});
    _loaded = true;
    follow(selected);
}

void DayList::follow(const std::optional<DateTime>& selected)
{
    _position.reset();
    _unlisted.reset();
    if (!selected) {
        return;
    }
    // Comparing day numbers lets a selected instant at any time of day match the listed midnight
    // of its date.
    const int64_t wanted = localDayNumber(*selected);
    const auto it = std::find_if(_days.begin(), _days.end(),
                                 [&](const DateTime& d) { return localDayNumber(d) == wanted; });
    if (it != _days.end()) {
        _position = static_cast<size_t>(it - _days.begin());
    } else {
        _unlisted = wanted;
    }
}

std::optional<size_t> DayList::lastBefore(int64_t dayNumber) const
{
    // `i-- > 0` counts down without wrapping the unsigned index: with 3 days it visits 2, 1, 0 and
    // stops.
    for (size_t i = _days.size(); i-- > 0;) {
        if (localDayNumber(_days[i]) < dayNumber) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> DayList::firstAfter(int64_t dayNumber) const
{
    for (size_t i = 0; i < _days.size(); ++i) {
        if (localDayNumber(_days[i]) > dayNumber) {
            return i;
        }
    }
    return std::nullopt;
}

bool DayList::canStepBack() const
{
    if (_days.empty()) {
        return false;
    }
    if (_position) {
        return *_position > 0;
    }
    // With no selection at all, either step is possible while any day exists. With an unlisted
    // day, stepping back needs a listed day earlier than it.
    return !_unlisted || lastBefore(*_unlisted).has_value();
}

bool DayList::canStepForward() const
{
    if (_days.empty()) {
        return false;
    }
    if (_position) {
        return *_position + 1 < _days.size();
    }
    return !_unlisted || firstAfter(*_unlisted).has_value();
}

std::optional<DateTime> DayList::moveTo(std::optional<size_t> index)
{
    // A none or out-of-range index leaves both _position and _unlisted unchanged.
    if (!index || *index >= _days.size()) {
        return std::nullopt;
    }
    _position = index;
    _unlisted.reset();
    return _days[*index];
}

std::optional<DateTime> DayList::stepBack()
{
    if (!canStepBack()) {
        return std::nullopt;
    }
    if (_position) {
        return moveTo(*_position - 1);
    }
    // With neither a position nor an unlisted day, stepping back lands on the newest day, at index
    // size - 1.
    return moveTo(_unlisted ? lastBefore(*_unlisted) : std::optional<size_t>(_days.size() - 1));
}

std::optional<DateTime> DayList::stepForward()
{
    if (!canStepForward()) {
        return std::nullopt;
    }
    if (_position) {
        return moveTo(*_position + 1);
    }
    // As in stepBack, no selection at all leads to the newest day rather than the oldest.
    return moveTo(_unlisted ? firstAfter(*_unlisted) : std::optional<size_t>(_days.size() - 1));
}

}  // namespace sorvan::app
