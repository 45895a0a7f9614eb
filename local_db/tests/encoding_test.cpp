// Runs twice, under TZ=UTC and under TZ=Pacific/Auckland: stored date-times
// must not move with the machine's zone.
#include <gtest/gtest.h>

#include "local_db/record.h"
#include "test_support.h"
#include "testing/environment_numbers.h"
#include "testing/errors.h"

using namespace sorvan;
using namespace sorvan::db;
using namespace sorvan::db::test;

namespace {
// Adds nothing to TempAppData; it gives the tests that use the database file their own suite name.
class EncodingDbTest : public TempAppData
{
};
}  // namespace

TEST(DateTimeEncoding, WritesUtcWithThreeOrSixFractionDigits)
{
    // Only milliseconds set gives three fraction digits; any microsecond part switches to six.
    EXPECT_EQ(SqlAlchemyCompatibleDateTime::write(DateTime::utc(2024, 1, 2, 3, 4, 5, 123)),
              "2024-01-02 03:04:05.123");
    EXPECT_EQ(SqlAlchemyCompatibleDateTime::write(DateTime::utc(2024, 1, 2, 3, 4, 5, 123, 456)),
              "2024-01-02 03:04:05.123456");
    // A zero fraction is still written as ".000", so every stored value has the same shape up to
    // its fraction.
    EXPECT_EQ(SqlAlchemyCompatibleDateTime::write(DateTime::utc(2024, 1, 2, 3, 4, 5)),
              "2024-01-02 03:04:05.000");
    EXPECT_EQ(SqlAlchemyCompatibleDateTime::write(DateTime::utc(2024, 1, 2, 3, 4, 5, 0, 1)),
              "2024-01-02 03:04:05.000001");
    // A local value is stored as its UTC instant.
    const DateTime local = DateTime::local(2024, 1, 2, 10, 0, 0);
    EXPECT_EQ(SqlAlchemyCompatibleDateTime::write(local),
              SqlAlchemyCompatibleDateTime::write(local.toUtc()));
    // One microsecond apart sorts the same as text.
    const DateTime a = DateTime::utc(2024, 1, 2, 3, 4, 5, 999, 999);
    // Here a is 03:04:05.999999 and one microsecond later is 03:04:06.000; the texts first differ
    // at the seconds digit, 5 against 6, so text order follows time order even across the change
    // from six digits to three.
    EXPECT_LT(SqlAlchemyCompatibleDateTime::write(a),
              SqlAlchemyCompatibleDateTime::write(a.addMicroseconds(1)));
}

TEST(DateTimeEncoding, ReadsZonelessTextAsUtc)
{
    struct Case
    {
        const char* stored;
        DateTime expected;
    };
    // Accepted: T or t as separator, Z or z, hh:mm offsets, missing seconds or time. Offsets are
    // applied, so 03:04:05+01:00 reads as 02:04:05 UTC and 03:04:05.5-05:30 as 08:34:05.500.
    // Fraction digits past six are dropped, not rounded: .1234567 gives 123 ms 456 µs.
    const Case cases[] = {
        {"2024-01-02 03:04:05.123", DateTime::utc(2024, 1, 2, 3, 4, 5, 123)},
        {"2024-01-02 03:04:05.123456", DateTime::utc(2024, 1, 2, 3, 4, 5, 123, 456)},
        {"2024-01-02T03:04:05.1234567", DateTime::utc(2024, 1, 2, 3, 4, 5, 123, 456)},
        {"2024-01-02 03:04", DateTime::utc(2024, 1, 2, 3, 4)},
        {"2024-01-02", DateTime::utc(2024, 1, 2)},
        {"2024-01-02 03:04:05+01:00", DateTime::utc(2024, 1, 2, 2, 4, 5)},
        {"2024-01-02 03:04:05Z", DateTime::utc(2024, 1, 2, 3, 4, 5)},
        {"2024-01-02t03:04:05z", DateTime::utc(2024, 1, 2, 3, 4, 5)},
        {"2024-01-02 03:04:05.5-05:30", DateTime::utc(2024, 1, 2, 8, 34, 5, 500)},
        // Skipped by Auckland's clocks at the start of summer time, and in the
        // hour that New York's clocks repeat at its end.
        {"2024-09-29 02:30:00.000", DateTime::utc(2024, 9, 29, 2, 30)},
        {"2024-11-03 01:30:00.000", DateTime::utc(2024, 11, 3, 1, 30)},
        // Longer than any stored form.
        {"2024-01-02 03:04:05.1234564444444444444444444444444444444444444444444444",
         DateTime::utc(2024, 1, 2, 3, 4, 5, 123, 456)},
    };
    for (const Case& c : cases) {
        const DateTime read = SqlAlchemyCompatibleDateTime::read(c.stored);
        // Each result must be marked UTC, not merely equal to the expected instant.
        EXPECT_TRUE(read.isUtc()) << c.stored;
        EXPECT_EQ(read, c.expected) << c.stored;
    }
    // Rejected: a trailing space after the date, a Z with no time, text after the Z, month 13, and
    // a + with no offset.
    for (const char* bad : {"yesterday", "", "2024-01-02 ", "2024-01-02 03:04:05Zx",
                            "2024-13-02 03:04:05", "2024-01-02 03:04:05+", "2024-01-02Z"})
        EXPECT_THROW(SqlAlchemyCompatibleDateTime::read(bad), ReadError) << bad;
}

TEST(UuidEncoding, StoresThirtyTwoLowerCaseDigits)
{
    // Storage strips the hyphens and lowercases; reading restores the hyphenated lowercase form
    // from either stored shape.
    EXPECT_EQ(UUIDTypeConverter::toSql("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0"),
              "0f1e2d3c4b5a49788695a4b3c2d1e0f0");
    EXPECT_EQ(UUIDTypeConverter::fromSql("0f1e2d3c4b5a49788695a4b3c2d1e0f0"),
              "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0");
    EXPECT_EQ(UUIDTypeConverter::fromSql("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0"),
              "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0");
    EXPECT_EQ(UUIDTypeConverter::toSql("00000000-0000-0000-0000-000000000000"),
              std::string(32, '0'));

    // Gives the exception text, or "accepted" when toSql does not throw, so a wrongly accepted
    // input fails with a readable value; it also checks the error keeps the rejected text.
    auto messageOf = [](const std::string& text) {
        try {
            UUIDTypeConverter::toSql(text);
        } catch (const UuidFormatError& e) {
            EXPECT_EQ(e.source(), text);
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    // rfind at position 0 is a starts-with test. The input differs from the valid one only where
    // 8695 becomes c695, and that gets its own message rather than the generic one.
    EXPECT_EQ(
        messageOf("0f1e2d3c-4b5a-4978-c695-a4b3c2d1e0f0")
            .rfind("The provided UUID is not RFC4122 compliant. It seems you might be using a "
                   "Microsoft GUID.",
                   0),
        0u);
    // The first differs from a valid value only where 4978 becomes 9978; then one hex digit short,
    // one too many, non-hex text, and empty text.
    for (const char* bad :
         {"0f1e2d3c-4b5a-9978-8695-a4b3c2d1e0f0", "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f",
          "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f00", "x' OR 1=1 --", ""})
        EXPECT_EQ(messageOf(bad), "The provided UUID is invalid.") << bad;
    // fromSql applies the same check to the stored 32-digit form.
    EXPECT_THROW(UUIDTypeConverter::fromSql("0f1e2d3c4b5a99788695a4b3c2d1e0f0"), UuidFormatError);
}

TEST(KeywordEncoding, CompactJsonArrays)
{
    // Compact JSON: no space after a comma, spaces inside an element kept.
    EXPECT_EQ(StringListConverter::toSql({"a", "b c"}), R"(["a","b c"])");
    EXPECT_EQ(StringListConverter::toSql({}), "[]");
    // Non-ASCII text stays as UTF-8 bytes rather than escapes, while an embedded quote is
    // backslash-escaped.
    EXPECT_EQ(StringListConverter::toSql({"k\u00e4lte", "q\"uote"}),
              "[\"k\u00e4lte\",\"q\\\"uote\"]");
    EXPECT_EQ(StringListConverter::fromSql("[]"), std::vector<std::string>{});
    EXPECT_EQ(StringListConverter::fromSql(R"(["a","b c"])"),
              (std::vector<std::string>{"a", "b c"}));
    // Valid JSON whose elements are not strings is refused, as is text that is not JSON at all.
    EXPECT_THROW(StringListConverter::fromSql("[1]"), ReadError);
    EXPECT_THROW(StringListConverter::fromSql("not json"), ReadError);
}

// A German desktop's C library writes a decimal comma; a number read as text keeps its point.
TEST(SqlValueTextForm, RealsKeepTheirPointUnderADecimalComma)
{
    const testkit::EnvironmentNumbers desktop;
    // Without a decimal comma the checks below would pass whatever formatting sqlValueText used,
    // so the test is skipped instead.
    if (!desktop.decimalComma()) {
        GTEST_SKIP() << "the environment's locale writes no decimal comma";
    }
    EXPECT_EQ(sqlValueText(SqlValue{1.5}), "1.5");
    EXPECT_EQ(sqlValueText(SqlValue{-1234.5678}), "-1234.5678");
    // The sum is not exactly 0.3; fifteen significant digits round it to "0.3" where seventeen
    // would show the error.
    EXPECT_EQ(sqlValueText(SqlValue{0.1 + 0.2}), "0.3");
    EXPECT_EQ(sqlValueText(SqlValue{2.5e-300}), "2.5e-300");
    ColumnDef count;
    count.sqlName = "count";
    // A real with a fraction is refused as an integer, and the message shows it with its decimal
    // point.
    EXPECT_EQ(testkit::messageOf([&] { detail::integerOf(SqlValue{2.5}, count); }),
              "Column \"count\" holds no integer: 2.5");
}

TEST(RecordForms, TextJsonAndColumns)
{
    Dataset d;
    d.id = 7;
    d.uuid = uuidOf(2, 1);
    d.collected = DateTime::utc(2024, 3, 5, 14, 7, 9, 120);
    d.created = DateTime::utc(2024, 3, 5, 14, 7, 9, 120, 456);
    d.modified = DateTime::utc(1970, 1, 1, 0, 0, 0, 1, 500);
    d.name = "n";
    d.keywords = {};
    d.synchronized = true;
    const std::string text = toText(d);
    // The text form writes date-times in UTC with a Z and the same three or six fraction digits,
    // and an unset optional as null.
    EXPECT_NE(text.find("Dataset(id: 7, uuid: " + uuidOf(2, 1) +
                        ", altUid: null, collected: 2024-03-05 14:07:09.120Z, created: "
                        "2024-03-05 14:07:09.120456Z"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("keywords: [], "), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 19), "synchronized: true)");
    const std::string json = toJson(d);
    EXPECT_NE(json.find(R"("altUid":null)"), std::string::npos) << json;
    // modified is 1 ms 500 µs after 1970-01-01 UTC and appears as 1, so JSON carries date-times as
    // whole milliseconds since then.
    EXPECT_NE(json.find(R"("modified":1,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("keywords":[])"), std::string::npos) << json;

    // Columns come out in their stored encodings: keywords as a JSON array, uuid as 32 hex digits.
    ColumnMap columns = toColumns(d);
    for (const auto& c : columns) {
        EXPECT_NE(c.name, "alt_uid");
        EXPECT_NE(c.name, "description");
        if (c.name == "keywords") {
            EXPECT_EQ(std::get<std::string>(c.value), "[]");
        }
        if (c.name == "uuid") {
            EXPECT_EQ(std::get<std::string>(c.value).size(), 32u);
        }
    }

    // A companion writes only the members that were given: setting ranking alone yields one
    // column.
    const ColumnMap one = toColumns(DatasetsCompanion{.ranking = int64_t(1)});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, "ranking");
    // Giving a member as std::nullopt differs from leaving it out: the column is written, as NULL.
    const ColumnMap nullAlt = toColumns(DatasetsCompanion{.altUid = std::nullopt});
    ASSERT_EQ(nullAlt.size(), 1u);
    EXPECT_TRUE(isNull(nullAlt[0].value));
    // A malformed UUID fails while the columns are built, before any SQL could run.
    EXPECT_THROW(toColumns(ScopesCompanion{.uuid = std::string("nope")}), UuidFormatError);

    EXPECT_EQ(toJson(File{}).find(R"({"id":0,"name":"")"), 0u);
    User u;
    u.password = "secret";
    // The password is kept out of the text form.
    EXPECT_EQ(toText(u).find("secret"), std::string::npos);
    EXPECT_EQ(hashRecord(d), hashRecord(Dataset(d)));
}

TEST_F(EncodingDbTest, RowsRoundTripThroughTheFileWithMicroseconds)
{
    SorvanDb db(openConnection());
    // The last microsecond of a day, so a full six-digit fraction and the date must both survive
    // storage.
    const DateTime collected = DateTime::utc(2024, 7, 1, 23, 59, 59, 999, 999);
    DatasetScopeFileAttrCompanion bundle;
    bundle.dataset = datasetValues(1, collected);
    bundle.dataset.altUid = std::optional<std::string>("ALT-1");
    bundle.dataset.keywords = std::vector<std::string>{"k\u00e4lt", "a b"};
    bundle.scope = scopeValues(1);
    FilesCompanion file = fileValues(1, 0, DateTime::utc(2024, 7, 2, 0, 0, 0, 0, 1));
    file.S3Validity = std::optional<DateTime>(DateTime::utc(2030, 1, 1, 12, 0, 0, 5));
    bundle.files = {file};
    // Captures and discards whatever the insert prints to standard output.
    testing::internal::CaptureStdout();
    const int64_t id = await(db.datasetDao().addDatasetScopeFilesDIDs(bundle));
    testing::internal::GetCapturedStdout();
    const DatasetScopeFileAttr back = await(db.datasetDao().getDatasetById(id));

    EXPECT_EQ(back.dataset.collected, collected);
    EXPECT_TRUE(back.dataset.collected.isUtc());
    EXPECT_EQ(back.dataset.created, DateTime::utc(2024, 7, 2, 0, 0, 59, 999, 999));
    EXPECT_EQ(back.dataset.modified, DateTime::utc(2024, 7, 2, 1, 0, 59, 999, 999));
    EXPECT_EQ(back.scope.created, DateTime::utc(2024, 1, 1, 9, 30));
    EXPECT_EQ(back.scope.modified, DateTime::utc(2024, 2, 3, 17, 45, 12, 250));
    EXPECT_EQ(back.dataset.altUid, std::optional<std::string>("ALT-1"));
    EXPECT_EQ(back.dataset.keywords, (std::vector<std::string>{"k\u00e4lt", "a b"}));
    EXPECT_TRUE(back.dataset.synchronized);
    EXPECT_EQ(back.dataset.uuid, uuidOf(2, 1));
    EXPECT_FALSE(back.scope.archived);
    EXPECT_FALSE(back.scope.schemaId.has_value());
    ASSERT_EQ(back.files.size(), 1u);
    EXPECT_EQ(back.files[0].collected, DateTime::utc(2024, 7, 2, 0, 0, 0, 0, 1));
    EXPECT_EQ(back.files[0].created, DateTime::utc(2024, 7, 2, 0, 0, 1, 0, 1));
    EXPECT_EQ(back.files[0].modified, DateTime::utc(2024, 7, 2, 0, 0, 2, 0, 1));
    EXPECT_EQ(back.files[0].S3Validity,
              std::optional<DateTime>(DateTime::utc(2030, 1, 1, 12, 0, 0, 5)));
    EXPECT_FALSE(back.files[0].lastAccessed.has_value());
    EXPECT_EQ(back.files[0].type, FileType::HDF5_NETCDF);
    EXPECT_EQ(back.files[0].status, FileStatus::unavailable);
    EXPECT_EQ(back.files[0].copyWith().status, FileStatus::available);

    // What is in the file is the shared text form, whatever the zone.
    SqliteConnection raw(dbPath());
    const ResultSet r = raw.query("SELECT collected, uuid, keywords, synchronized FROM datasets");
    // Read through a second, plain connection, the stored values are zone-free text forms, so the
    // file reads the same under either TZ.
    EXPECT_EQ(sqlValueText(r.row(0).at(0)), "2024-07-01 23:59:59.999999");
    EXPECT_EQ(sqlValueText(r.row(0).at(1)), "00000002000040008000000000000001");
    EXPECT_EQ(sqlValueText(r.row(0).at(2)), "[\"k\u00e4lt\",\"a b\"]");
    // Boolean columns hold INTEGER 1, not text.
    EXPECT_EQ(std::get<int64_t>(r.row(0).at(3)), 1);
    // Enum values are stored as their name text.
    EXPECT_EQ(sqlValueText(raw.query("SELECT status FROM files").row(0).at(0)), "unavailable");
    // Each time in its own column.
    auto stored = [&](const std::string& sql) {
        const ResultSet rows = raw.query(sql);
        std::vector<std::string> texts;
        for (size_t i = 0; i < rows.columnNames().size(); ++i)
            texts.push_back(sqlValueText(rows.row(0).at(i)));
        return texts;
    };
    EXPECT_EQ(stored("SELECT created, modified FROM scopes"),
              (std::vector<std::string>{"2024-01-01 09:30:00.000", "2024-02-03 17:45:12.250"}));
    EXPECT_EQ(
        stored("SELECT created, modified FROM datasets"),
        (std::vector<std::string>{"2024-07-02 00:00:59.999999", "2024-07-02 01:00:59.999999"}));
    EXPECT_EQ(stored("SELECT collected, created, modified FROM files"),
              (std::vector<std::string>{"2024-07-02 00:00:00.000001", "2024-07-02 00:00:01.000001",
                                        "2024-07-02 00:00:02.000001"}));
}

TEST_F(EncodingDbTest, BrokenStoredRowsFailTheReadWithoutCrashing)
{
    SorvanDb db(openConnection());
    testing::internal::CaptureStdout();
    const int64_t id = await(
        db.datasetDao().addDatasetScopeFilesDIDs({datasetValues(1, DateTime::utc(2024, 1, 1)),
                                                  scopeValues(1),
                                                  {fileValues(1, 0, DateTime::utc(2024, 1, 1))},
                                                  {}}));
    testing::internal::GetCapturedStdout();
    // Each case corrupts one column through a separate connection; the typed read must then throw
    // rather than return bad data or crash.
    for (const char* breakIt :
         {"UPDATE files SET type = 'hdf5'", "UPDATE datasets SET keywords = '{}'",
          "UPDATE datasets SET collected = 'soon'",
          "UPDATE datasets SET uuid = '0f1e2d3c4b5a99788695a4b3c2d1e0f0'",
          // Reals that no integer stands for (the first would overflow a plain cast).
          "UPDATE datasets SET ranking = 1e300", "UPDATE datasets SET ranking = 2.5"}) {
        SCOPED_TRACE(breakIt);
        SqliteConnection raw(dbPath());
        // Releasing the outermost savepoint commits the change at once, so the DAO's connection
        // sees it.
        raw.execute("SAVEPOINT s");
        raw.execute(breakIt);
        raw.execute("RELEASE s");
        EXPECT_ANY_THROW(await(db.datasetDao().getDatasetById(id)));
        // Put it back for the next case.
        raw.execute("UPDATE files SET type = 'HDF5_NETCDF'");
        raw.execute(
            "UPDATE datasets SET keywords = '[]', collected = '2024-01-01 00:00:00.000', "
            "uuid = '00000002000040008000000000000001', ranking = 0");
        EXPECT_NO_THROW(await(db.datasetDao().getDatasetById(id)));
    }
}
