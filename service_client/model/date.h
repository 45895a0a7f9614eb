#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "common/date_time.h"

namespace brannoc {

// A calendar date without time or zone, as the service sends distinct days.
// Fields are taken as given, not validated.
class Date
{
public:
    Date(int year, int month, int day) : _year(year), _month(month), _day(day) {}

    // Parses an ISO-8601 date or date-time and keeps its calendar day: in UTC
    // when the text carries a zone, in local time otherwise. Throws
    // sorvan::DateTimeParseError.
    static Date parse(std::string_view text);

    int year() const { return _year; }
    int month() const { return _month; }
    int day() const { return _day; }

    // "2024-03-05"; the year without leading zeros ("987-12-01").
    std::string toString() const;
    int compareTo(const Date& other) const;
    // Local midnight at the start of the day.
    sorvan::DateTime toDateTime() const;

    bool operator==(const Date& other) const
    {
        return _year == other._year && _month == other._month && _day == other._day;
    }
    size_t hash() const
    {
        return std::hash<int>()(_year) ^ std::hash<int>()(_month) ^ std::hash<int>()(_day);
    }

private:
    int _year;
    int _month;
    int _day;
};

std::ostream& operator<<(std::ostream& os, const Date& d);

}  // namespace brannoc

template <>
struct std::hash<brannoc::Date>
{
    size_t operator()(const brannoc::Date& d) const noexcept { return d.hash(); }
};
