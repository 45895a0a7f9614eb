/*
 * Converts between microsecond counts since the Unix epoch and calendar fields, writes them as
 * ISO-8601 text and parses such text back. UTC dates are computed by daysFromCivil and
 * civilFromDays, with floorDiv keeping instants before 1970 on the right side of each second and
 * day. Local time goes through the C library instead: mktime in one direction and localtime_r's
 * tm_gmtoff in the other, so results follow the process's time-zone setting. Parsing reads fields
 * with a Cursor, then builds the instant arithmetically from a written offset, or through mktime
 * when no zone is written.
 */
#include "date_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace sorvan {

namespace {

constexpr int64_t kUsPerSecond = 1000000;

// Divides rounding toward negative infinity, where C++ truncates. floorDiv(-1500, 1000) truncates
// to -1; the remainder -500 is nonzero and the signs differ, so it returns -2. Callers rely on
// this so that a - q*b is never negative.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Offset of local time from UTC, in seconds, at the given UTC second.
int64_t localOffsetAt(int64_t utcSeconds)
{
    time_t t = static_cast<time_t>(utcSeconds);
    std::tm tm{};
    // tm_gmtoff includes any daylight-saving shift in force at that instant, so two instants in
    // the same zone can give different offsets.
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

int64_t localSecondsToUtc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime decide from the zone rules whether daylight saving applies to this wall-clock
    // time.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm));
}

}  // namespace

int64_t daysFromCivil(int y, int m, int d)
{
    // Counts years from March so the leap day is the last day of its year: January and February
    // belong to the previous year. For 1970-01-01 this gives y=1969, era 4, yoe 369, doy 306, doe
    // 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // An era is 400 years of 146097 days; subtracting 399 first makes negative years floor rather
    // than truncate.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day)
{
    // Reverses daysFromCivil. It shifts day zero to the March-based origin and splits the count
    // into an era and a day within it. From that it recovers the year of the era, the day of the
    // year and a March-based month.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp 0..9 are March to December; 10 and 11 are January and February, which belong to the next
    // calendar year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

DateTime DateTime::fromMicrosecondsSinceEpoch(int64_t us, bool utc) { return DateTime(us, utc); }

DateTime DateTime::fromMillisecondsSinceEpoch(int64_t ms, bool utc)
{
    return DateTime(ms * 1000, utc);
}

// Floors, so -1500 µs gives -2 ms, the millisecond at or before the instant.
int64_t DateTime::millisecondsSinceEpoch() const { return floorDiv(_us, 1000); }

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, int microsecond)
{
    // Pure arithmetic with no zone lookup, so out-of-range fields carry: hour 24 lands on the next
    // day's midnight.
    const int64_t secs = daysFromCivil(year, month, day) * 86400 + int64_t(hour) * 3600 +
                         int64_t(minute) * 60 + second;
    return DateTime(secs * kUsPerSecond + int64_t(millisecond) * 1000 + microsecond, true);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second,
                         int millisecond, int microsecond)
{
    // Only whole seconds go through mktime, since std::tm has no sub-second field; the rest is
    // added afterwards.
    const int64_t secs = localSecondsToUtc(year, month, day, hour, minute, second);
    return DateTime(secs * kUsPerSecond + int64_t(millisecond) * 1000 + microsecond, false);
}

DateTime DateTime::now()
{
    using namespace std::chrono;
    return DateTime(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count(),
                    false);
}

DateTime DateTime::nowUtc() { return now().toUtc(); }

DateTimeFields DateTime::fields() const
{
    // floorDiv keeps sub in 0..999999. For _us = -1, secs is -1 and sub is 999999, giving
    // 1969-12-31 23:59:59.999999 in UTC.
    int64_t secs = floorDiv(_us, kUsPerSecond);
    const int64_t sub = _us - secs * kUsPerSecond;
    // Shifts local values by the offset in force at that instant, so the UTC arithmetic below
    // yields wall-clock fields.
    if (!_utc) secs += localOffsetAt(secs);
    // days is floored as well, so the weekday stays in 1..7 before 1970. For days -1: ((-1 + 7 +
    // 3) % 7) + 1 = 3, a Wednesday.
    const int64_t days = floorDiv(secs, 86400);
    const int64_t sod = secs - days * 86400;
    DateTimeFields f;
    civilFromDays(days, f.year, f.month, f.day);
    f.hour = static_cast<int>(sod / 3600);
    f.minute = static_cast<int>((sod % 3600) / 60);
    f.second = static_cast<int>(sod % 60);
    f.millisecond = static_cast<int>(sub / 1000);
    f.microsecond = static_cast<int>(sub % 1000);
    // 1970-01-01 was a Thursday.
    f.weekday = static_cast<int>(((days % 7) + 7 + 3) % 7) + 1;
    return f;
}

namespace {

// Years 0..9999 print as four digits. Other years get an explicit sign and six digits: 10000 gives
// +010000 and -1 gives -000001, which tryParseIso reads back.
std::string formatYear(int year)
{
    char buf[16];
    if (year >= 0 && year <= 9999)
        std::snprintf(buf, sizeof buf, "%04d", year);
    else
        std::snprintf(buf, sizeof buf, "%c%06d", year < 0 ? '-' : '+', year < 0 ? -year : year);
    return buf;
}

std::string formatIso(const DateTimeFields& f, bool utc)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "-%02d-%02dT%02d:%02d:%02d.%03d", f.month, f.day, f.hour,
                  f.minute, f.second, f.millisecond);
    std::string out = formatYear(f.year) + buf;
    // Microseconds extend the milliseconds by three more digits, so 123 ms and 456 µs print as
    // .123456.
    if (f.microsecond != 0) {
        std::snprintf(buf, sizeof buf, "%03d", f.microsecond);
        out += buf;
    }
    if (utc) out += 'Z';
    return out;
}

// A read position over the text. peek returns '\0' at the end, so callers can compare without
// checking bounds first.
struct Cursor
{
    std::string_view s;
    size_t i = 0;
    bool atEnd() const { return i >= s.size(); }
    char peek() const { return atEnd() ? '\0' : s[i]; }
    bool digit() const { return !atEnd() && s[i] >= '0' && s[i] <= '9'; }
    // Reads exactly n digits.
    bool fixed(int n, int& out)
    {
        out = 0;
        for (int k = 0; k < n; ++k) {
            if (!digit()) return false;
            out = out * 10 + (s[i++] - '0');
        }
        return true;
    }
};

}  // namespace

// Converts to UTC first, so a local value prints its UTC fields followed by Z.
std::string DateTime::toIsoUtcString() const { return formatIso(toUtc().fields(), true); }

std::string DateTime::toIsoString() const { return formatIso(fields(), _utc); }

// Accepts dashed (2024-03-05) and compact (20240305) dates, but both separators must match. Once
// an hour is present, the minutes, seconds, fraction and colons are each optional. A zone is read
// only after a time.
std::optional<DateTime> DateTime::tryParseIso(std::string_view text)
{
    Cursor c{text};
    int sign = 1;
    if (c.peek() == '+' || c.peek() == '-') {
        sign = c.peek() == '-' ? -1 : 1;
        ++c.i;
    }
    // Four-digit years, or six with a sign.
    int year = 0;
    size_t yStart = c.i;
    while (c.digit() && c.i - yStart < 6) year = year * 10 + (text[c.i++] - '0');
    const size_t yLen = c.i - yStart;
    if (yLen != 4 && yLen != 6) return std::nullopt;
    year *= sign;
    int month = 0, day = 0;
    bool dashes = c.peek() == '-';
    if (dashes) ++c.i;
    if (!c.fixed(2, month)) return std::nullopt;
    if (dashes) {
        if (c.peek() != '-') return std::nullopt;
        ++c.i;
    }
    if (!c.fixed(2, day)) return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    int64_t fractionUs = 0;
    bool hasZone = false;
    int64_t offsetSeconds = 0;
    if (!c.atEnd()) {
        // T, t or a space must separate the date from the time.
        if (c.peek() != 'T' && c.peek() != 't' && c.peek() != ' ') return std::nullopt;
        ++c.i;
        if (!c.fixed(2, hour)) return std::nullopt;
        if (c.peek() == ':') ++c.i;
        if (c.digit()) {
            if (!c.fixed(2, minute)) return std::nullopt;
            if (c.peek() == ':') ++c.i;
            if (c.digit()) {
                if (!c.fixed(2, second)) return std::nullopt;
                // The fraction keeps only its first six digits and pads shorter ones: .5 gives
                // 500000 µs and .1234567 gives 123456.
                if (c.peek() == '.' || c.peek() == ',') {
                    ++c.i;
                    if (!c.digit()) return std::nullopt;
                    int digits = 0;
                    while (c.digit()) {
                        if (digits < 6) fractionUs = fractionUs * 10 + (text[c.i] - '0');
                        ++digits;
                        ++c.i;
                    }
                    for (int k = digits; k < 6; ++k) fractionUs *= 10;
                }
            }
        }
        // Hour 24 passes this check and carries into the next day.
        if (hour > 24 || minute > 59 || second > 59) return std::nullopt;
        if (!c.atEnd()) {
            char z = c.peek();
            if (z == 'Z' || z == 'z') {
                hasZone = true;
                ++c.i;
            } else if (z == '+' || z == '-') {
                ++c.i;
                int oh = 0, om = 0;
                if (!c.fixed(2, oh)) return std::nullopt;
                if (c.peek() == ':') ++c.i;
                if (c.digit() && !c.fixed(2, om)) return std::nullopt;
                hasZone = true;
                // The offset is subtracted below to reach UTC: 10:00+05:30 has offsetSeconds 19800
                // and gives 04:30Z. +05 without minutes also works.
                offsetSeconds = (z == '-' ? -1 : 1) * (int64_t(oh) * 3600 + int64_t(om) * 60);
            } else {
                return std::nullopt;
            }
        }
    }
    // Any unconsumed trailing character rejects the whole text.
    if (!c.atEnd()) return std::nullopt;

    // Six-digit years reach beyond what 64-bit microseconds hold: refuse them
    // rather than wrap round to another instant.
    const auto instant = [&](int64_t secs, bool utc) -> std::optional<DateTime> {
        int64_t us = 0;
        // Adding the fraction after multiplying also suits negative seconds, because stored values
        // floor to whole seconds.
        if (__builtin_mul_overflow(secs, kUsPerSecond, &us) ||
            __builtin_add_overflow(us, fractionUs, &us))
            return std::nullopt;
        return DateTime(us, utc);
    };
    if (hasZone) {
        const int64_t secs = daysFromCivil(year, month, day) * 86400 + int64_t(hour) * 3600 +
                             int64_t(minute) * 60 + second - offsetSeconds;
        return instant(secs, true);
    }
    // Without a zone the fields are local wall-clock time, converted through mktime as in
    // DateTime::local.
    return instant(localSecondsToUtc(year, month, day, hour, minute, second), false);
}

DateTime DateTime::parseIso(std::string_view text)
{
    if (auto v = tryParseIso(text)) return *v;
    throw DateTimeParseError("Invalid date format: " + std::string(text));
}

}  // namespace sorvan
