/*
 * Checks that the generated API client sends each endpoint's method, path, query, body, content
 * type and bearer header exactly as expected, and reads answers as their declared types. A fixture
 * runs a raw HTTP server that records every request and answers it with the fixture's `answer`
 * field, which a test sets before calling. The BrannocClient under test sits on one shared
 * HttpClient pointed at that server. Each call runs to completion through runTask or errorOf, then
 * the test inspects the last recorded request together with the returned value or HttpError. Token
 * handling, status validation, failures before sending and query value encoding are covered too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "service_client/api/encode_query_parameter.h"
#include "service_client/auth/oauth_interceptor.h"
#include "service_client/brannoc_client.h"
#include "service_client/tests/test_server.h"
#include "testing/errors.h"

using brannoc::BrannocClient;
using brannoc::HttpClient;
using brannoc::HttpError;
using brannoc::HttpErrorKind;
using brannoc::TypedResponse;
using brannoc::testing::RawHttpServer;
using brannoc::testing::RecordedRequest;
using sorvan::DateTime;
using sorvan::testkit::errorOf;
using sorvan::testkit::runTask;
using namespace brannoc;

namespace {

// A fixed UTC instant, so the serialized start date in the search bodies is known byte for byte;
// its zero milliseconds show up in the expected text as ".000Z".
const DateTime kT = DateTime::utc(2024, 3, 5, 10, 0, 0, 0, 0);

// Keeps only the status code of a typed response, so endpoints whose data types differ all fit the
// single std::function signature in EndpointCase.
template <class T>
QCoro::Task<int> statusOf(QCoro::Task<TypedResponse<T>> task)
{
    auto r = co_await task;
    co_return r.statusCode;
}

// A service stand-in whose answer each test sets.
class EndpointsTest : public ::testing::Test
{
protected:
    // The handler captures `this` and returns `answer` when each request arrives, so assigning
    // `answer` inside a test changes what the next call gets. Members are built in declaration
    // order, and baseOptions reads server.baseUrl(), so `server` must stay declared before `http`,
    // and `http` before `client`.
    EndpointsTest()
        : server([this](const RecordedRequest&) { return answer; }),
          http(std::make_shared<HttpClient>(baseOptions())),
          client(http)
    {}

    // Only the base URL is set; timeouts, size limits and status validation keep the HttpClient
    // defaults.
    brannoc::BaseOptions baseOptions() const
    {
        brannoc::BaseOptions o;
        o.baseUrl = server.baseUrl();
        return o;
    }

    // The default is a 200 with an empty body, which the typed calls accept with no data, so the
    // endpoint table only has to check the request side.
    RawHttpServer::Answer answer{200, "application/json", ""};
    RawHttpServer server;
    std::shared_ptr<HttpClient> http;
    BrannocClient client;
};

// One expected request per endpoint call; an empty `body` or `contentType` means none may be sent.
struct EndpointCase
{
    std::string name;
    std::function<QCoro::Task<int>(BrannocClient&)> call;
    std::string method;
    std::string target;  // path and query exactly
    std::string body;
    std::string contentType;  // "" = none
    // Only the token request sets this to false, since it must go out without a Bearer header even
    // when a token is stored.
    bool authorization = true;
};

// Builds the table of expected requests. `selection` and `search` are built once and captured by
// value into the lambdas that need them. Of the cases without a numbered call, "users" expects the
// default offset 0 and limit 500 in its query, "usersFrom500" passes offset 500, and "user" shows
// the space and ampersand in a username percent-encoded as %20 and %26.
std::vector<EndpointCase> endpointCases()
{
    const auto selection = DatasetSelection::create(
        [](DatasetSelection::Builder& b) { b.scopeUuids().push_back("s-1"); });
    const auto search = DatasetSearch::create([](DatasetSearch::Builder& b) {
        b.scopeUuids().push_back("s-1");
        b.searchQuery("q").startDate(kT);
    });
    const char* json = "application/json";
    return {
        {"readDataset",
         [](BrannocClient& c) {
             return statusOf(c.getDatasetsApi().readDatasetApiV2DatasetGet(makeDatasetUuid("d-1")));
         },
         "GET", "/api/v2/dataset/?dataset_uuid=d-1", "", ""},
        {"updateDataset",
         [](BrannocClient& c) {
             // Only fields set on the builder reach the body: ranking alone gives {"ranking":1},
             // and the empty builder in the next case gives "{}".
             return statusOf(c.getDatasetsApi().updateDatasetApiV2DatasetPatch(
                 DatasetUpdate::create([](DatasetUpdate::Builder& b) { b.ranking(1); }), "d-1"));
         },
         "PATCH", "/api/v2/dataset/?dataset_uuid=d-1", R"({"ranking":1})", json},
        {"updateDatasetEmpty",
         [](BrannocClient& c) {
             return statusOf(c.getDatasetsApi().updateDatasetApiV2DatasetPatch(
                 DatasetUpdate::create([](DatasetUpdate::Builder&) {}), "d-1"));
         },
         "PATCH", "/api/v2/dataset/?dataset_uuid=d-1", "{}", json},
        {"searchWithoutPaging",
         [search](BrannocClient& c) {
             // Without paging arguments no query is added at all; the paged case passes 0 and 20
             // and expects "?offset=0&limit=20", so a zero offset is still sent.
             return statusOf(c.getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(search));
         },
         "POST", "/api/v2/datasets/search/",
         R"({"scope_uuids":["s-1"],"search_query":"q","start_date":"2024-03-05T10:00:00.000Z"})",
         json},
        {"searchPaged",
         [search](BrannocClient& c) {
             return statusOf(
                 c.getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(search, 0, 20));
         },
         "POST", "/api/v2/datasets/search/?offset=0&limit=20",
         R"({"scope_uuids":["s-1"],"search_query":"q","start_date":"2024-03-05T10:00:00.000Z"})",
         json},
        {"distinctDates",
         [selection](BrannocClient& c) {
             return statusOf(
                 c.getDatasetsApi().datasetGetDistinctDatesApiV2DatasetsDistinctDatesPost(
                     selection));
         },
         "POST", "/api/v2/datasets/distinct_dates/", R"({"scope_uuids":["s-1"]})", json},
        {"attributes",
         [selection](BrannocClient& c) {
             return statusOf(
                 c.getDatasetsApi().datasetGetAttributesApiV2DatasetsAttributesPost(selection));
         },
         "POST", "/api/v2/datasets/attributes/", R"({"scope_uuids":["s-1"]})", json},
        {"refreshToken",
         [](BrannocClient& c) {
             // The two absent optionals still appear as empty client_id and client_secret fields
             // at the end of the form, and the "+" in the refresh token is sent as %2B.
             return statusOf(c.getTokenApi().getTokenApiV2TokenPost("refresh_token", std::nullopt,
                                                                    std::nullopt, "r+t"));
         },
         "POST", "/api/v2/token",
         "grant_type=refresh_token&refresh_token=r%2Bt&client_id=&client_secret=",
         "application/x-www-form-urlencoded", false},
        {"me",
         [](BrannocClient& c) { return statusOf(c.getUserApi().getMyUserInfoApiV2UserMeGet()); },
         "GET", "/api/v2/user/me/", "", ""},
        {"updateMe",
         [](BrannocClient& c) {
             // The username travels in the query and the update in the body; this path has no
             // trailing slash, while the GET of the same user has one, so both count as separate
             // endpoints below.
             return statusOf(c.getUserApi().updateUserApiV2UserMePatch(
                 UserUpdateMe::create([](UserUpdateMe::Builder& b) { b.email("a@b"); }), "ann"));
         },
         "PATCH", "/api/v2/user/me?username=ann", R"({"email":"a@b"})", json},
        {"users", [](BrannocClient& c) { return statusOf(c.getUserApi().getUsersApiV2UsersGet()); },
         "GET", "/api/v2/users/?offset=0&limit=500", "", ""},
        {"usersFrom500",
         [](BrannocClient& c) { return statusOf(c.getUserApi().getUsersApiV2UsersGet(500)); },
         "GET", "/api/v2/users/?offset=500&limit=500", "", ""},
        {"user",
         [](BrannocClient& c) { return statusOf(c.getUserApi().getUserApiV2UserGet("a b&c")); },
         "GET", "/api/v2/user/?username=a%20b%26c", "", ""},
        {"createUser",
         [](BrannocClient& c) {
             // The expected body carries "user_type":"standard_user", which the builder never
             // sets. The comparison is byte for byte, so the key order in the expected text must
             // match the serializer's.
             return statusOf(c.getUserApi().createUserApiV2UserPost(
                 UserCreate::create([](UserCreate::Builder& b) {
                     b.username("u").firstname("f").lastname("l").email("e").password("pw");
                 })));
         },
         "POST", "/api/v2/user/",
         R"({"username":"u","firstname":"f","lastname":"l","email":"e","user_type":"standard_user","password":"pw"})",
         json},
        {"updateUser",
         [](BrannocClient& c) {
             return statusOf(c.getUserApi().updateUserApiV2UserPatch(
                 UserUpdate::create([](UserUpdate::Builder& b) { b.firstname("F"); }), "ann"));
         },
         "PATCH", "/api/v2/user?username=ann", R"({"firstname":"F"})", json},
        {"scopes",
         [](BrannocClient& c) { return statusOf(c.getScopeApi().getScopesApiV2ScopesGet()); },
         "GET", "/api/v2/scopes/?offset=0", "", ""},
        {"scopesLimited",
         [](BrannocClient& c) { return statusOf(c.getScopeApi().getScopesApiV2ScopesGet(0, 500)); },
         "GET", "/api/v2/scopes/?offset=0&limit=500", "", ""},
        {"scope",
         [](BrannocClient& c) { return statusOf(c.getScopeApi().getScopeApiV2ScopeGet("c-1")); },
         "GET", "/api/v2/scope/?scope_uuid=c-1", "", ""},
        {"createScope",
         [](BrannocClient& c) {
             return statusOf(c.getScopeApi().createScopeApiV2ScopePost(ScopeCreate::create(
                 [](ScopeCreate::Builder& b) { b.name("n").uuid("c-1").description("d"); })));
         },
         "POST", "/api/v2/scope/", R"({"name":"n","uuid":"c-1","description":"d"})", json},
        {"updateScope",
         [](BrannocClient& c) {
             return statusOf(c.getScopeApi().updateScopeApiV2ScopePatch(
                 ScopeUpdate::create([](ScopeUpdate::Builder& b) { b.archived(true); }), "c-1"));
         },
         "PATCH", "/api/v2/scope/?scope_uuid=c-1", R"({"archived":true})", json},
        {"assignSchema",
         [](BrannocClient& c) {
             // The call takes the schema uuid first, yet the query lists scope_uuid first, so the
             // query order comes from the endpoint rather than from the argument order.
             return statusOf(
                 c.getScopeApi().assignSchemaToScopeApiV2ScopeAssignSchemaPut("S-1", "c-1"));
         },
         "PUT", "/api/v2/scope/assign_schema/?scope_uuid=c-1&schema_uuid=S-1", "", ""},
        {"removeSchema",
         [](BrannocClient& c) {
             return statusOf(
                 c.getScopeApi().removeSchemaFromScopeApiV2ScopeRemoveSchemaDelete("S-1", "c-1"));
         },
         "DELETE", "/api/v2/scope/remove_schema/?scope_uuid=c-1&schema_uuid=S-1", "", ""},
        {"assignMember",
         [](BrannocClient& c) {
             return statusOf(
                 c.getScopeApi().assignUserToScopeApiV2ScopeAssignMembersPut("c-1", "ann"));
         },
         "PUT", "/api/v2/scope/assign_members/?scope_uuid=c-1&username=ann", "", ""},
        {"removeMember",
         [](BrannocClient& c) {
             return statusOf(
                 c.getScopeApi().removeUserFromScopeApiV2ScopeRemoveMembersDelete("c-1", "ann"));
         },
         "DELETE", "/api/v2/scope/remove_members/?scope_uuid=c-1&username=ann", "", ""},
        {"schemas",
         [](BrannocClient& c) { return statusOf(c.getSchemaApi().getSchemasApiV2SchemasGet()); },
         "GET", "/api/v2/schemas/?offset=0", "", ""},
        {"createSchema",
         [](BrannocClient& c) {
             return statusOf(c.getSchemaApi().createSchemaApiV2SchemaPost(
                 SchemaCreate::create([](SchemaCreate::Builder& b) {
                     // The description is never set but is sent as "", and the empty JSON object
                     // is sent as {}.
                     b.uuid("S-1").name("n").schema(JsonValue::emptyObject());
                 })));
         },
         "POST", "/api/v2/schema/", R"({"uuid":"S-1","name":"n","description":"","schema":{}})",
         json},
        {"updateSchema",
         [](BrannocClient& c) {
             return statusOf(c.getSchemaApi().updateSchemaApiV2SchemaPatch(
                 SchemaUpdate::create([](SchemaUpdate::Builder& b) { b.name("n2"); }), "S-1"));
         },
         "PATCH", "/api/v2/schema/?schema_uuid=S-1", R"({"name":"n2"})", json},
        {"readFile",
         [](BrannocClient& c) {
             // A GET that carries a JSON body and its content type; the request is checked like
             // any other.
             return statusOf(c.getFilesApi().readFileApiV2FileGet(
                 FileSelect::create([](FileSelect::Builder& b) { b.uuid("f-1"); })));
         },
         "GET", "/api/v2/file/", R"({"uuid":"f-1"})", json},
    };
}

// Runs every case against a cleared request log. The set keys on method plus path without the
// query, so the 28 cases collapse to 24: the cases that differ only in query or body share a key
// with another case.
TEST_F(EndpointsTest, EveryEndpointSendsItsMethodPathQueryAndBody)
{
    // Set once, so every case that expects authorization looks for "Bearer T".
    client.setOAuthToken(QStringLiteral("T"));
    std::set<std::string> paths;
    for (const EndpointCase& c : endpointCases()) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        const auto out = runTask(c.call(client));
        ASSERT_TRUE(out.value);
        EXPECT_EQ(*out.value, 200);
        const auto req = server.lastRequest();
        ASSERT_TRUE(req);
        // Exactly one request per call: a second request, such as a retry or an extra token fetch,
        // would fail this.
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(req->method, c.method);
        EXPECT_EQ(req->target, c.target);
        EXPECT_EQ(req->body, c.body);
        EXPECT_EQ(req->header("Content-Type"), c.contentType);
        EXPECT_EQ(req->header("Authorization"), c.authorization ? "Bearer T" : "");
        paths.insert(c.method + " " + req->path);
    }
    // All 24 endpoints were covered.
    EXPECT_EQ(paths.size(), 24u);
}

// The form is URL-encoded: the space in the username becomes "+", while "+", "&", "=", "%", "/",
// "?" and "#" in the password are percent-encoded. The stored token must still not be sent on this
// request.
TEST_F(EndpointsTest, TokenFormArrivesByteForByte)
{
    client.setOAuthToken(QStringLiteral("stored"));
    answer.body = R"({"access_token":"A","refresh_token":"R","expires_at":1700000000})";
    const auto out = runTask(client.getTokenApi().getTokenApiV2TokenPost(
        "password", std::string("ann lee"), std::string("p+a&s=s %w0rd/?#")));
    ASSERT_TRUE(out.value);
    ASSERT_TRUE(out.value->data);
    EXPECT_EQ(out.value->data->accessToken(), "A");
    EXPECT_EQ(out.value->data->expiresAt(), 1700000000);
    const auto req = server.lastRequest();
    EXPECT_EQ(req->body,
              "grant_type=password&username=ann+lee&password=p%2Ba%26s%3Ds+%25w0rd%2F%3F%23"
              "&client_id=&client_secret=");
    EXPECT_FALSE(req->hasHeader("Authorization"));
}

// A local time cannot be serialized, so the call fails before any request is made. The error
// carries no response, a cause, and the request options as they were built, with the query names
// in the order offset, limit.
TEST_F(EndpointsTest, NonUtcDateTimeIsRefusedAndNothingIsSent)
{
    const auto search = DatasetSearch::create(
        [](DatasetSearch::Builder& b) { b.startDate(DateTime::local(2024, 3, 5, 10)); });
    const HttpError e = errorOf<HttpError>(
        client.getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(search, 0, 20));
    EXPECT_EQ(e.kind(), HttpErrorKind::Unknown);
    EXPECT_FALSE(e.response());
    EXPECT_EQ(e.message(), QStringLiteral("Must be in utc for serialization."));
    EXPECT_EQ(e.requestOptions().path, QStringLiteral("/api/v2/datasets/search/"));
    EXPECT_EQ(e.requestOptions().queryParameters.names(),
              (QStringList{QStringLiteral("offset"), QStringLiteral("limit")}));
    EXPECT_TRUE(e.cause());
    EXPECT_TRUE(server.requests().empty());
}

// Shows how the body's shape decides the result: an empty body gives no data, "[]" gives an empty
// list, null for a single record gives no data, while null or an object where a list is expected
// is an error that still carries the response. Truncated JSON also fails as Unknown.
TEST_F(EndpointsTest, EmptyBodyEmptyArrayAndUndecodableBody)
{
    const auto search = DatasetSearch::create([](DatasetSearch::Builder&) {});
    auto call = [&] {
        return client.getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(search);
    };

    answer.body = "";
    auto empty = runTask(call());
    ASSERT_TRUE(empty.value);
    EXPECT_FALSE(empty.value->data);

    // A list answered with null is malformed; one record answered with null is none.
    answer.body = "null";
    const HttpError nullList = errorOf<HttpError>(call());
    EXPECT_EQ(nullList.kind(), HttpErrorKind::Unknown);
    EXPECT_TRUE(nullList.response());
    EXPECT_TRUE(nullList.message().startsWith(QStringLiteral("Deserializing to ")));
    auto nullRecord = runTask(client.getDatasetsApi().readDatasetApiV2DatasetGet(
        brannoc::makeDatasetUuid("3f2a9c1e-0000-4000-8000-000000000001")));
    ASSERT_TRUE(nullRecord.value);
    EXPECT_FALSE(nullRecord.value->data);

    answer.body = "[]";
    auto none = runTask(call());
    ASSERT_TRUE(none.value);
    ASSERT_TRUE(none.value->data);
    EXPECT_TRUE(none.value->data->empty());

    // An error document where a list is expected.
    answer.body = R"({"detail":"oops"})";
    const HttpError e = errorOf<HttpError>(call());
    EXPECT_EQ(e.kind(), HttpErrorKind::Unknown);
    ASSERT_TRUE(e.response());
    EXPECT_EQ(e.response()->dataMember("detail").value_or(QString()), QStringLiteral("oops"));
    EXPECT_TRUE(e.cause());
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("Deserializing to ")));

    answer.body = "[{";
    EXPECT_EQ(errorOf<HttpError>(call()).kind(), HttpErrorKind::Unknown);
}

// Each endpoint reads its answer as its own type: date strings become Date values, an object of
// string lists becomes a map, and file records keep each field, as the second record's version
// shows.
TEST_F(EndpointsTest, ResultsAreReadAsTheirTypes)
{
    answer.body = R"(["2024-03-05"])";
    const auto dates =
        runTask(client.getDatasetsApi().datasetGetDistinctDatesApiV2DatasetsDistinctDatesPost(
            DatasetSelection::create([](DatasetSelection::Builder&) {})));
    ASSERT_TRUE(dates.value && dates.value->data);
    ASSERT_EQ(dates.value->data->size(), 1u);
    EXPECT_EQ(dates.value->data->at(0), Date(2024, 3, 5));

    answer.body = R"({"sample":["A","B"]})";
    const auto attrs =
        runTask(client.getDatasetsApi().datasetGetAttributesApiV2DatasetsAttributesPost(
            DatasetSelection::create([](DatasetSelection::Builder&) {})));
    ASSERT_TRUE(attrs.value && attrs.value->data);
    EXPECT_EQ(attrs.value->data->at("sample"), (StringList{"A", "B"}));

    answer.body =
        R"([{"name":"n","uuid":"f-1","filename":"a.h5","file_generator":"g","version_id":1,
        "creator":"c","collected":"2024-03-05T10:00:00Z","size":3,"type":"HDF5_NETCDF",
        "created":"2024-03-05T10:00:00Z","modified":"2024-03-05T10:00:00Z","status":"secured"},
        {"name":"n","uuid":"f-1","filename":"a.h5","file_generator":"g","version_id":2,
        "creator":"c","collected":"2024-03-05T10:00:00Z","size":3,"type":"HDF5_NETCDF",
        "created":"2024-03-05T10:00:00Z","modified":"2024-03-05T10:00:00Z","status":"pending"}])";
    const auto files = runTask(client.getFilesApi().readFileApiV2FileGet(
        FileSelect::create([](FileSelect::Builder& b) { b.uuid("f-1"); })));
    ASSERT_TRUE(files.value && files.value->data);
    ASSERT_EQ(files.value->data->size(), 2u);
    EXPECT_EQ(files.value->data->at(1).versionId(), 2);
}

// With 401 accepted by the validator, the typed response arrives carrying that code and the parsed
// detail instead of an error. An empty 401 body to the token request yields no data rather than a
// parse failure.
TEST_F(EndpointsTest, AcceptedErrorStatusReachesTheCallerWithItsCode)
{
    http->setValidateStatus([](int s) { return s == 401 || (s >= 200 && s < 300); });
    answer = {401, "application/json", R"({"detail":"Not authenticated"})"};
    const auto out =
        runTask(client.getScopeApi().assignUserToScopeApiV2ScopeAssignMembersPut("c-1", "ann"));
    ASSERT_TRUE(out.value);
    EXPECT_EQ(out.value->statusCode, 401);
    ASSERT_TRUE(out.value->data);
    EXPECT_EQ(out.value->data->member("detail")->stringValue(), "Not authenticated");

    // An empty 401 to the token request: no data, status 401 (a refused refresh).
    answer = {401, "application/json", ""};
    const auto token = runTask(client.getTokenApi().getTokenApiV2TokenPost(
        "refresh_token", std::nullopt, std::nullopt, std::string("r")));
    ASSERT_TRUE(token.value);
    EXPECT_EQ(token.value->statusCode, 401);
    EXPECT_FALSE(token.value->data);
}

// Under the default validation, 409 is refused, so it arrives as BadResponse with the response
// attached and its detail readable.
TEST_F(EndpointsTest, RefusedStatusCarriesTheServiceDetail)
{
    answer = {409, "application/json", R"({"detail":"User already in scope"})"};
    const HttpError e = errorOf<HttpError>(
        client.getScopeApi().assignUserToScopeApiV2ScopeAssignMembersPut("c-1", "ann"));
    EXPECT_EQ(e.kind(), HttpErrorKind::BadResponse);
    ASSERT_TRUE(e.response());
    EXPECT_EQ(e.response()->statusCode, 409);
    EXPECT_EQ(e.response()->dataMember("detail").value_or(QString()),
              QStringLiteral("User already in scope"));
}

// Nothing listens on the chosen port, so the failure comes from connecting and carries no
// response.
TEST_F(EndpointsTest, ConnectionFailureArrivesAsHttpError)
{
    brannoc::BaseOptions o;
    o.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(brannoc::testing::unusedPort());
    BrannocClient offline(std::make_shared<HttpClient>(o));
    const HttpError e = errorOf<HttpError>(offline.getUserApi().getMyUserInfoApiV2UserMeGet());
    EXPECT_EQ(e.kind(), HttpErrorKind::ConnectionError);
    EXPECT_FALSE(e.response());
}

// With no token set, no Authorization header is sent. Both the QString and the std::string
// overloads set the token, and the later call replaces the earlier one; clearing removes the
// header again.
TEST_F(EndpointsTest, TokenCanBeSetReplacedAndCleared)
{
    auto me = [&] { return client.getUserApi().getMyUserInfoApiV2UserMeGet(); };
    ASSERT_TRUE(runTask(me()).value);
    EXPECT_FALSE(server.lastRequest()->hasHeader("Authorization"));

    client.setOAuthToken(QStringLiteral("one"));
    client.setOAuthToken(std::string("two"));
    ASSERT_TRUE(runTask(me()).value);
    EXPECT_EQ(server.lastRequest()->header("Authorization"), "Bearer two");

    client.clearOAuthToken();
    ASSERT_TRUE(runTask(me()).value);
    EXPECT_FALSE(server.lastRequest()->hasHeader("Authorization"));
}

// Building a second client on the same HttpClient brings the interceptors to eight, with OAuth
// ones at positions 0 and 4. A token set through the second client is seen on a request made
// through the first.
TEST_F(EndpointsTest, TwoClientsOnOneHttpClientShareTheFirstOAuthInterceptor)
{
    BrannocClient second(http);
    ASSERT_EQ(http->interceptors().size(), 8u);
    EXPECT_TRUE(std::dynamic_pointer_cast<OAuthInterceptor>(http->interceptors()[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<OAuthInterceptor>(http->interceptors()[4]));
    second.setOAuthToken(QStringLiteral("shared"));
    ASSERT_TRUE(runTask(client.getUserApi().getMyUserInfoApiV2UserMeGet()).value);
    EXPECT_EQ(server.lastRequest()->header("Authorization"), "Bearer shared");
}

// An absent optional encodes to a null value whose text is empty. Texts pass as they are, numbers
// are checked through queryValueText, and the uuid wrapper encodes as its plain text.
TEST(EncodeQueryParameter, TextsNumbersAndTheUuidWrapper)
{
    const auto& s = standardSerializers();
    EXPECT_EQ(encodeQueryParameter(s, std::optional<std::string>()).toString(), QString());
    EXPECT_EQ(encodeQueryParameter(s, std::string("abc")).toString(), QStringLiteral("abc"));
    EXPECT_EQ(queryValueText(encodeQueryParameter(s, int64_t{0})), QStringLiteral("0"));
    EXPECT_EQ(queryValueText(encodeQueryParameter(s, 2.5)), QStringLiteral("2.5"));
    EXPECT_EQ(encodeQueryParameter(s, makeDatasetUuid("u-1")).toString(), QStringLiteral("u-1"));
}

}  // namespace
