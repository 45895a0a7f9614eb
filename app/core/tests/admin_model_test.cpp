// The administration screens' logic without widgets: the attribute schema's JSON, the default
// value rules of its editor, list cells, typed dates and the submit pieces.

#include "app/core/admin/attribute_schema.h"
#include "app/core/admin/attribute_schema_json.h"
#include "app/core/admin/date_entry.h"
#include "app/core/admin/record_cells.h"
#include "app/core/admin/submit_steps.h"
#include "app/core/admin/user_search.h"
#include "app/core/admin/user_submission.h"

#include "testing/time_zone.h"

#include <gtest/gtest.h>

using namespace sorvan;
using namespace sorvan::app;

namespace {

using Json = nlohmann::ordered_json;

// Compact JSON text, so the tests can compare exact key order and the members written as null.
std::string written(const Schema& schema)
{
    return schemaToJson(schema).dump();
}

// Parses the text as a service JSON value and reads it as a schema. It throws whatever
// schemaFromJson throws.
Schema read(const char* text)
{
    return schemaFromJson(brannoc::JsonValue::parse(text));
}

}  // namespace

TEST(AttributeSchemaJson, WritesEveryMemberInItsOrder)
{
    // One attribute sets every member and the other leaves every member at its default. The
    // expected text thus fixes the key order, null for unset optionals, isSearchable defaulting to
    // true and the other flags to false.
    Schema schema;
    schema.name = "cryo";
    schema.description = "fridge runs";
    Attribute sample;
    sample.name = "sample";
    sample.hasDefaultValues = true;
    sample.isRequired = true;
    sample.isSearchable = false;
    sample.hasRegexValidation = true;
    // The trailing empty value is written as it stands; writing does not normalise the list.
    sample.defaultValues = std::vector<std::string>{"S1", ""};
    sample.regexValidation = "^S[0-9]+$";
    Attribute plain;
    plain.name = "operator";
    schema.attributes = std::vector<Attribute>{sample, plain};
    EXPECT_EQ(
        written(schema),
        R"({"name":"cryo","description":"fridge runs","attributes":[)"
        R"({"name":"sample","hasDefaultValues":true,"isRequired":true,"isSearchable":false,)"
        R"("hasRegexValidation":true,"defaultValues":["S1",""],"regexValidation":"^S[0-9]+$"},)"
        R"({"name":"operator","hasDefaultValues":false,"isRequired":false,"isSearchable":true,)"
        R"("hasRegexValidation":false,"defaultValues":null,"regexValidation":null}]})");
    // Read back, it is the same schema.
    EXPECT_EQ(schemaFromJson(schemaToJson(schema)), schema);
}

TEST(AttributeSchemaJson, AbsentValuesAreWrittenAsNull)
{
    // A default Schema writes its empty name as a string, and its absent description and
    // attributes as null.
    EXPECT_EQ(written(Schema{}), R"({"name":"","description":null,"attributes":null})");
    // An empty list, unlike an absent one, is written as [].
    Schema empty;
    empty.attributes = std::vector<Attribute>{};
    EXPECT_EQ(written(empty), R"({"name":"","description":null,"attributes":[]})");
}

TEST(AttributeSchemaJson, MissingFlagsReadAsFalseExceptSearchable)
{
    struct Case
    {
        const char* attribute;
        bool hasDefaultValues, isRequired, isSearchable, hasRegexValidation;
    };
    // Each case gives one attribute's JSON and the flags expected from it. An absent or null flag
    // reads as false, except isSearchable, which reads as true.
    for (const Case& c : {
             Case{R"({"name":"a"})", false, false, true, false},
             Case{R"({"name":"a","isSearchable":null,"isRequired":null})", false, false, true,
                  false},
             Case{R"({"name":"a","isSearchable":false,"hasDefaultValues":true})", true, false,
                  false, false},
             Case{R"({"name":"a","isRequired":true,"hasRegexValidation":true})", false, true, true,
                  true},
         }) {
        SCOPED_TRACE(c.attribute);
        // Reads the attribute map on its own, without a schema around it.
        const Attribute a = attributeFromMap(Json::parse(c.attribute));
        EXPECT_EQ(a.hasDefaultValues, c.hasDefaultValues);
        EXPECT_EQ(a.isRequired, c.isRequired);
        EXPECT_EQ(a.isSearchable, c.isSearchable);
        EXPECT_EQ(a.hasRegexValidation, c.hasRegexValidation);
        // No case carries default values or a pattern, so both stay absent.
        EXPECT_FALSE(a.defaultValues);
        EXPECT_FALSE(a.regexValidation);
    }
    // A null attributes member reads as absent, as does the missing description.
    const Schema s = read(R"({"name":"n","attributes":null})");
    EXPECT_EQ(s.name, "n");
    EXPECT_FALSE(s.description);
    EXPECT_FALSE(s.attributes);
}

TEST(AttributeSchemaJson, UnreadableSchemas)
{
    // The message is checked inside the call and then the error is rethrown for EXPECT_THROW. A
    // top-level array is the wrong shape, a SchemaStateError, not a member of the wrong type.
    EXPECT_THROW(
        {
            try {
                read(R"(["name"])");
            } catch (const SchemaStateError& e) {
                EXPECT_STREQ(e.what(), "Not a Map.");
                throw;
            }
        },
        SchemaStateError);
    // A null value and a plain string are not maps either.
    EXPECT_THROW(schemaFromJson(brannoc::JsonValue()), SchemaStateError);
    EXPECT_THROW(schemaFromJson(brannoc::JsonValue::string("x")), SchemaStateError);
    // Each text is a map with a member missing or of the wrong type. The cases are a missing name,
    // a number as name or description, attributes as a map or holding a non-map, and an attribute
    // without a name. The rest are a string flag, default values that are not a list or mix
    // strings with numbers, and a boolean pattern. All throw SchemaTypeError.
    for (const char* text : {
             R"({"description":"no name"})",
             R"({"name":7})",
             R"({"name":"n","description":3})",
             R"({"name":"n","attributes":{}})",
             R"({"name":"n","attributes":["a"]})",
             R"({"name":"n","attributes":[{"isRequired":true}]})",
             R"({"name":"n","attributes":[{"name":"a","isRequired":"yes"}]})",
             R"({"name":"n","attributes":[{"name":"a","defaultValues":"x"}]})",
             R"({"name":"n","attributes":[{"name":"a","defaultValues":["x",1]}]})",
             R"({"name":"n","attributes":[{"name":"a","regexValidation":false}]})",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(read(text), SchemaTypeError);
    }
}

// The value list an attribute's form shows, and what Enter in one of its fields makes of it.
TEST(DefaultValues, AtMostOneEmptyValueAndItIsTheLast)
{
    using Values = std::vector<std::string>;
    struct Case
    {
        std::optional<Values> before;
        Values shown;
    };
    // In these cases the empty values before the end are dropped only when the list ends with one:
    // {"a","","b",""} gives {"a","b",""}, {"","a"} stays as it is, an absent list becomes one
    // empty value, and an empty list stays empty.
    for (const Case& c : {
             Case{std::nullopt, {""}},
             Case{Values{}, {}},
             Case{Values{"a", "", "b", ""}, {"a", "b", ""}},
             Case{Values{"", "", ""}, {""}},
             Case{Values{"", "a"}, {"", "a"}},
             Case{Values{"", "a", ""}, {"a", ""}},
             Case{Values{"b", "a"}, {"b", "a"}},
         }) {
        Attribute a;
        a.defaultValues = c.before;
        normalizeDefaultValues(a);
        EXPECT_EQ(a.defaultValues, c.shown);
    }
}

TEST(DefaultValues, EnterInsertsAnEmptyValueAfterTheField)
{
    using Values = std::vector<std::string>;
    struct Case
    {
        Values before;
        size_t field;
        Values after;
    };
    for (const Case& c : {
             // field indexes the list. In these cases nothing is inserted when the field itself is
             // empty or when the list already ends with an empty value. Otherwise Enter in field 0
             // of {"a","b"} gives {"a","","b"}.
             Case{{"a", "b"}, 0, {"a", "", "b"}},
             Case{{"a", "b"}, 1, {"a", "b", ""}},
             Case{{"a", "b", ""}, 2, {"a", "b", ""}},  // in the empty last field: unchanged
             Case{{"a", "b", ""}, 0, {"a", "b", ""}},  // only the last empty value stays
             Case{{"a", "", "b"}, 1, {"a", "", "b"}},
         }) {
        Attribute a;
        a.defaultValues = c.before;
        insertEmptyValueAfter(a, c.field);
        EXPECT_EQ(*a.defaultValues, c.after);
    }
}

TEST(RecordCells, DatesAsSentInAnyTimeZone)
{
    // Zones ahead of, behind and at UTC must give the same text, because list cells show the time
    // as sent, not local time. Fractions are cut, not rounded: .999999 stays at 23:59:59.
    for (const char* zone : {"Etc/GMT-2", "America/New_York", "UTC"}) {
        testkit::TimeZone tz(zone);
        SCOPED_TRACE(zone);
        EXPECT_EQ(listDateTimeText(DateTime::parseIso("2024-03-01T09:05:07Z")),
                  QStringLiteral("2024-03-01 09:05:07"));
        EXPECT_EQ(listDateTimeText(DateTime::parseIso("2024-12-31T23:59:59.999999Z")),
                  QStringLiteral("2024-12-31 23:59:59"));
    }
}

TEST(RecordCells, UserRow)
{
    // New York is set so that any conversion to local time would show in the cells.
    testkit::TimeZone tz("America/New_York");
    const auto user = brannoc::UserRead::fromJson(brannoc::JsonValue::parse(
        R"({"username":"jdoe","firstname":"Jane","lastname":"Doe","email":"j@x.org",)"
        R"("user_type":"scope_admin","disable_on":null,"created":"2024-03-01T09:05:07Z",)"
        R"("modified":"2024-04-02T10:06:08Z","active":false})"));
    // The cells in column order are username, first and last name, email, and active as text. Then
    // come the user type in camel case ("scope_admin" gives "scopeAdmin"), created, modified, and
    // disable_on, which shows "null" when absent.
    EXPECT_EQ(userCells(user), (QStringList{"jdoe", "Jane", "Doe", "j@x.org", "false", "scopeAdmin",
                                            "2024-03-01 09:05:07", "2024-04-02 10:06:08", "null"}));
    const auto disabled = user.toBuilder()
                              .disableOn(DateTime::parseIso("2030-01-02T03:04:05Z"))
                              .userType(std::nullopt)
                              .build();
    // A missing user type also shows "null".
    EXPECT_EQ(userCells(disabled)[5], QStringLiteral("null"));
    EXPECT_EQ(userCells(disabled)[8], QStringLiteral("2030-01-02 03:04:05"));
    // Every column has a width, and the widths sum to 870.
    EXPECT_EQ(userColumns().names.size(), static_cast<qsizetype>(userColumns().widths.size()));
    EXPECT_EQ(userColumns().totalWidth(), 870);
}

TEST(RecordCells, SchemaWithoutDescriptionAndScope)
{
    const auto schema = brannoc::SchemaReadWithScopes::fromJson(brannoc::JsonValue::parse(
        R"({"uuid":"5c000000-0000-4000-8000-000000000001","name":"s","schema":{},)"
        R"("created":"2024-03-01T09:05:07Z","modified":"2024-03-02T09:05:07Z","scopes":[]})"));
    // An absent description gives an empty cell, not the "null" of the user row.
    EXPECT_EQ(schemaCells(schema),
              (QStringList{"s", "", "2024-03-01 09:05:07", "2024-03-02 09:05:07"}));
    const auto scope = brannoc::ScopeReadWithUsers::fromJson(brannoc::JsonValue::parse(
        R"({"name":"A","uuid":"0a1b2c3d-0000-4000-8000-00000000000a","description":"d",)"
        R"("archived":true,"created":"2024-03-01T09:05:07Z","modified":"2024-03-02T10:00:00Z",)"
        R"("schema":null,"users":[]})"));
    // The scope row has no uuid column, and archived is written as "true".
    EXPECT_EQ(scopeCells(scope),
              (QStringList{"A", "d", "true", "2024-03-01 09:05:07", "2024-03-02 10:00:00"}));
}

TEST(DateEntry, FourDigitYears)
{
    // The year is four digits in every locale shown, while day and month keep each locale's own
    // order, separator and padding.
    EXPECT_EQ(dateEntryFormat(QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("M/d/yyyy"));
    EXPECT_EQ(dateEntryFormat(QLocale(QLocale::English, QLocale::UnitedKingdom)),
              QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(dateEntryFormat(QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("dd.MM.yyyy"));
}

TEST(DateEntry, Checks)
{
    const QString format = QStringLiteral("M/d/yyyy");
    const QDate today(2025, 6, 10);
    struct Case
    {
        const char* text;
        DateEntryCheck::State state;
        QDate date;
    };
    // Today is 10 June 2025. The day before parses but is out of range, so its date is still set.
    // Text that fails the format gives badFormat with no date: a two-digit year, an ISO order, 30
    // February or a word. Surrounding spaces are trimmed, and zero-padded month and day parse.
    for (const Case& c : {
             Case{"", DateEntryCheck::empty, {}},
             Case{"   ", DateEntryCheck::empty, {}},
             Case{"6/10/2025", DateEntryCheck::valid, {2025, 6, 10}},
             Case{" 06/11/2025 ", DateEntryCheck::valid, {2025, 6, 11}},
             Case{"6/9/2025", DateEntryCheck::outOfRange, {2025, 6, 9}},
             Case{"6/10/25", DateEntryCheck::badFormat, {}},
             Case{"2025-06-10", DateEntryCheck::badFormat, {}},
             Case{"2/30/2026", DateEntryCheck::badFormat, {}},
             Case{"tomorrow", DateEntryCheck::badFormat, {}},
             // 36,500 days after today is the last day accepted.
             Case{"5/17/2125", DateEntryCheck::valid, {2125, 5, 17}},
             Case{"5/18/2125", DateEntryCheck::outOfRange, {2125, 5, 18}},
         }) {
        SCOPED_TRACE(c.text);
        const DateEntryCheck check = checkDateEntry(QString::fromLatin1(c.text), format, today);
        EXPECT_EQ(check.state, c.state);
        EXPECT_EQ(check.date, c.date);
    }
}

// A typed day is sent as its local midnight in UTC; the stored value's own day is sent as
// stored, so that saving an unchanged date never moves it.
TEST(DateEntry, WhatIsSent)
{
    struct Case
    {
        const char* zone;
        const char* stored;  // "" for none
        QDate typed;         // invalid: the field is empty
        const char* sent;    // "" for none
    };
    for (const Case& c : {
             // Etc/GMT-2 is UTC+2, because the POSIX sign is reversed, so its midnight of 15 June
             // is 22:00 UTC on the 14th. New York's midnight is 04:00 UTC in summer and 05:00 UTC
             // in winter.
             Case{"Etc/GMT-2", "", {2030, 6, 15}, "2030-06-14T22:00:00.000Z"},
             Case{"America/New_York", "", {2030, 6, 15}, "2030-06-15T04:00:00.000Z"},
             Case{"America/New_York", "", {2030, 1, 15}, "2030-01-15T05:00:00.000Z"},
             // Entered at UTC+2 and shown there as 15 June: unchanged.
             Case{"Etc/GMT-2",
                  "2030-06-14T22:00:00.000Z",
                  {2030, 6, 15},
                  "2030-06-14T22:00:00.000Z"},
             // The same value seen from New York is 14 June; keeping that day keeps the value.
             Case{"America/New_York",
                  "2030-06-14T22:00:00.000Z",
                  {2030, 6, 14},
                  "2030-06-14T22:00:00.000Z"},
             Case{"America/New_York",
                  "2030-06-14T22:00:00.000Z",
                  {2030, 6, 16},
                  "2030-06-16T04:00:00.000Z"},
             Case{"Etc/GMT-2", "2030-06-14T22:00:00.000Z", {}, "2030-06-14T22:00:00.000Z"},
             Case{"Etc/GMT-2", "", {}, ""},
         }) {
        testkit::TimeZone tz(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " " + c.stored);
        std::optional<DateTime> stored;
        if (*c.stored) {
            stored = DateTime::parseIso(c.stored);
        }
        // Left default when the field is empty; a typed day is passed in as already checked and
        // valid.
        DateEntryCheck check;
        if (c.typed.isValid()) {
            check = {DateEntryCheck::valid, c.typed};
        }
        const auto sent = disableOnToSend(stored, check);
        // Sending nothing is compared as an empty string.
        EXPECT_EQ(sent ? sent->toIsoUtcString() : std::string(), c.sent);
        // Only the UTC+2 zone name starts with 'E'. There the stored 22:00 UTC falls on 15 June,
        // and in New York it falls on the 14th.
        if (stored) {
            // The field shows the day in local time.
            EXPECT_EQ(dateEntryText(*stored, QStringLiteral("yyyy-MM-dd")),
                      QString::fromLatin1(*c.zone == 'E' ? "2030-06-15" : "2030-06-14"));
        }
    }
}

TEST(SubmitSteps, OrderedDifferenceCountsRepeatsOnce)
{
    using List = std::vector<std::string>;
    // Drops every element found in the second list and keeps the first occurrence of each
    // remaining one: {"b","a","b","c"} minus {"c"} gives {"b","a"}.
    EXPECT_EQ(orderedDifference({"b", "a", "b", "c"}, {"c"}), (List{"b", "a"}));
    EXPECT_EQ(orderedDifference({"a"}, {"a"}), List{});
    EXPECT_EQ(orderedDifference({}, {"a"}), List{});
    // Lists are bracketed and sets braced, with ", " between items.
    EXPECT_EQ(listText({"ann", "bo"}), QStringLiteral("[ann, bo]"));
    EXPECT_EQ(setText({}), QStringLiteral("{}"));
}

TEST(SubmitSteps, UserBodies)
{
    UserForm form;
    form.username = "nu";
    form.firstname = "";
    form.lastname = "L";
    form.email = "nu@x.org";
    form.password = "secret pw";
    form.active = false;
    // The create body carries username and password but no active flag. The empty firstname is
    // sent as "" rather than left out.
    EXPECT_EQ(UserSubmission::buildUserCreate(form).toJson().dump(),
              R"({"username":"nu","firstname":"","lastname":"L","email":"nu@x.org",)"
              R"("password":"secret pw"})");
    // The update body has no username, and active goes out as the string "false", not as a JSON
    // boolean.
    EXPECT_EQ(UserSubmission::buildUserUpdate(form).toJson().dump(),
              R"({"firstname":"","lastname":"L","email":"nu@x.org","password":"secret pw",)"
              R"("active":"false"})");
    // Once cleared, the password is left out of the body. The disable date and user type are added
    // in the service's forms: milliseconds and snake case.
    form.password.clear();
    form.userType = brannoc::UserType::scopeAdmin;
    form.disableOn = DateTime::parseIso("2030-06-14T22:00:00Z");
    form.active = true;
    EXPECT_EQ(UserSubmission::buildUserUpdate(form).toJson().dump(),
              R"({"firstname":"","lastname":"L","email":"nu@x.org",)"
              R"("disable_on":"2030-06-14T22:00:00.000Z","user_type":"scope_admin",)"
              R"("active":"true"})");
    // Empty email or password arguments are left out, so two empty arguments give {}.
    EXPECT_EQ(buildUserUpdateMe("", "").toJson().dump(), "{}");
    EXPECT_EQ(buildUserUpdateMe("me@x.org", "").toJson().dump(), R"({"email":"me@x.org"})");
    EXPECT_EQ(buildUserUpdateMe("", "pw").toJson().dump(), R"({"password":"pw"})");
}

TEST(UserSearch, SubstringOfTheNamesCaseSensitive)
{
    // Only the three names vary; the email holds "an" so the results can show it is not searched.
    auto user = [](const char* name, const char* first, const char* last) {
        return brannoc::UserRead::fromJson(brannoc::JsonValue::parse(
            std::string(R"({"username":")") + name + R"(","firstname":")" + first +
            R"(","lastname":")" + last +
            R"(","email":"an@an.org","created":"2024-01-01T00:00:00Z",)"
            R"("modified":"2024-01-02T00:00:00Z","active":true})"));
    };
    const std::vector<brannoc::UserRead> users{
        user("jdoe", "Jane", "Doe"),   user("dan", "D", "X"),  user("anna", "A", "B"),
        user("bo", "Bob", "Brandt"),   user("al", "Ann", "Li"),  // only "An": no match
        user("x", "Y", "Z"),
    };
    std::vector<std::string> names;
    // Results keep the input order.
    for (const auto& u : getSearchResults(users, QStringLiteral("an"))) {
        names.push_back(u.username());
    }
    // "Jane" has "an", "dan" and "anna" in their names, "Brandt" too; "Ann" only "An"; the
    // e-mail is not searched.
    EXPECT_EQ(names, (std::vector<std::string>{"jdoe", "dan", "anna", "bo"}));
    // An empty query returns every user.
    EXPECT_EQ(getSearchResults(users, QString()).size(), users.size());
}
