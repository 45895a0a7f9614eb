/*
 * Checks DateTime's construction, its ISO text parsing and formatting, its broken-down fields and
 * its comparisons. Values built with utc, local or fromMicrosecondsSinceEpoch are turned into text
 * with toIsoUtcString, read back with parseIso or tryParseIso, and compared. The zoneless case
 * holds only when the process runs under TZ=Europe/Berlin.
 */
#include "common/date_time.h"

#include <gtest/gtest.h>

using sorvan::DateTime;

TEST(DateTime, UtcRoundTripKeepsMicroseconds)
{
    const DateTime d = DateTime::utc(2024, 3, 5, 10, 1, 2, 345, 678);
    // 345 milliseconds and 678 microseconds are written together as six fraction digits,
    // ".345678".
    EXPECT_EQ(d.toIsoUtcString(), "2024-03-05T10:01:02.345678Z");
    EXPECT_EQ(DateTime::parseIso(d.toIsoUtcString()), d);
    // With no microseconds the fraction keeps three digits.
    EXPECT_EQ(DateTime::utc(2024, 3, 5).toIsoUtcString(), "2024-03-05T00:00:00.000Z");
}

TEST(DateTime, ZonelessTextIsLocalTime)
{
    // The test runs under TZ=Europe/Berlin: UTC+1 in March.
    const DateTime d = DateTime::parseIso("2024-03-05T10:00:00");
    EXPECT_FALSE(d.isUtc());
    EXPECT_EQ(d.fields().hour, 10);
    // 10:00 local in Berlin in March, at UTC+1, is 09:00 UTC.
    EXPECT_EQ(d.toUtc().fields().hour, 9);
    EXPECT_EQ(d, DateTime::local(2024, 3, 5, 10));
}

TEST(DateTime, OffsetsAndSeparators)
{
    const DateTime expected = DateTime::utc(2024, 3, 5, 8, 30);
    // 10:30 at +02:00 is 08:30 UTC; the offset without a colon, the missing seconds and a space in
    // place of "T" give the same instant.
    EXPECT_EQ(DateTime::parseIso("2024-03-05T10:30:00+02:00"), expected);
    EXPECT_EQ(DateTime::parseIso("2024-03-05T10:30+0200"), expected);
    EXPECT_EQ(DateTime::parseIso("2024-03-05 08:30:00.000Z"), expected);
    // The seventh fraction digit is dropped, not rounded: .1234567 keeps 456 microseconds, not
    // 457.
    EXPECT_EQ(DateTime::parseIso("2024-03-05T08:30:00.1234567Z"),
              DateTime::utc(2024, 3, 5, 8, 30, 0, 123, 456));
}

TEST(DateTime, RejectsMalformedText)
{
    // 64-bit microseconds reach only about 292,000 years either side of 1970, so six-digit years
    // fail to parse instead of wrapping.
    for (const char* bad : {"", "2024", "2024-13-01", "2024-03-05T", "2024-03-05X10:00",
                            "2024-03-05T10:00:00Zjunk", "24-03-05",
                            // beyond 64-bit microseconds
                            "+999999-12-31T23:59:59.999999Z", "-999999-01-01T00:00:00Z",
                            "+999999-12-31T23:59:59"}) {
        EXPECT_FALSE(DateTime::tryParseIso(bad).has_value()) << bad;
    }
    EXPECT_THROW(DateTime::parseIso("nope"), sorvan::DateTimeParseError);
}

TEST(DateTime, FieldsBeforeEpochAndFarYears)
{
    const DateTime d = DateTime::fromMicrosecondsSinceEpoch(-1, true);
    const auto f = d.fields();
    EXPECT_EQ(f.year, 1969);
    EXPECT_EQ(f.second, 59);
    EXPECT_EQ(f.millisecond, 999);
    EXPECT_EQ(f.microsecond, 999);
    EXPECT_EQ(DateTime::utc(12345, 1, 1).toIsoUtcString(), "+012345-01-01T00:00:00.000Z");
}

TEST(DateTime, EqualityNeedsSameMark)
{
    const DateTime u = DateTime::utc(2024, 1, 1);
    EXPECT_TRUE(u.sameInstant(u.toLocal()));
    // == also compares the UTC or local mark, while sameInstant and compareTo look only at the
    // instant.
    EXPECT_FALSE(u == u.toLocal());
    EXPECT_EQ(u.compareTo(u.toLocal()), 0);
}
