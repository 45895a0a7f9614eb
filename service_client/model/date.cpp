/*
 * Converts between calendar days and text or sorvan date-times: parse reads ISO text through
 * sorvan::DateTime, toString and operator<< write year-month-day, and compareTo orders dates field
 * by field.
 */
#include "service_client/model/date.h"

#include <cstdio>
#include <ostream>

namespace brannoc {

Date Date::parse(std::string_view text)
{
    const sorvan::DateTime t = sorvan::DateTime::parseIso(text);
    const sorvan::DateTimeFields f = t.fields();  // UTC fields when zoned, local otherwise
    return Date(f.year, f.month, f.day);
}

std::string Date::toString() const
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d", _year, _month, _day);
    return buf;
}

int Date::compareTo(const Date& other) const
{
    // Year, then month, then day decides the order; e.g. 2024-03-05 against 2024-04-01 differ
    // first at the month and return -1.
    if (_year != other._year)
        return _year < other._year ? -1 : 1;
    if (_month != other._month)
        return _month < other._month ? -1 : 1;
    if (_day != other._day)
        return _day < other._day ? -1 : 1;
    return 0;
}

sorvan::DateTime Date::toDateTime() const
{
    return sorvan::DateTime::local(_year, _month, _day);
}

std::ostream& operator<<(std::ostream& os, const Date& d)
{
    return os << d.toString();
}

}  // namespace brannoc
