/*
 * Checks the wire value types of the service client models against fixed examples. It covers Date
 * text form, parsing, ordering and local-midnight conversion, and the ISO form DateTime takes
 * through the standard serializers. It also covers the member and wire names of enumerations,
 * Number equality across integer and real kinds, and index-sensitive AnyOf equality. Last come
 * JsonValue parsing limits, content equality and output.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "service_client/model/models.h"

namespace brannoc {
namespace {

using sorvan::DateTime;

TEST(WireDate, TextFormParseAndOrder)
{
    EXPECT_EQ(Date(2024, 3, 5).toString(), "2024-03-05");
    // A year below 1000 is written without padding to four digits, while month and day are always
    // two.
    EXPECT_EQ(Date(987, 12, 1).toString(), "987-12-01");
    EXPECT_EQ(Date::parse("2024-03-05"), Date(2024, 3, 5));
    // Zoned texts keep their UTC day; zone-less ones their local day.
    EXPECT_EQ(Date::parse("2024-03-05T02:00:00+05:00"), Date(2024, 3, 4));
    EXPECT_EQ(Date::parse("2024-03-05T23:30:00"), Date(2024, 3, 5));
    // Text that is no date at all fails with the date-time library's parse error, not a model
    // error.
    EXPECT_THROW(Date::parse("March"), sorvan::DateTimeParseError);

    EXPECT_LT(Date(2024, 3, 5).compareTo(Date(2024, 3, 6)), 0);
    EXPECT_GT(Date(2024, 4, 1).compareTo(Date(2024, 3, 31)), 0);
    // Year outranks month and day: 2025-01-01 follows 2024-12-31.
    EXPECT_GT(Date(2025, 1, 1).compareTo(Date(2024, 12, 31)), 0);
    EXPECT_EQ(Date(2024, 3, 5).compareTo(Date(2024, 3, 5)), 0);
    EXPECT_EQ(Date(2024, 3, 5).hash(), Date(2024, 3, 5).hash());
    // Month and day swapped give a different date, so the fields are compared by position.
    EXPECT_NE(Date(2024, 3, 5), Date(2024, 5, 3));
}

TEST(WireDate, ToDateTimeIsLocalMidnight)
{
    // Runs under America/New_York, where local midnight is 05:00 UTC in March.
    const DateTime t = Date(2024, 3, 5).toDateTime();
    EXPECT_FALSE(t.isUtc());
    EXPECT_EQ(t.fields().hour, 0);
    EXPECT_EQ(t.fields().day, 5);
    // The expected UTC string holds only when the process runs in the zone named above.
    EXPECT_EQ(t.toIsoUtcString(), "2024-03-05T05:00:00.000Z");
}

TEST(WireDateTime, IsoFormAsWritten)
{
    const Serializers& r = standardSerializers();
    // With no sub-millisecond part the fraction has exactly three digits.
    EXPECT_EQ(r.serialize(DateTime::utc(2024, 3, 5, 10)).dump(), R"("2024-03-05T10:00:00.000Z")");
    EXPECT_EQ(r.serialize(DateTime::utc(2024, 3, 5, 10, 0, 0, 7)).dump(),
              R"("2024-03-05T10:00:00.007Z")");
    // A microsecond part widens the fraction to six digits: 7 ms and 9 µs give ".007009".
    EXPECT_EQ(r.serialize(DateTime::utc(2024, 3, 5, 10, 0, 0, 7, 9)).dump(),
              R"("2024-03-05T10:00:00.007009Z")");
    // A year past four digits takes a sign and six digits.
    EXPECT_EQ(r.serialize(DateTime::utc(12345, 1, 1)).dump(), R"("+012345-01-01T00:00:00.000Z")");
    // Only UTC values are accepted on the wire, so a local time is refused.
    EXPECT_THROW(r.serialize(DateTime::utc(2024, 3, 5).toLocal()), ArgumentError);
    const DateTime back = r.deserialize<DateTime>(JsonValue::string("2024-03-05T10:00:00.007009Z"));
    EXPECT_EQ(back, DateTime::utc(2024, 3, 5, 10, 0, 0, 7, 9));
}

TEST(WireEnum, NamesValuesAndValueOf)
{
    // Members come back in the order of the traits entries.
    EXPECT_EQ(values<UserType>(),
              (std::vector<UserType>{UserType::admin, UserType::scopeAdmin, UserType::standardUser,
                                     UserType::superuser}));
    EXPECT_EQ(memberName(UserType::scopeAdmin), "scopeAdmin");
    EXPECT_EQ(wireName(UserType::scopeAdmin), "scope_admin");
    EXPECT_EQ(valueOf<UserType>("superuser"), UserType::superuser);
    try {
        valueOf<UserType>("scope_admin");  // member names only
        FAIL();
    } catch (const ArgumentError& e) {
        // The error text is the rejected name itself.
        EXPECT_STREQ(e.what(), "scope_admin");
    }
    // Member and wire names can differ in case and underscores, not just in separators.
    EXPECT_EQ(memberName(FileType::hDF5NETCDF), "hDF5NETCDF");
    EXPECT_EQ(wireName(FileType::hDF5NETCDF), "HDF5_NETCDF");
    EXPECT_EQ(values<FileStatus>().size(), 3u);
}

TEST(WireNumber, KindsAndEquality)
{
    EXPECT_TRUE(Number(5).isInteger());
    EXPECT_TRUE(Number(5.0).isReal());
    // An integer and a real of the same value are equal and hash alike, so either may serve as a
    // key.
    EXPECT_EQ(Number(5), Number(5.0));
    EXPECT_EQ(Number(5).hash(), Number(5.0).hash());
    EXPECT_NE(Number(5), Number(5.5));
    // A whole real keeps its ".0", which tells it apart from an integer in text.
    EXPECT_EQ(Number(5.0).toString(), "5.0");
    // NaN equals NaN here, unlike plain double comparison.
    EXPECT_EQ(Number(std::nan("")), Number(std::nan("")));

    // Plain reals read any number and the non-finite texts.
    const Serializers& r = standardSerializers();
    EXPECT_EQ(r.deserialize<double>(JsonValue::integer(3)), 3.0);
    EXPECT_TRUE(std::isinf(r.deserialize<double>(JsonValue::string("-INF"))));
    EXPECT_EQ(r.serialize(std::nan("")).dump(), R"("NaN")");
    // A numeric string is not read as a number; only the non-finite names are taken from strings.
    EXPECT_THROW(r.deserialize<double>(JsonValue::string("1")), DeserializationError);
}

TEST(WireAnyOf, IndexesMatter)
{
    EXPECT_EQ(UuidAnyOf::of<0>("a"), UuidAnyOf::of<0>("a"));
    // Equal contents under different alternative indexes are unequal.
    EXPECT_NE(UuidAnyOf::of<0>("a"), UuidAnyOf::of<1>("a"));
    EXPECT_TRUE(UuidAnyOf::of<1>("a").has(1));
    EXPECT_FALSE(UuidAnyOf::of<1>("a").has(0));
    // A default-built AnyOf holds no alternative.
    EXPECT_TRUE(UuidAnyOf().empty());
}

TEST(WireJsonValue, ContentEqualityAndAccess)
{
    // Object equality and hashing ignore member order.
    EXPECT_EQ(JsonValue::parse(R"({"a":1,"b":2})"), JsonValue::parse(R"({"b":2,"a":1})"));
    EXPECT_EQ(JsonValue::parse(R"({"a":1,"b":2})").hash(),
              JsonValue::parse(R"({"b":2,"a":1})").hash());
    // Array order does count.
    EXPECT_NE(JsonValue::parse("[1,2]"), JsonValue::parse("[2,1]"));
    // Output keeps the members in the order they were read.
    EXPECT_EQ(JsonValue::parse(R"({"b":2,"a":1})").dump(), R"({"b":2,"a":1})");
    EXPECT_TRUE(JsonValue().isNull());
    EXPECT_EQ(JsonValue().dump(), "null");
    EXPECT_THROW(JsonValue::parse("{"), JsonParseError);
    // Only whitespace may follow the value; the JSON library alone stops at a NUL byte.
    using namespace std::string_view_literals;
    for (const std::string_view trailing :
         {R"({"a": 1} garbage)"sv, "{\"a\": 1}\0garbage"sv, "{\"a\": 1}\0"sv, "[1]\n\0"sv}) {
        EXPECT_THROW(JsonValue::parse(trailing), JsonParseError) << trailing;
    }
    // Trailing spaces, CR, LF and tab are allowed, and output is compact.
    EXPECT_EQ(JsonValue::parse("{\"a\": 1} \r\n\t").dump(), R"({"a":1})");
    // An escaped NUL stays in the text, giving three characters.
    EXPECT_EQ(JsonValue::parse(R"("a\u0000b")").stringValue(), std::string("a\0b", 3));
    EXPECT_EQ(JsonValue::parse(R"({"detail":"x"})").member("detail")->stringValue(), "x");
    // Asking a non-object for a member gives an empty result rather than throwing.
    EXPECT_FALSE(JsonValue::parse("[]").member("detail"));
    // A hostile document nested deep enough to overflow the stack is refused up front.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // Exactly kMaxDepth levels parse; one more fails.
    EXPECT_EQ(JsonValue::parse(nested(JsonValue::kMaxDepth)).dump(), nested(JsonValue::kMaxDepth));
    EXPECT_THROW(JsonValue::parse(nested(JsonValue::kMaxDepth + 1)), JsonParseError);
    EXPECT_THROW(JsonValue::parse(nested(200000)), JsonParseError);
    // Brackets inside texts, escaped quotes included, are no nesting.
    const std::string text = "{\"k\":\"\\\"" + std::string(1000, '[') + "\"}";
    // The value is one quote plus 1000 brackets, 1001 characters.
    EXPECT_EQ(JsonValue::parse(text).member("k")->stringValue()->size(), 1001u);

    // Bad UTF-8 from a caller is replaced, not thrown out of the writer.
    EXPECT_EQ(JsonValue::string("a\xff").dump(), "\"a\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace brannoc
