#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvan {

// Broken-down calendar fields of an instant, in UTC or in local time.
struct DateTimeFields
{
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int microsecond = 0;  // 0..999, on top of the milliseconds
    int weekday = 4;      // 1 = Monday .. 7 = Sunday
};

class DateTimeParseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An instant with microsecond resolution that also remembers whether it is
// meant in UTC or in local time. Equality compares the instant and the mark;
// ordering compares instants only. The service and the local database both
// carry microseconds, which QDateTime cannot hold.
class DateTime
{
public:
    DateTime() = default;

    static DateTime fromMicrosecondsSinceEpoch(int64_t us, bool utc = false);
    static DateTime fromMillisecondsSinceEpoch(int64_t ms, bool utc = false);
    static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                        int second = 0, int millisecond = 0, int microsecond = 0);
    static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                          int second = 0, int millisecond = 0, int microsecond = 0);
    static DateTime now();  // local
    static DateTime nowUtc();

    // ISO-8601 date or date-time: "2024-03-05", "2024-03-05T10:00:00",
    // "2024-03-05 10:00:00.123456", with "Z" or "+hh:mm"/"+hhmm"/"+hh".
    // Without a zone the text is local time; with one the result is marked UTC.
    static DateTime parseIso(std::string_view text);
    static std::optional<DateTime> tryParseIso(std::string_view text);

    int64_t microsecondsSinceEpoch() const { return _us; }
    int64_t millisecondsSinceEpoch() const;
    bool isUtc() const { return _utc; }

    DateTime toUtc() const { return fromMicrosecondsSinceEpoch(_us, true); }
    DateTime toLocal() const { return fromMicrosecondsSinceEpoch(_us, false); }

    // Fields in this value's own zone (UTC or local).
    DateTimeFields fields() const;
    int year() const { return fields().year; }
    int month() const { return fields().month; }
    int day() const { return fields().day; }

    DateTime addMicroseconds(int64_t us) const { return fromMicrosecondsSinceEpoch(_us + us, _utc); }

    // "2024-03-05T10:00:00.000Z" (microseconds appended when not zero). The
    // value must be UTC; the caller decides what to do with a local one.
    std::string toIsoUtcString() const;
    // ISO form in the value's own zone, "Z" only for UTC values.
    std::string toIsoString() const;

    bool sameInstant(const DateTime& o) const { return _us == o._us; }
    bool operator==(const DateTime& o) const { return _us == o._us && _utc == o._utc; }
    bool isBefore(const DateTime& o) const { return _us < o._us; }
    bool isAfter(const DateTime& o) const { return _us > o._us; }
    int compareTo(const DateTime& o) const { return _us < o._us ? -1 : (_us > o._us ? 1 : 0); }

private:
    DateTime(int64_t us, bool utc) : _us(us), _utc(utc) {}
    int64_t _us = 0;
    bool _utc = false;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(int64_t days, int& year, int& month, int& day);

}  // namespace sorvan

template <>
struct std::hash<sorvan::DateTime>
{
    size_t operator()(const sorvan::DateTime& d) const noexcept
    {
        return std::hash<int64_t>()(d.microsecondsSinceEpoch()) ^ (d.isUtc() ? 0x9e3779b9u : 0u);
    }
};
