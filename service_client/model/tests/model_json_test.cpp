/*
 * Checks the JSON side of the models through the standard registry. It covers the exact bodies
 * written for request models, and round trips that keep null etags and the integer or real kind of
 * numbers. It covers reading in any key order with defaults and absent members, and the layered
 * text of read errors. It also covers date-time and enumeration parsing, free JSON kept whole, and
 * the registry's list of wire names.
 */
#include <gtest/gtest.h>

#include <string>

#include "service_client/model/models.h"
#include "testing/errors.h"

namespace brannoc {
namespace {

using sorvan::DateTime;

const Serializers& reg()
{
    return standardSerializers();
}

// Reads through the shared registry, the same one the client and its endpoint groups use.
template <class T>
T read(const std::string& text)
{
    return reg().deserialize<T>(JsonValue::parse(text));
}

// The message of whatever reading `text` as T throws.
template <class T>
std::string readError(const std::string& text)
{
    return sorvan::testkit::messageOf([&] { (void)read<T>(text); });
}

// A complete ScopeRead with no schema key, so it reads with schema absent.
const char* kScopeJson =
    R"({"name":"Lab","uuid":"s-1","description":"d","archived":false,)"
    R"("created":"2024-01-02T03:04:05.000Z","modified":"2024-01-02T03:04:05.000Z"})";

// A complete FileRead whose keys are in member order, so a body read and written back matches byte
// for byte. extra is spliced in before the closing brace and must start with a comma.
std::string fileJson(const std::string& extra = "")
{
    return R"({"name":"raw","uuid":"f-1","filename":"raw.h5","file_generator":"gen","version_id":2,)"
           R"("creator":"ann","collected":"2024-03-05T10:00:00.000Z","size":1024,"type":"HDF5_NETCDF",)"
           R"("created":"2024-03-05T10:00:00.000Z","modified":"2024-03-05T11:00:00.000Z",)"
           R"("etag":null,"status":"secured")" +
           extra + "}";
}

// A DatasetRead with only its required keys and kScopeJson as its scope; extra lands after the
// scope object.
std::string datasetJson(const std::string& extra = "")
{
    return R"({"uuid":"d-1","collected":"2024-03-05T10:00:00.123456Z","name":"run","creator":"ann",)"
           R"("ranking":0,"created":"2024-03-05T10:00:00.000Z","modified":"2024-03-05T10:00:00.000Z",)"
           R"("scope":)" +
           std::string(kScopeJson) + extra + "}";
}

TEST(ModelJsonWrite, GoldenBodies)
{
    const DateTime start = DateTime::utc(2024, 3, 5, 0, 0, 0);
    // Expected below as 2024-03-06T00:00:00.000250Z, so fractions finer than a millisecond are
    // written.
    const DateTime end = DateTime::utc(2024, 3, 6, 0, 0, 0, 0, 250);
    struct Case
    {
        const char* what;
        JsonValue json;
        const char* expected;
    };
    // Each body is compared as dumped text, so both key order and number form are checked.
    const Case cases[] = {
        {"empty search", DatasetSearch::create([](auto&) {}).toJson(), "{}"},
        {"full search in member order", DatasetSearch::create([&](DatasetSearch::Builder& b) {
                                            b.endDate(end);  // set out of order on purpose
                                            b.searchQuery("probe");
                                            b.ranking(1);
                                            b.startDate(start);
                                            // Keys go out in member order whatever the setter
                                            // order. The attribute map keeps insertion order,
                                            // sample before operator.
                                            b.scopeUuids().push_back("s-1");
                                            b.attributes().set("sample", {"A", "B"});
                                            b.attributes().set("operator", {"ann"});
                                        }).toJson(),
         R"({"scope_uuids":["s-1"],"attributes":{"sample":["A","B"],"operator":["ann"]},)"
         R"("search_query":"probe","ranking":1,"start_date":"2024-03-05T00:00:00.000Z",)"
         R"("end_date":"2024-03-06T00:00:00.000250Z"})"},
        {"update with ranking only",
         DatasetUpdate::create([](DatasetUpdate::Builder& b) { b.ranking(1); }).toJson(),
         R"({"ranking":1})"},
        {"selection with empty attributes",
         DatasetSelection::create([](DatasetSelection::Builder& b) { b.attributes(); }).toJson(),
         R"({"attributes":{}})"},
        {"create with keywords never set",
         DatasetCreate::create([&](DatasetCreate::Builder& b) {
             // keywords is never set but is written as [], because the list member starts empty
             // rather than absent.
             b.uuid("u").collected(start).name("n").creator("c").ranking(0).scopeUuid("s");
         }).toJson(),
         R"({"uuid":"u","collected":"2024-03-05T00:00:00.000Z","name":"n","creator":"c",)"
         R"("keywords":[],"ranking":0,"scope_uuid":"s"})"},
        {"file select with uuid only",
         FileSelect::create([](FileSelect::Builder& b) { b.uuid("f-1"); }).toJson(),
         R"({"uuid":"f-1"})"},
        {"file select with version",
         FileSelect::create([](FileSelect::Builder& b) { b.versionId(3).uuid("f-1"); }).toJson(),
         R"({"uuid":"f-1","version_id":3})"},
        {"user create with the default role",
         UserCreate::create([](UserCreate::Builder& b) {
             // The password goes into the JSON text as is; none of +, &, = or space is escaped.
             b.username("ann").firstname("Ann").lastname("Lee").email("a@x").password("p+&= %");
         }).toJson(),
         R"({"username":"ann","firstname":"Ann","lastname":"Lee","email":"a@x",)"
         R"("user_type":"standard_user","password":"p+&= %"})"},
        {"user create with the role cleared",
         UserCreate::create([](UserCreate::Builder& b) {
             b.username("ann").firstname("Ann").lastname("Lee").email("a@x").password("p");
             // Clearing the Defaulted userType removes user_type from the body altogether.
             b.userType(std::nullopt);
         }).toJson(),
         R"({"username":"ann","firstname":"Ann","lastname":"Lee","email":"a@x","password":"p"})"},
        {"user update with active text",
         UserUpdate::create([](UserUpdate::Builder& b) { b.active("true"); }).toJson(),
         R"({"active":"true"})"},
        {"user update with role and date", UserUpdate::create([&](UserUpdate::Builder& b) {
                                               // disable_on is written before user_type, following
                                               // member order. The enumeration is written by its
                                               // wire name scope_admin.
                                               b.userType(UserType::scopeAdmin).disableOn(start);
                                           }).toJson(),
         R"({"disable_on":"2024-03-05T00:00:00.000Z","user_type":"scope_admin"})"},
        {"empty user update me", UserUpdateMe::create([](auto&) {}).toJson(), "{}"},
        {"scope create order", ScopeCreate::create([](ScopeCreate::Builder& b) {
                                   // Set in reverse, yet written as name, uuid, description.
                                   b.description("d").uuid("u").name("n");
                               }).toJson(),
         R"({"name":"n","uuid":"u","description":"d"})"},
        {"scope update archived only",
         ScopeUpdate::create([](ScopeUpdate::Builder& b) { b.archived(true); }).toJson(),
         R"({"archived":true})"},
        {"schema create with the default description",
         SchemaCreate::create([](SchemaCreate::Builder& b) {
             // The free schema keeps its own key order, b before a, and keeps the integer 1 beside
             // the real 2.5.
             b.uuid("u").name("n").schema(JsonValue::parse(R"({"b":null,"a":[1,2.5]})"));
         }).toJson(),
         R"({"uuid":"u","name":"n","description":"","schema":{"b":null,"a":[1,2.5]}})"},
        {"schema create with the description cleared",
         SchemaCreate::create([](SchemaCreate::Builder& b) {
             // A cleared Defaulted description is left out, and schema may be any JSON kind, here
             // a string.
             b.uuid("u").name("n").description(std::nullopt).schema(JsonValue::string("s"));
         }).toJson(),
         R"({"uuid":"u","name":"n","schema":"s"})"},
        {"schema update with schema only", SchemaUpdate::create([](SchemaUpdate::Builder& b) {
                                               b.schema(JsonValue::emptyArray());
                                           }).toJson(),
         R"({"schema":[]})"},
        {"dataset uuid is a bare string", makeDatasetUuid("d-1").toJson(), R"("d-1")"},
    };
    // Among the cases: attributes() called with no argument yields a present empty map, written as
    // {}. version_id follows uuid though it was set first. The DatasetUuid body is a bare string,
    // not an object.
    for (const auto& c : cases)
        EXPECT_EQ(c.json.dump(), c.expected) << c.what;
}

TEST(ModelJsonWrite, NonUtcDateTimeIsRefused)
{
    // DateTime::local gives a local value, which toJson refuses instead of converting.
    const auto search = DatasetSearch::create(
        [](DatasetSearch::Builder& b) { b.startDate(DateTime::local(2024, 3, 5, 10)); });
    try {
        (void)search.toJson();
        FAIL() << "written";
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Must be in utc for serialization.");
        // The error names the rejected parameter as dateTime and keeps the offending value.
        EXPECT_EQ(e.name(), "dateTime");
        EXPECT_TRUE(e.invalidValue().has_value());
    }
}

TEST(ModelJsonRoundTrip, FileReadKeepsNullEtagAndNumberKinds)
{
    // The key S3_validity is matched with its capital S and reads into s3Validity as a Number.
    const FileRead f = read<FileRead>(fileJson(R"(,"ds_uuid":"ignored","S3_validity":1700000000)"));
    EXPECT_FALSE(f.etag());
    // s3Link has no key in the body and reads as absent.
    EXPECT_FALSE(f.s3Link());
    EXPECT_EQ(f.type(), FileType::hDF5NETCDF);
    EXPECT_EQ(f.status(), FileStatus::secured);
    ASSERT_TRUE(f.s3Validity());
    EXPECT_TRUE(f.s3Validity()->isInteger());
    // The unknown key is dropped, etag comes back as null, the integer stays one.
    EXPECT_EQ(f.toJson().dump(), fileJson(R"(,"S3_validity":1700000000)"));

    // A real with a fraction is written back unchanged, not rounded to an integer.
    const FileRead real = read<FileRead>(fileJson(R"(,"S3_validity":1700000000.5)"));
    EXPECT_EQ(real.toJson().dump(), fileJson(R"(,"S3_validity":1700000000.5)"));

    // The integer 5 and the real 5.0 compare equal.
    EXPECT_EQ(read<FileRead>(fileJson(R"(,"S3_validity":5)")),
              read<FileRead>(fileJson(R"(,"S3_validity":5.0)")));
    EXPECT_EQ(read<FileRead>(fileJson(R"(,"S3_validity":5)")).hash(),
              read<FileRead>(fileJson(R"(,"S3_validity":5.0)")).hash());
    EXPECT_NE(read<FileRead>(fileJson(R"(,"S3_validity":5)")),
              read<FileRead>(fileJson(R"(,"S3_validity":6)")));
}

TEST(ModelJsonRoundTrip, NonFiniteNumbersUseTextForms)
{
    // Non-finite reals travel as the JSON strings NaN, INF and -INF. Each reads as a real and is
    // written back as the same string.
    for (const char* text : {"NaN", "INF", "-INF"}) {
        const std::string body = fileJson(std::string(R"(,"S3_validity":")") + text + "\"");
        const FileRead f = read<FileRead>(body);
        EXPECT_FALSE(f.s3Validity()->isInteger()) << text;
        EXPECT_EQ(f.toJson().dump(), body) << text;
    }
}

TEST(ModelJsonRead, DatasetReadInAnyKeyOrderWithDefaultsForLists)
{
    // Keys in scrambled order, a null alt_uid, an unknown nested object, and date-times with no
    // fraction.
    const std::string reordered =
        R"({"scope":)" + std::string(kScopeJson) +
        R"(,"modified":"2024-03-05T10:00:00Z","alt_uid":null,"created":"2024-03-05T10:00:00Z",)"
        R"("ranking":3,"creator":"ann","name":"run","collected":"2024-03-05T10:00:00.123456Z",)"
        R"("uuid":"d-1","unknown":{"x":1}})";
    const DatasetRead d = read<DatasetRead>(reordered);
    EXPECT_EQ(d.uuid(), "d-1");
    EXPECT_FALSE(d.altUid());
    EXPECT_FALSE(d.attributes());  // absent, not empty
    EXPECT_TRUE(d.keywords().empty());
    EXPECT_TRUE(d.files().empty());
    EXPECT_EQ(d.ranking(), 3);
    EXPECT_EQ(d.scope().name(), "Lab");
    EXPECT_FALSE(d.scope().schema());
    // A date-time ending in Z reads as UTC with all six fraction digits kept.
    EXPECT_TRUE(d.collected().isUtc());
    EXPECT_EQ(d.collected().toIsoUtcString(), "2024-03-05T10:00:00.123456Z");
    std::string same = datasetJson();
    // 11 is the length of "ranking":0, so this swaps in a ranking of 3 to match the reordered
    // body. created and modified still compare equal, though one text has .000 and the other has
    // no fraction.
    same.replace(same.find(R"("ranking":0)"), 11, R"("ranking":3)");
    EXPECT_EQ(d, read<DatasetRead>(same));
    EXPECT_EQ(d.hash(), read<DatasetRead>(same).hash());

    // Written back in member order; the scope's absent schema is null.
    EXPECT_EQ(d.toJson().dump(),
              R"({"uuid":"d-1","collected":"2024-03-05T10:00:00.123456Z","name":"run",)"
              R"("creator":"ann","keywords":[],"ranking":3,"created":"2024-03-05T10:00:00.000Z",)"
              R"("modified":"2024-03-05T10:00:00.000Z","scope":{"name":"Lab","uuid":"s-1",)"
              R"("description":"d","archived":false,"created":"2024-01-02T03:04:05.000Z",)"
              R"("modified":"2024-01-02T03:04:05.000Z","schema":null},"files":[]})");
}

TEST(ModelJsonRead, NestedListsAndMaps)
{
    // Two copies of fileJson in files, an attributes map with keys out of alphabetical order, and
    // one keyword.
    const DatasetRead d = read<DatasetRead>(
        datasetJson(R"(,"attributes":{"z":"1","a":"2"},"keywords":["k"],"files":[)" + fileJson() +
                    "," + fileJson() + "]"));
    ASSERT_EQ(d.files().size(), 2u);
    EXPECT_EQ(d.files()[0].versionId(), 2);
    ASSERT_TRUE(d.attributes());
    // Map keys keep the order read.
    EXPECT_EQ(reg().serialize(*d.attributes()).dump(), R"({"z":"1","a":"2"})");

    // A key mapped to an empty list is kept with its empty list.
    const auto attrs = read<StringListMap>(R"({"sample":["A","B"],"op":[]})");
    EXPECT_EQ(attrs.at("sample"), (StringList{"A", "B"}));
    // Dates read from YYYY-MM-DD text into Date.
    const auto dates = read<List<Date>>(R"(["2024-03-05"])");
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates[0], Date(2024, 3, 5));
    EXPECT_TRUE(read<List<DatasetRead>>("[]").empty());
    // Year 987 is written without padding to four digits, while month and day keep two digits.
    EXPECT_EQ(reg().serialize(List<Date>{Date(987, 12, 1)}).dump(), R"(["987-12-01"])");
}

TEST(ModelJsonRead, DefaultsSurviveMissingAndNullKeys)
{
    // token_type is missing, so the Defaulted bearer fills in.
    const Token t = read<Token>(R"({"access_token":"a","refresh_token":"r","expires_at":17})");
    EXPECT_EQ(t.tokenType(), "bearer");
    EXPECT_EQ(t.expiresAt(), 17);
    // A null token_type is treated like a missing one and also gets the default.
    EXPECT_EQ(
        read<Token>(R"({"access_token":"a","refresh_token":"r","expires_at":17,"token_type":null})")
            .tokenType(),
        "bearer");

    const auto links =
        read<FileSignedUploadLinks>(R"({"uuid":"u","version_id":1,"upload_id":"x"})");
    // part_size and presigned_urls are missing; the default size and an empty list are both
    // written back out.
    EXPECT_EQ(links.partSize(), 5242880);
    EXPECT_TRUE(links.presignedUrls().empty());
    EXPECT_EQ(
        links.toJson().dump(),
        R"({"uuid":"u","version_id":1,"upload_id":"x","part_size":5242880,"presigned_urls":[]})");

    const std::string user =
        R"({"username":"ann","firstname":"A","lastname":"L","email":"e",)"
        R"("created":"2024-01-01T00:00:00Z","modified":"2024-01-01T00:00:00Z","active":true)";
    // user_type missing, user_type null, and the member name scopeAdmin all read; the first two
    // give standardUser.
    EXPECT_EQ(read<UserRead>(user + "}").userType(), UserType::standardUser);
    EXPECT_EQ(read<UserRead>(user + R"(,"user_type":null})").userType(), UserType::standardUser);
    EXPECT_EQ(read<UserRead>(user + R"(,"user_type":"scopeAdmin"})").userType(),
              UserType::scopeAdmin);
    // disableOn is Optional and reads as absent.
    EXPECT_FALSE(read<UserRead>(user + "}").disableOn());
    const auto withScopes = read<UserReadWithScopes>(user + "}");
    EXPECT_TRUE(withScopes.scopes().empty());
    // A missing scopes key and an empty scopes array read to equal values.
    EXPECT_EQ(withScopes, read<UserReadWithScopes>(user + R"(,"scopes":[]})"));

    const auto schema = read<SchemaReadWithScopes>(
        R"({"uuid":"u","name":"n","description":null,"schema":{"k":null},)"
        R"("created":"2024-01-01T00:00:00Z","modified":"2024-01-01T00:00:00Z"})");
    // A null description in a Defaulted member reads as the default "", which is then written out.
    EXPECT_EQ(schema.description(), "");
    EXPECT_EQ(
        schema.toJson().dump(),
        R"({"uuid":"u","name":"n","description":"","schema":{"k":null},)"
        R"("created":"2024-01-01T00:00:00.000Z","modified":"2024-01-01T00:00:00.000Z","scopes":[]})");

    const auto validate = read<FileValidate>(R"({"uuid":"u","version_id":1,"upload_id":"x"})");
    // etags missing stays absent and is not written, whereas an explicit [] survives the round
    // trip, so the two stay distinct.
    EXPECT_FALSE(validate.etags());
    EXPECT_EQ(validate.toJson().dump(), R"({"uuid":"u","version_id":1,"upload_id":"x"})");
    EXPECT_EQ(read<FileValidate>(R"({"uuid":"u","version_id":1,"upload_id":"x","etags":[]})")
                  .toJson()
                  .dump(),
              R"({"uuid":"u","version_id":1,"upload_id":"x","etags":[]})");
}

TEST(ModelJsonRead, ValidationErrorsWithMixedLocations)
{
    // loc mixes a string and an integer, each held by LocationInner as one alternative of an
    // AnyOf<String, int>.
    const auto e = read<HTTPValidationError>(
        R"({"detail":[{"type":"missing","msg":"Field required","loc":["body",0]}]})");
    ASSERT_TRUE(e.detail());
    ASSERT_EQ(e.detail()->size(), 1u);
    const ValidationError& v = (*e.detail())[0];
    ASSERT_EQ(v.loc().size(), 2u);
    EXPECT_EQ(v.loc()[0].anyOf().value<0>(), "body");
    EXPECT_EQ(v.loc()[1].anyOf().value<1>(), 0);
    // Alternative 0 of the integer location is empty, so only the alternative that matched is
    // filled.
    EXPECT_FALSE(v.loc()[1].anyOf().value<0>());
    // Written back as loc, msg, type in member order, not in the order read.
    EXPECT_EQ(e.toJson().dump(),
              R"({"detail":[{"loc":["body",0],"msg":"Field required","type":"missing"}]})");

    // detail missing stays absent, and {"detail":[]} stays an empty list.
    EXPECT_EQ(read<HTTPValidationError>("{}").toJson().dump(), "{}");
    EXPECT_EQ(read<HTTPValidationError>(R"({"detail":[]})").toJson().dump(), R"({"detail":[]})");
    // loc missing reads as an empty list and is written as [].
    EXPECT_EQ(read<ValidationError>(R"({"msg":"m","type":"t"})").toJson().dump(),
              R"({"loc":[],"msg":"m","type":"t"})");
    EXPECT_EQ(read<LocationInner>(R"("a")"), read<LocationInner>(R"("a")"));
    // The string "0" and the integer 0 pick different alternatives and are unequal.
    EXPECT_NE(read<LocationInner>(R"("0")"), read<LocationInner>("0"));
}

TEST(ModelJsonRead, ErrorTextsAndNesting)
{
    struct Case
    {
        const char* what;
        std::string actual;
        std::string expected;
    };
    // Each expected type adds one "Deserializing to 'X' failed due to: " layer, outermost first,
    // with the builder's own text at the bottom. A missing scope fails inside an empty nested
    // builder. A scope that is present but incomplete fails while reading ScopeRead, which adds
    // its own layer.
    const Case cases[] = {
        {"scope missing wins over plain members", readError<DatasetRead>(R"({"uuid":"d"})"),
         "Deserializing to 'DatasetRead' failed due to: Tried to build class \"DatasetRead\" but "
         "nested builder for field \"scope\" threw: Tried to construct class \"ScopeRead\" with "
         "null for non-nullable field \"name\"."},
        {"first required member in member order",
         readError<DatasetRead>(R"({"uuid":"d","name":null,"scope":)" + std::string(kScopeJson) +
                                "}"),
         "Deserializing to 'DatasetRead' failed due to: Tried to construct class \"DatasetRead\" "
         "with null for non-nullable field \"collected\"."},
        {"wrong kind two levels down",
         readError<List<DatasetRead>>(
             "[" + datasetJson(R"(,"files":[)" + fileJson().replace(8, 5, "7") + "]") + "]"),
         "Deserializing to 'List<DatasetRead>' failed due to: Deserializing to 'DatasetRead' "
         "failed due to: Deserializing to 'List<FileRead>' failed due to: Deserializing to "
         "'FileRead' failed due to: Deserializing to 'String' failed due to: expected a JSON "
         "string, got an integer"},
        {"nested scope with a missing member",
         readError<DatasetRead>(
             datasetJson().replace(datasetJson().find(R"("description":"d",)"), 18, "")),
         "Deserializing to 'DatasetRead' failed due to: Deserializing to 'ScopeRead' failed due "
         "to: Tried to construct class \"ScopeRead\" with null for non-nullable field "
         "\"description\"."},
        {"unknown enumeration text",
         readError<FileRead>(fileJson().replace(fileJson().find("HDF5_NETCDF"), 11, "hdf5")),
         "Deserializing to 'FileRead' failed due to: Deserializing to 'FileType' failed due to: "
         "hdf5"},
        {"enumeration given as a number", readError<FileType>("3"),
         "Deserializing to 'FileType' failed due to: "},
        {"real where an integer belongs",
         readError<Token>(R"({"access_token":"a","refresh_token":"r","expires_at":1.5})"),
         "Deserializing to 'Token' failed due to: Deserializing to 'int' failed due to: expected "
         "a JSON integer, got a real"},
        {"token lacking both tokens", readError<Token>(R"({"expires_at":1})"),
         "Deserializing to 'Token' failed due to: Tried to construct class \"Token\" with null "
         "for non-nullable field \"accessToken\"."},
        {"location that is a real", readError<LocationInner>("1.5"),
         "Deserializing to 'LocationInner' failed due to: Deserializing to 'AnyOf<String, int>' "
         "failed due to: failed to deserialize to any of the provided types: AnyOf<String, int>"},
        {"dataset uuid from an object", readError<DatasetUuid>("{}"),
         "Deserializing to 'DatasetUuid' failed due to: Deserializing to 'AnyOf<String, String>' "
         "failed due to: failed to deserialize to any of the provided types: AnyOf<String, "
         "String>"},
        {"model from an array", readError<FileSelect>("[]"),
         "Deserializing to 'FileSelect' failed due to: expected a JSON object, got an array"},
        {"schema lacking its schema",
         readError<SchemaRead>(R"({"uuid":"u","name":"n","created":"2024-01-01T00:00:00Z"})"),
         "Deserializing to 'SchemaRead' failed due to: Tried to construct class \"SchemaRead\" "
         "with null for non-nullable field \"schema\"."},
        {"scope summary lacking name and archived",
         readError<ScopeReadNoSchema>(R"({"uuid":"u","description":"d"})"),
         "Deserializing to 'ScopeReadNoSchema' failed due to: Tried to construct class "
         "\"ScopeReadNoSchema\" with null for non-nullable field \"name\"."},
        {"key differing in capitals is ignored",
         readError<UserRead>(
             R"({"Username":"a","firstname":"A","lastname":"L","email":"e",)"
             R"("created":"2024-01-01T00:00:00Z","modified":"2024-01-01T00:00:00Z","active":true})"),
         "Deserializing to 'UserRead' failed due to: Tried to construct class \"UserRead\" with "
         "null for non-nullable field \"username\"."},
        {"boolean given as text", readError<ScopeUpdate>(R"({"archived":"yes"})"),
         "Deserializing to 'ScopeUpdate' failed due to: Deserializing to 'bool' failed due to: "
         "expected true or false, got a string"},
    };
    // In the cases above, replace(8, 5, "7") turns the five characters "raw" after "name": into
    // the integer 7, which fails as a String four types down. Removing 18 characters drops exactly
    // "description":"d", from the nested scope. A key spelled Username does not match username.
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(ModelJsonRead, UnparsableDateTimePassesUnwrapped)
{
    // Replaces the first date-time in fileJson, collected, with text that is not a date.
    const std::string body =
        fileJson().replace(fileJson().find("2024-03-05T10:00:00.000Z"), 24, "yesterday");
    // The parse error comes through as sorvan::DateTimeParseError, not wrapped in
    // DeserializationError, even from inside a list.
    EXPECT_THROW(read<List<FileRead>>("[" + body + "]"), sorvan::DateTimeParseError);
    EXPECT_THROW(read<List<Date>>(R"(["5 March"])"), sorvan::DateTimeParseError);
}

TEST(ModelJsonRead, ZonelessDateTimeIsLocalTimeConvertedToUtc)
{
    // The test runs under America/New_York: 10:00 there on 5 March 2024 is 15:00 UTC.
    const auto scope = read<ScopeRead>(
        R"({"name":"n","uuid":"u","description":"d","archived":true,)"
        R"("created":"2024-03-05T10:00:00","modified":"2024-03-05T10:00:00+01:00"})");
    EXPECT_TRUE(scope.created().isUtc());
    EXPECT_EQ(scope.created().toIsoUtcString(), "2024-03-05T15:00:00.000Z");
    // An explicit +01:00 offset is honoured: 10:00 there is 09:00 UTC.
    EXPECT_EQ(scope.modified().toIsoUtcString(), "2024-03-05T09:00:00.000Z");
}

TEST(ModelJsonRead, EnumerationsByWireOrMemberName)
{
    // Both the wire name HDF5 and the member name hDF5 are accepted.
    EXPECT_EQ(read<FileType>(R"("HDF5")"), FileType::hDF5);
    EXPECT_EQ(read<FileType>(R"("hDF5")"), FileType::hDF5);
    EXPECT_EQ(read<FileType>(R"("hDF5NETCDF")"), FileType::hDF5NETCDF);
    // Writing uses the wire name.
    EXPECT_EQ(reg().serialize(FileType::hDF5NETCDF).dump(), R"("HDF5_NETCDF")");
    EXPECT_EQ(read<UserType>(R"("scope_admin")"), UserType::scopeAdmin);
    EXPECT_EQ(read<UserType>(R"("standardUser")"), UserType::standardUser);
    // Matching is exact: Standard_User fits neither spelling.
    EXPECT_THROW(read<UserType>(R"("Standard_User")"), DeserializationError);
    EXPECT_THROW(read<FileStatus>(R"("lost")"), DeserializationError);
}

TEST(ModelJsonRead, FreeJsonValuesStayWhole)
{
    // Each free schema, whatever its JSON kind, must come back as identical text.
    for (const char* schema :
         {R"([3,1,2])", R"("text")", "12", "1.25", "true", R"({"b":{"x":null},"a":[null]})"}) {
        const std::string body =
            std::string(R"({"uuid":"u","name":"n","description":"","schema":)") + schema +
            R"(,"created":"2024-01-01T00:00:00.000Z","modified":"2024-01-01T00:00:00.000Z"})";
        EXPECT_EQ(read<SchemaRead>(body).toJson().dump(), body) << schema;
    }
    // Reading as JsonValue hands back the whole tree, members included.
    EXPECT_EQ(reg()
                  .deserialize<JsonValue>(JsonValue::parse(R"({"detail":"nope"})"))
                  .member("detail")
                  ->stringValue(),
              "nope");
}

TEST(ModelJsonRead, DatasetUuidFromTextHoldsBothAlternatives)
{
    // Read from a bare string, both alternatives of AnyOf<String, String> accept it, so both are
    // filled.
    const auto read1 = read<DatasetUuid>(R"("d-1")");
    EXPECT_EQ(read1.anyOf().value<0>(), "d-1");
    EXPECT_EQ(read1.anyOf().value<1>(), "d-1");
    // makeDatasetUuid fills only alternative 0, so the two compare unequal though both write
    // "d-1".
    EXPECT_NE(read1, makeDatasetUuid("d-1"));
    EXPECT_EQ(read1.toJson().dump(), R"("d-1")");
}

TEST(ModelJsonRead, AbsentAndNull)
{
    EXPECT_EQ(reg().serialize(std::optional<FileSelect>{}).dump(), "null");
    // deserializeNullable turns null into absent and otherwise reads as usual.
    EXPECT_FALSE(reg().deserializeNullable<FileSelect>(JsonValue()));
    EXPECT_EQ(reg().deserializeNullable<FileSelect>(JsonValue::parse(R"({"uuid":"u"})"))->uuid(),
              "u");
    // Null members read as absent for every presence class.
    EXPECT_EQ(readError<FileSelect>(R"({"uuid":null,"version_id":null})"),
              "Deserializing to 'FileSelect' failed due to: Tried to construct class "
              "\"FileSelect\" with null for non-nullable field \"uuid\".");
    // A null Optional list such as keywords reads as absent, not as an empty list.
    EXPECT_FALSE(read<DatasetUpdate>(R"({"keywords":null,"ranking":null})").keywords());
}

TEST(ModelJsonRead, RegistryKnowsEveryModelInOrder)
{
    const auto& names = reg().wireNames();
    // 32 entries in alphabetical order: index 10 is FileStatus and index 28 is UserType, so adding
    // a model shifts these positions.
    ASSERT_EQ(names.size(), 32u);
    EXPECT_EQ(names.front(), "DatasetCreate");
    EXPECT_EQ(names[10], "FileStatus");
    EXPECT_EQ(names[28], "UserType");
    EXPECT_EQ(names.back(), "ValidationError");
}

}  // namespace
}  // namespace brannoc
