// Drives the stand-in over loopback with plain HTTP requests.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tools/stand_in_service/stand_in_service.h"
#include "tools/stand_in_service/tests/test_seed.h"

namespace {

using namespace standin::testing;
using Json = nlohmann::json;
using standin::Listener;
using standin::StandInService;

// Starts a StandInService on a freshly written seed for each test and drives it with a plain
// httplib client. The tests check status codes, JSON bodies and the service's own inspection
// calls: requestLog, storeHits and faultsPending. send builds every authorised request and adds a
// bearer and a JSON body only when given, so a GET can carry a body. login obtains a token, and
// storeTarget turns a file version's presigned link into a path on the object store's port.
// Switches set on the service between requests change how the next matching request is answered.
// The seed tests at the end start services of their own.
class StandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seed is written before start reads the folder, and the five-second read timeout
        // keeps a request that gets no answer from hanging a test.
        writeSeed(_dir.path());
        _service.start(_dir.path());
        _client = std::make_unique<httplib::Client>("127.0.0.1", _service.port());
        _client->set_read_timeout(5, 0);
    }

    // Always logs in first with the shared seed password, form-encoded so its space, '&' and '='
    // stay data. Any other password triggers a second request, and only that answer counts.
    // Returns an empty string on failure, and a missing answer is recorded without stopping the
    // test.
    std::string login(const std::string& user, const std::string& password = "secret pw&=")
    {
        auto res = _client->Post("/api/v2/token",
                                 "grant_type=password&username=" + user +
                                     "&password=secret+pw%26%3D&client_id=&client_secret=",
                                 "application/x-www-form-urlencoded");
        if (password != "secret pw&=")
            res = _client->Post("/api/v2/token",
                                "grant_type=password&username=" + user + "&password=" + password,
                                "application/x-www-form-urlencoded");
        EXPECT_TRUE(res);
        if (!res || res->status != 200)
            return {};
        return Json::parse(res->body)["access_token"];
    }

    httplib::Headers bearer(const std::string& token)
    {
        return {{"Authorization", "Bearer " + token}};
    }

    // The bearer is added only for a non-empty token and Content-Type only with a body. Building
    // the request by hand lets any method carry a body, which the file endpoint needs for its GET.
    httplib::Result send(const std::string& method, const std::string& path,
                         const std::string& token, const std::string& body = {})
    {
        httplib::Request req;
        req.method = method;
        req.path = path;
        if (!token.empty())
            req.headers = bearer(token);
        if (!body.empty()) {
            req.body = body;
            req.set_header("Content-Type", "application/json");
        }
        return _client->send(req);
    }

    // A missing answer is recorded as a failure and yields a null JSON value, so the result is
    // never dereferenced.
    Json json(const httplib::Result& r)
    {
        EXPECT_TRUE(r);
        return r ? Json::parse(r->body) : Json();
    }

    // The object-store path of the presigned link of a version of kFile.
    std::string storeTarget(const std::string& token, int version = 1)
    {
        Json f = json(send("GET", "/api/v2/file/", token,
                           Json{{"uuid", kFile}, {"version_id", version}}.dump()))[0];
        // The link starts with the store's base address. Cutting that off leaves the path and
        // query to request on the store's port.
        return f["S3_link"].get<std::string>().substr(_service.storeUrl().size());
    }

    // _dir is declared before _service, so it is built first and destroyed last and outlives the
    // service that reads from it.
    TempDir _dir;
    StandInService _service;
    std::unique_ptr<httplib::Client> _client;
};

// A port in use is refused in words that name it, for the service's listener and the object
// store's; a port set free again is taken.
TEST_F(StandInTest, APortInUseIsRefused)
{
    // Each case sets one listener to the running service's port and the other to 0. This is how
    // each listener's refusal is checked on its own.
    struct Case
    {
        const char* name;
        int port;
        int storePort;
        std::string words;
    };
    const std::string api = std::to_string(_service.port());
    const std::string store = std::to_string(_service.storePort());
    const Case cases[] = {
        {"service", _service.port(), 0,
         "cannot listen for the service on 127.0.0.1:" + api + ": port " + api + " is in use"},
        {"object store", 0, _service.storePort(),
         "cannot listen for the object store on 127.0.0.1:" + store + ": port " + store +
             " is in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::StandInOptions options;
        options.port = c.port;
        options.storePort = c.storePort;
        StandInService second(options);
        try {
            second.start(_dir.path());
            ADD_FAILURE() << "a second service started on a port in use";
        } catch (const std::runtime_error& e) {
            // The exception text must name which listener failed and the port twice, exactly as
            // written.
            EXPECT_EQ(std::string(e.what()), c.words);
        }
        // A failed start must leave the second service not running.
        EXPECT_FALSE(second.isRunning());
    }
    // The first still answers on its own.
    EXPECT_EQ(_client->Get("/api/v2/user/me/")->status, 401);

    // Once the first service is stopped, its port is free again and a new service takes exactly
    // that port.
    const int port = _service.port();
    _service.stop();
    standin::StandInOptions again;
    again.port = port;
    StandInService restarted(again);
    restarted.start(_dir.path());
    EXPECT_EQ(restarted.port(), port);
}

TEST_F(StandInTest, PasswordGrantGivesTokenAndWrongPasswordIs401)
{
    auto res = _client->Post(
        "/api/v2/token",
        "grant_type=password&username=alice&password=secret+pw%26%3D&client_id=&client_secret=",
        "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    Json t = Json::parse(res->body);
    EXPECT_EQ(t["token_type"], "bearer");
    EXPECT_TRUE(t["access_token"].is_string());
    EXPECT_TRUE(t["refresh_token"].is_string());
    auto now = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    // expires_at is in epoch seconds, within 5 s of now plus 1800, which is the default
    // access-token lifetime.
    EXPECT_NEAR(t["expires_at"].get<int64_t>(), now + 1800, 5);

    auto wrong = _client->Post("/api/v2/token", "grant_type=password&username=alice&password=nope",
                               "application/x-www-form-urlencoded");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    EXPECT_EQ(Json::parse(wrong->body)["detail"], "Incorrect username or password");
    // The path with a trailing slash is accepted as well. An unknown user gets the same 401 as a
    // wrong password.
    auto unknown = _client->Post("/api/v2/token/", "grant_type=password&username=nobody&password=x",
                                 "application/x-www-form-urlencoded");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 401);
    auto badGrant =
        _client->Post("/api/v2/token", "grant_type=magic", "application/x-www-form-urlencoded");
    ASSERT_TRUE(badGrant);
    EXPECT_EQ(badGrant->status, 422);
    // An unknown grant type is a validation error; loc points at the body field grant_type.
    EXPECT_EQ(Json::parse(badGrant->body)["detail"][0]["loc"], Json({"body", "grant_type"}));
}

TEST_F(StandInTest, BearerIsCheckedAndExpiredTokenIsRefused)
{
    struct Case
    {
        std::string header;
        std::string detail;
    };
    // A missing header and a non-Bearer scheme both give "Not authenticated", while an unknown
    // bearer gives "Could not validate credentials". Every 401 carries WWW-Authenticate: Bearer.
    for (const Case& c : {Case{"", "Not authenticated"}, Case{"Basic abc", "Not authenticated"},
                          Case{"Bearer wrong", "Could not validate credentials"}}) {
        httplib::Headers h;
        if (!c.header.empty())
            h.emplace("Authorization", c.header);
        auto res = _client->Get("/api/v2/user/me/", h);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << c.header;
        EXPECT_EQ(Json::parse(res->body)["detail"], c.detail) << c.header;
        EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Bearer");
    }

    std::string token = login("alice");
    auto me = send("GET", "/api/v2/user/me/", token);
    ASSERT_EQ(me->status, 200);
    Json m = Json::parse(me->body);
    EXPECT_EQ(m["username"], "alice");
    EXPECT_EQ(m["user_type"], "standard_user");
    // alice belongs to one scope, whose schema is kSchema.
    ASSERT_EQ(m["scopes"].size(), 1u);
    EXPECT_EQ(m["scopes"][0]["schema"]["uuid"], kSchema);

    _service.expireAccessTokens();
    auto expired = send("GET", "/api/v2/user/me/", token);
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status, 401);
    EXPECT_EQ(Json::parse(expired->body)["detail"], "Token has expired");
    // The refused request is still logged, with its user and an auth state of "expired".
    auto log = _service.requestLog();
    EXPECT_EQ(log.back().authState, "expired");
    EXPECT_EQ(log.back().user, "alice");
}

TEST_F(StandInTest, RefreshGrantAndBornExpiredTokens)
{
    // A lifetime of zero makes each new access token expired from the moment it is issued. The
    // login itself still answers 200.
    _service.setAccessTokenLifetime(std::chrono::seconds(0));
    auto res = _client->Post(
        "/api/v2/token",
        "grant_type=password&username=alice&password=secret+pw%26%3D&client_id=&client_secret=",
        "application/x-www-form-urlencoded");
    ASSERT_EQ(res->status, 200);
    Json t = Json::parse(res->body);
    EXPECT_EQ(send("GET", "/api/v2/user/me/", t["access_token"])->status, 401);

    // With a 60 s lifetime, the refresh grant yields a new access token that is usable at once.
    // The refresh token stayed valid even though the access token was born expired.
    _service.setAccessTokenLifetime(std::chrono::seconds(60));
    auto refreshed = _client->Post(
        "/api/v2/token",
        "grant_type=refresh_token&refresh_token=" + t["refresh_token"].get<std::string>() +
            "&client_id=&client_secret=",
        "application/x-www-form-urlencoded");
    ASSERT_EQ(refreshed->status, 200);
    Json t2 = Json::parse(refreshed->body);
    EXPECT_NE(t2["access_token"], t["access_token"]);
    EXPECT_EQ(send("GET", "/api/v2/user/me/", t2["access_token"])->status, 200);

    auto bad = _client->Post("/api/v2/token", "grant_type=refresh_token&refresh_token=nope",
                             "application/x-www-form-urlencoded");
    EXPECT_EQ(bad->status, 401);
    // After the refresh tokens are expired, a previously good refresh token is refused with 401.
    _service.expireRefreshTokens();
    auto stale = _client->Post(
        "/api/v2/token",
        "grant_type=refresh_token&refresh_token=" + t2["refresh_token"].get<std::string>(),
        "application/x-www-form-urlencoded");
    EXPECT_EQ(stale->status, 401);
}

TEST_F(StandInTest, SearchFiltersAndPages)
{
    std::string root = login("root");
    struct Case
    {
        Json filter;
        std::string query;
        std::vector<std::string> expected;  // newest first
    };
    // Expected orders are newest first: kDs3, kDs2, kDs1, with kScopeA holding only the last two.
    // So offset=1&limit=1 within kScopeA skips kDs2 and returns kDs1. The date window takes kDs2
    // alone. An attribute given an empty value list filters nothing.
    const std::vector<Case> cases = {
        {Json::object(), "", {kDs3, kDs2, kDs1}},
        {{{"scope_uuids", {kScopeA}}}, "", {kDs2, kDs1}},
        {{{"scope_uuids", {kScopeA}}}, "?offset=1&limit=1", {kDs1}},
        {Json::object(), "?offset=0&limit=2", {kDs3, kDs2}},
        {{{"start_date", "2024-03-06T00:00:00.000Z"}, {"end_date", "2024-03-07T00:00:00.000Z"}},
         "",
         {kDs2}},
        {{{"search_query", "resonator"}}, "", {kDs2}},
        {{{"search_query", "QUBIT"}}, "", {kDs1}},
        {{{"ranking", 1}}, "", {kDs1}},
        {{{"attributes", {{"operator", {"ann"}}, {"sample", {"S2", "S9"}}}}}, "", {kDs2}},
        {{{"attributes", {{"sample", Json::array()}}}}, "", {kDs3, kDs2, kDs1}},
    };
    for (const Case& c : cases) {
        // c.query is appended to the path as is, so the paging parameters ride in the query string
        // while the filter travels in the body.
        Json list = json(send("POST", "/api/v2/datasets/search/" + c.query, root, c.filter.dump()));
        std::vector<std::string> got;
        for (const Json& d : list)
            got.push_back(d["uuid"]);
        EXPECT_EQ(got, c.expected) << c.filter.dump() << c.query;
    }

    // A standard user sees the scopes she belongs to only.
    Json mine = json(send("POST", "/api/v2/datasets/search/", login("alice"), "{}"));
    // alice sees only her own scope's two datasets, not kDs3.
    EXPECT_EQ(mine.size(), 2u);

    // Only kDs1 has ranking 1, so index 0 is that dataset.
    Json first =
        json(send("POST", "/api/v2/datasets/search/", root, Json{{"ranking", 1}}.dump()))[0];
    EXPECT_EQ(first["scope"]["name"], "A");
    EXPECT_EQ(first["collected"], "2024-03-05T10:00:00.000Z");
    ASSERT_EQ(first["files"].size(), 2u);
    EXPECT_TRUE(first["files"][0]["S3_link"].is_string());
    // The pending file has no S3_link key at all, rather than a null value.
    EXPECT_FALSE(first["files"][1].contains("S3_link"));
    EXPECT_EQ(first["files"][1]["status"], "pending");
    EXPECT_EQ(first["files"][0]["size"], 10000);

    // A negative offset fails validation with 422.
    auto bad = send("POST", "/api/v2/datasets/search/?offset=-1", root, "{}");
    EXPECT_EQ(bad->status, 422);
    auto badBody = send("POST", "/api/v2/datasets/search/", root, R"({"ranking":"high"})");
    EXPECT_EQ(badBody->status, 422);
    // A ranking given as a string is rejected, and loc points at the body field ranking.
    EXPECT_EQ(Json::parse(badBody->body)["detail"][0]["loc"], Json({"body", "ranking"}));
}

TEST_F(StandInTest, DistinctDatesAndAttributesOfASelection)
{
    std::string root = login("root");
    Json dates = json(send("POST", "/api/v2/datasets/distinct_dates/", root,
                           Json{{"scope_uuids", {kScopeA}}}.dump()));
    // Distinct dates come back ascending, as plain calendar days.
    EXPECT_EQ(dates, Json({"2024-03-05", "2024-03-06"}));
    Json attrs =
        json(send("POST", "/api/v2/datasets/attributes/", root,
                  Json{{"scope_uuids", {kScopeA}}, {"attributes", {{"sample", {"S1"}}}}}.dump()));
    // The sample filter keeps its own alternatives; other attributes narrow to S1's datasets.
    EXPECT_EQ(attrs["sample"], Json({"S1", "S2"}));
    // operator narrows to the values found in S1's datasets only.
    EXPECT_EQ(attrs["operator"], Json({"ann"}));
}

TEST_F(StandInTest, DatasetReadUpdateAndErrors)
{
    std::string root = login("root");
    Json d = json(send("GET", std::string("/api/v2/dataset/?dataset_uuid=") + kDs2, root));
    EXPECT_EQ(d["name"], "second");
    EXPECT_EQ(d["ranking"], 0);

    auto updated = send("PATCH", std::string("/api/v2/dataset/?dataset_uuid=") + kDs2, root,
                        R"({"ranking":1})");
    ASSERT_EQ(updated->status, 200);
    EXPECT_EQ(Json::parse(updated->body)["ranking"], 1);
    // The path without a trailing slash reaches the same dataset and shows the stored change.
    EXPECT_EQ(
        json(send("GET", std::string("/api/v2/dataset?dataset_uuid=") + kDs2, root))["ranking"], 1);

    auto missing =
        send("GET", "/api/v2/dataset/?dataset_uuid=d5000000-0000-4000-8000-0000000000ff", root);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(Json::parse(missing->body)["detail"], "Dataset not found");
    // A malformed UUID and a missing dataset_uuid both give 422. An unknown path gives 404, and a
    // known path with a method it does not serve gives 405.
    EXPECT_EQ(send("GET", "/api/v2/dataset/?dataset_uuid=nope", root)->status, 422);
    EXPECT_EQ(send("GET", "/api/v2/dataset/", root)->status, 422);
    EXPECT_EQ(send("GET", "/api/v2/nothing/", root)->status, 404);
    EXPECT_EQ(send("DELETE", "/api/v2/dataset/", root)->status, 405);
    // kDs3 lies outside alice's scope, so reading it is refused with 403 rather than 404.
    EXPECT_EQ(
        send("GET", std::string("/api/v2/dataset/?dataset_uuid=") + kDs3, login("alice"))->status,
        403);
}

TEST_F(StandInTest, FileReadWithGetBodyKeepsTheConnectionUsable)
{
    std::string root = login("root");
    // Two GETs with a body, then a plain one, all on one kept-alive connection.
    _client->set_keep_alive(true);
    // Without version_id, every version of the file comes back, ordered by version id.
    Json all = json(send("GET", "/api/v2/file/", root, Json{{"uuid", kFile}}.dump()));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["version_id"], 1);
    EXPECT_EQ(all[1]["version_id"], 2);
    Json one =
        json(send("GET", "/api/v2/file/", root, Json{{"uuid", kFile}, {"version_id", 2}}.dump()));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["status"], "pending");
    EXPECT_EQ(send("GET", "/api/v2/user/me/", root)->status, 200);
    // A file GET with no body is a validation error; an unknown file uuid answers 404.
    EXPECT_EQ(send("GET", "/api/v2/file/", root)->status, 422);
    EXPECT_EQ(
        send("GET", "/api/v2/file/", root, R"({"uuid":"f1000000-0000-4000-8000-0000000000ff"})")
            ->status,
        404);
    auto log = _service.requestLog();
    ASSERT_GE(log.size(), 3u);
    // log[0] is the login and log[1] the first file GET, logged under its method and path.
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_EQ(log[1].path, "/api/v2/file/");
}

TEST_F(StandInTest, PresignedLinkServedOnlyBeforeExpiryAndWithoutBearer)
{
    std::string root = login("root");
    auto link = [&] {
        Json f = json(
            send("GET", "/api/v2/file/", root, Json{{"uuid", kFile}, {"version_id", 1}}.dump()));
        return f[0];
    };
    Json f = link();
    std::string url = f["S3_link"];
    // S3_validity is in epoch seconds with a fraction, about 3600 s ahead, which is the default
    // link lifetime.
    double validity = f["S3_validity"];
    auto now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(validity, now + 3600, 5);
    // rfind with position 0 succeeds only when the link starts with the store's base address.
    ASSERT_EQ(url.rfind(_service.storeUrl(), 0), 0u);
    std::string target = url.substr(_service.storeUrl().size());

    httplib::Client store("127.0.0.1", _service.storePort());
    auto ok = store.Get(target);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, kPayload);
    // Sending the bearer along with a presigned link is refused with 400.
    auto withBearer = store.Get(target, bearer(root));
    EXPECT_EQ(withBearer->status, 400);
    // The signature's last digit changed (to "00" as before, it stayed the same once in 256).
    std::string changed = target;
    changed.back() = changed.back() == '0' ? '1' : '0';
    auto tampered = store.Get(changed);
    ASSERT_TRUE(tampered) << httplib::to_string(tampered.error());
    EXPECT_EQ(tampered->status, 403);
    // Three hits on version 1: the good one, the one with a bearer, and the tampered one. Refused
    // requests count too.
    EXPECT_EQ(_service.storeHits(kFile, 1), 3);

    _service.setLinkLifetime(std::chrono::milliseconds(-1));
    std::string expiredTarget =
        link()["S3_link"].get<std::string>().substr(_service.storeUrl().size());
    auto expired = store.Get(expiredTarget);
    EXPECT_EQ(expired->status, 403);
    // The expired link gets 403, and the body says why.
    EXPECT_NE(expired->body.find("Request has expired"), std::string::npos);

    // A version that is not secured has no link; once secured it has one.
    EXPECT_TRUE(_service.setFileStatus(kFile, 2, "secured"));
    // Version 2 has now been made secured; setFileStatus returned true, so it found that version.
    // With a 60 s lifetime, its link downloads that version's own payload.
    _service.setLinkLifetime(std::chrono::seconds(60));
    Json v2 = json(
        send("GET", "/api/v2/file/", root, Json{{"uuid", kFile}, {"version_id", 2}}.dump()))[0];
    auto second = store.Get(v2["S3_link"].get<std::string>().substr(_service.storeUrl().size()));
    EXPECT_EQ(second->body, "second version");
    // Five store hits in all: the three above, the expired link and version 2.
    EXPECT_EQ(_service.storeHits(), 5);
}

TEST_F(StandInTest, SwitchesFailDelayAndAbort)
{
    std::string root = login("root");
    // The path pattern matches only search requests. faultsPending counts switches that have not
    // yet been spent.
    _service.failNext(503, Listener::Api, "/datasets/search");
    EXPECT_EQ(send("GET", "/api/v2/user/me/", root)->status, 200);  // other paths pass
    EXPECT_EQ(_service.faultsPending(), 1u);
    EXPECT_EQ(send("POST", "/api/v2/datasets/search/", root, "{}")->status, 503);
    EXPECT_EQ(_service.faultsPending(), 0u);
    EXPECT_EQ(send("POST", "/api/v2/datasets/search/", root, "{}")->status, 200);

    // Only the next request waits: a client that gives up long before the delay gets no
    // answer, the next one an answer well within it (its own patience, short of the delay,
    // holds on a loaded machine).
    _service.delayNext(std::chrono::milliseconds(6000));
    // The 6 s delay applies to whichever API request comes next, whatever its path.
    httplib::Client impatient("127.0.0.1", _service.port());
    // Zero seconds plus 300000 microseconds gives a 300 ms read timeout.
    impatient.set_read_timeout(0, 300000);
    EXPECT_FALSE(impatient.Get("/api/v2/user/me/", bearer(root)));
    impatient.set_read_timeout(5, 0);
    EXPECT_TRUE(impatient.Get("/api/v2/user/me/", bearer(root)));

    std::string target = storeTarget(root);
    httplib::Client store("127.0.0.1", _service.storePort());
    _service.abortNextTransfer();
    auto cut = store.Get(target);
    // An aborted transfer yields either no answer or a body shorter than the payload.
    EXPECT_TRUE(!cut || cut->body.size() < kPayload.size());
    auto whole = store.Get(target);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body, kPayload);
    // failNext on the store without a path hits the next store request, whatever its path.
    _service.failNext(500, Listener::Store);
    EXPECT_EQ(store.Get(target)->status, 500);

    // Held until reset: a request sent again meets the same fault.
    _service.abortNextTransfer(standin::kUntilReset);
    // kUntilReset keeps both switches in force across any number of requests until resetSwitches.
    _service.failNext(503, Listener::Api, "/datasets/search", standin::kUntilReset);
    for (int i = 0; i < 3; ++i) {
        auto again = store.Get(target);
        EXPECT_TRUE(!again || again->body.size() < kPayload.size());
        EXPECT_EQ(send("POST", "/api/v2/datasets/search/", root, "{}")->status, 503);
    }
    EXPECT_EQ(_service.faultsPending(), 1u);
    _service.resetSwitches();
    EXPECT_EQ(_service.faultsPending(), 0u);
    // After the reset, the same requests succeed again, with the whole payload and a 200.
    EXPECT_EQ(store.Get(target)->body, kPayload);
    EXPECT_EQ(send("POST", "/api/v2/datasets/search/", root, "{}")->status, 200);
}

TEST_F(StandInTest, SwitchesStallAndRedirectTransfers)
{
    const std::string target = storeTarget(login("root"));
    httplib::Client store("127.0.0.1", _service.storePort());

    // A stall holds back the second half: a client more patient than the pause gets every byte,
    // a less patient one gives up with only the first half.
    store.set_read_timeout(5, 0);
    // A 300 ms pause is well within the 5 s read timeout, so the whole payload arrives.
    _service.stallNextTransfer(std::chrono::milliseconds(300));
    auto patient = store.Get(target);
    ASSERT_TRUE(patient);
    EXPECT_EQ(patient->body, kPayload);
    httplib::Client impatient("127.0.0.1", _service.storePort());
    impatient.set_read_timeout(0, 300000);
    std::string received;
    // A 3 s pause against a 300 ms timeout means the client gives up during the pause.
    _service.stallNextTransfer(std::chrono::milliseconds(3000));
    auto cut = impatient.Get(target, [&](const char* data, size_t size) {
        received.append(data, size);
        return true;
    });
    EXPECT_FALSE(cut);
    // Only the bytes before the pause arrive: the first kPayload.size() / 2 bytes.
    EXPECT_EQ(received, kPayload.substr(0, kPayload.size() / 2));

    // Redirects answer 302 to the given place, as many times as asked, before the object again.
    const std::string elsewhere = "http://198.51.100.7/sorvan-data/x";
    // With count 2, the next two transfers answer 302 with an empty body, and the third serves the
    // object.
    _service.redirectNextTransfer(elsewhere, 2);
    for (int hop = 0; hop < 2; ++hop) {
        auto moved = store.Get(target);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->status, 302);
        EXPECT_EQ(moved->get_header_value("Location"), elsewhere);
        EXPECT_TRUE(moved->body.empty());
    }
    EXPECT_EQ(store.Get(target)->body, kPayload);

    _service.stallNextTransfer(std::chrono::milliseconds(3000));
    _service.redirectNextTransfer(elsewhere);
    // resetSwitches clears both pending switches. The 30 s patience would outlast a leftover 3 s
    // stall, so the 200 with the payload shows the redirect is gone.
    _service.resetSwitches();
    impatient.set_read_timeout(30, 0);
    auto plain = impatient.Get(target);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 200);
    EXPECT_EQ(plain->body, kPayload);
}

// A pattern with a query part takes only the requests whose query holds it. A trickled answer
// comes whole under its true length, in many pieces; one of headers only gives its status and
// true length, then nothing, and lets go of its thread once the client has closed: more of them
// than the service has threads leave it answering.
TEST_F(StandInTest, SwitchesMatchQueriesAndSendAnswersSlowly)
{
    const std::string root = login("root");
    const std::string search = "/api/v2/datasets/search/";
    // The pattern's query part matches only requests whose query holds offset=. The plain search
    // below passes, and the paged one gets 503.
    _service.failNext(503, Listener::Api, "/datasets/search?offset=", standin::kUntilReset);
    EXPECT_EQ(send("POST", search, root, "{}")->status, 200);
    EXPECT_EQ(send("POST", search + "?offset=0&limit=2", root, "{}")->status, 503);
    _service.resetSwitches();

    // No presigned link in it, which would change from one answer to the next.
    const std::string filter = R"({"search_query": "hidden"})";
    // This answer serves as the reference body for the trickled and headers-only answers below.
    const std::string whole = send("POST", search, root, filter)->body;
    ASSERT_GT(whole.size(), 100u);
    // response_handler runs once the headers are in and captures the status and Content-Length.
    // content_receiver collects the body as it arrives.
    auto request = [&](std::string& body, int& status, std::string& length) {
        httplib::Request req;
        req.method = "POST";
        req.path = search;
        req.headers = bearer(root);
        req.body = filter;
        req.set_header("Content-Type", "application/json");
        req.response_handler = [&](const httplib::Response& r) {
            status = r.status;
            length = r.get_header_value("Content-Length");
            return true;
        };
        req.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
            body.append(data, size);
            return true;
        };
        return req;
    };

    // About a second for the whole answer, in pieces a twentieth of it.
    _service.trickleNext(whole.size(), "/datasets/search");
    std::string trickled, length;
    int status = 0;
    size_t pieces = 0;
    httplib::Request slow = request(trickled, status, length);
    // Replaces the receiver to count the pieces as well. At least five pieces show the answer was
    // not sent in one go.
    slow.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
        ++pieces;
        trickled.append(data, size);
        return true;
    };
    EXPECT_TRUE(_client->send(slow));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(length, std::to_string(whole.size()));
    EXPECT_EQ(trickled, whole);
    EXPECT_GE(pieces, 5u);

    // A canned answer comes slowly too, whole under its own length.
    const std::string canned = R"([{"name":"canned"}])";
    // answerNext replaces the next search's body with the canned text; trickling it declares the
    // canned text's own length.
    _service.answerNext(canned, "/datasets/search");
    _service.trickleNext(canned.size(), "/datasets/search");
    trickled.clear();
    pieces = 0;
    EXPECT_TRUE(_client->send(slow));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(length, std::to_string(canned.size()));
    EXPECT_EQ(trickled, canned);
    EXPECT_GE(pieces, 5u);

    httplib::Client impatient("127.0.0.1", _service.port());
    impatient.set_read_timeout(0, 300000);
    // Twelve headers-only answers in a row, each given up after 300 ms. Every one delivers the
    // status and the full Content-Length, but no body.
    for (int i = 0; i < 12; ++i) {
        _service.sendHeadersOnlyNext("/datasets/search");
        std::string body;
        status = 0;
        length.clear();
        EXPECT_FALSE(impatient.send(request(body, status, length)));
        EXPECT_EQ(status, 200);
        EXPECT_EQ(length, std::to_string(whole.size()));
        EXPECT_EQ(body, std::string());
    }
    // After all of those, the service still serves the whole answer, so the abandoned answers did
    // not tie it up.
    EXPECT_EQ(send("POST", search, root, filter)->body, whole);
}

TEST_F(StandInTest, RequestLogKeepsOrderAndNoSecrets)
{
    std::string root = login("root");
    send("POST", "/api/v2/datasets/search/?offset=0&limit=20", root, "{}");
    send(
        "POST", "/api/v2/user/", root,
        R"({"username":"neo","firstname":"N","lastname":"O","email":"n@o.org","password":"hunter2"})");
    auto log = _service.requestLog();
    // Three entries in order: the login, the search and the user creation.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].path, "/api/v2/token");
    EXPECT_FALSE(log[0].hasAuthorization);
    // The login's form body is logged without the password.
    EXPECT_EQ(log[0].body.find("secret"), std::string::npos);
    // The query is kept as ordered name/value pairs, in the order they were sent.
    EXPECT_EQ(log[1].query,
              (std::vector<std::pair<std::string, std::string>>{{"offset", "0"}, {"limit", "20"}}));
    EXPECT_EQ(log[1].authState, "valid");
    // A valid bearer is logged with its token's serial, which is positive.
    EXPECT_GT(log[1].tokenSerial, 0);
    EXPECT_EQ(log[2].status, 200);
    // The new user's password is kept out of the logged body while its other fields stay.
    EXPECT_EQ(log[2].body.find("hunter2"), std::string::npos);
    EXPECT_NE(log[2].body.find("neo"), std::string::npos);
    // The new account can log in with its password.
    EXPECT_FALSE(login("neo", "hunter2").empty());
}

TEST_F(StandInTest, AdministrationAndAccessRights)
{
    std::string root = login("root");
    std::string alice = login("alice");
    std::string sam = login("sam");
    const std::string newScope = "0a1b2c3d-0000-4000-8000-0000000000cc";
    Json body = {{"name", "C"}, {"uuid", newScope}, {"description", "scope c"}};
    // alice, a standard user, may not create a scope; sam may. root's attempt then meets an
    // existing scope and gets 409.
    EXPECT_EQ(send("POST", "/api/v2/scope/", alice, body.dump())->status, 403);
    EXPECT_EQ(send("POST", "/api/v2/scope/", sam, body.dump())->status, 200);
    auto dup = send("POST", "/api/v2/scope/", root, body.dump());
    EXPECT_EQ(dup->status, 409);
    EXPECT_TRUE(Json::parse(dup->body)["detail"].is_string());
    // A body without uuid and description fails validation with 422.
    EXPECT_EQ(send("POST", "/api/v2/scope/", root, Json{{"name", "D"}}.dump())->status, 422);

    std::string q = "?scope_uuid=" + newScope;
    EXPECT_EQ(send("PUT", "/api/v2/scope/assign_members/" + q + "&username=alice", root)->status,
              200);
    EXPECT_EQ(
        send("PUT", "/api/v2/scope/assign_schema/" + q + "&schema_uuid=" + kSchema, root)->status,
        200);
    Json scope = json(send("GET", "/api/v2/scope/" + q, root));
    EXPECT_EQ(scope["users"][0]["username"], "alice");
    EXPECT_EQ(scope["schema"]["uuid"], kSchema);
    EXPECT_EQ(send("DELETE", "/api/v2/scope/remove_schema/" + q + "&schema_uuid=" + kSchema, root)
                  ->status,
              200);
    // Removing a schema or member that is no longer assigned answers 404.
    EXPECT_EQ(send("DELETE", "/api/v2/scope/remove_schema/" + q + "&schema_uuid=" + kSchema, root)
                  ->status,
              404);
    EXPECT_EQ(send("DELETE", "/api/v2/scope/remove_members/" + q + "&username=alice", root)->status,
              200);
    EXPECT_EQ(send("DELETE", "/api/v2/scope/remove_members/" + q + "&username=alice", root)->status,
              404);
    EXPECT_EQ(json(send("PATCH", "/api/v2/scope/" + q, root, R"({"archived":true})"))["archived"],
              true);

    Json scopes = json(send("GET", "/api/v2/scopes/?offset=0&limit=500", root));
    // The new scope makes three for root. alice still sees only her one scope.
    EXPECT_EQ(scopes.size(), 3u);
    EXPECT_EQ(json(send("GET", "/api/v2/scopes/?offset=0", alice)).size(), 1u);
    Json schemas = json(send("GET", "/api/v2/schemas/?offset=0", alice));
    ASSERT_EQ(schemas.size(), 1u);
    EXPECT_EQ(schemas[0]["scopes"][0]["name"], "A");
    // A schema without a description is sent as JSON null.
    EXPECT_EQ(schemas[0]["description"], nullptr);

    // alice may not list users; sam may, and sees all three.
    EXPECT_EQ(send("GET", "/api/v2/users/?offset=0&limit=500", alice)->status, 403);
    EXPECT_EQ(json(send("GET", "/api/v2/users/?offset=0&limit=500", sam)).size(), 3u);
    // Deactivating alice makes her next login fail. active takes "true" or "false" as strings, and
    // "maybe" is rejected with 422.
    EXPECT_EQ(send("PATCH", "/api/v2/user?username=alice", root, R"({"active":"false"})")->status,
              200);
    EXPECT_TRUE(login("alice").empty());
    EXPECT_EQ(send("PATCH", "/api/v2/user?username=alice", root, R"({"active":"maybe"})")->status,
              422);

    // /me may only be patched under the caller's own name. An e-mail without the right form is
    // refused with 422.
    EXPECT_EQ(send("PATCH", "/api/v2/user/me?username=root", sam, R"({"email":"x@y.z"})")->status,
              403);
    Json me =
        json(send("PATCH", "/api/v2/user/me?username=sam", sam, R"({"email":"sam@new.org"})"));
    EXPECT_EQ(me["email"], "sam@new.org");
    EXPECT_EQ(send("PATCH", "/api/v2/user/me?username=sam", sam, R"({"email":"broken"})")->status,
              422);

    const std::string newSchema = "5c4e0000-0000-4000-8000-0000000000cc";
    // sam is allowed to create a schema, and root can then patch its description.
    EXPECT_EQ(
        send("POST", "/api/v2/schema/", sam,
             Json{{"uuid", newSchema}, {"name", "N"}, {"schema", {{"attributes", Json::array()}}}}
                 .dump())
            ->status,
        200);
    Json patched = json(
        send("PATCH", "/api/v2/schema/?schema_uuid=" + newSchema, root, R"({"description":"d"})"));
    EXPECT_EQ(patched["description"], "d");
}

TEST(StandInSeed, BadSeedIsRefusedWithItsPlace)
{
    TempDir dir;
    // The scope names a member "ghost" who is not among the users. The refusal has to name both
    // the seed place scopes[0] and that name.
    Json seed = {{"users", Json::array()},
                 {"scopes", {{{"uuid", kScopeA}, {"name", "A"}, {"members", {"ghost"}}}}}};
    std::ofstream(dir.path() / "seed.json") << seed.dump();
    StandInService service;
    try {
        service.start(dir.path());
        FAIL() << "the seed was accepted";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("scopes[0]"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("ghost"), std::string::npos) << e.what();
    }
    // A refused seed leaves the service not running.
    EXPECT_FALSE(service.isRunning());

    Json escaping = {
        {"scopes", {{{"uuid", kScopeA}, {"name", "A"}}}},
        {"datasets",
         {{{"uuid", kDs1},
           {"name", "n"},
           {"scope_uuid", kScopeA},
           {"files", {{{"uuid", kFile}, {"filename", "f"}, {"path", "../seed.json"}}}}}}}};
    std::ofstream(dir.path() / "seed.json") << escaping.dump();
    // A file path that climbs out of the seed folder is refused, and the same service object,
    // after its failed start, refuses again.
    EXPECT_THROW(service.start(dir.path()), std::runtime_error);
}

TEST(StandInSeed, RelativeDatesAreRecent)
{
    TempDir dir;
    Json seed = {
        {"scopes", {{{"uuid", kScopeA}, {"name", "A"}}}},
        {"users", {user("u", "admin", StandInService::hashPassword("p"))}},
        {"datasets",
         {{{"uuid", kDs1}, {"name", "n"}, {"scope_uuid", kScopeA}, {"collected", "now-2d+30m"}}}}};
    std::ofstream(dir.path() / "seed.json") << seed.dump();
    StandInService service;
    service.start(dir.path());
    httplib::Client c("127.0.0.1", service.port());
    auto tok = c.Post("/api/v2/token", "grant_type=password&username=u&password=p",
                      "application/x-www-form-urlencoded");
    ASSERT_EQ(tok->status, 200);
    std::string token = Json::parse(tok->body)["access_token"];
    auto res = c.Post("/api/v2/datasets/search/", {{"Authorization", "Bearer " + token}}, "{}",
                      "application/json");
    Json list = Json::parse(res->body);
    ASSERT_EQ(list.size(), 1u);
    std::string collected = list[0]["collected"];
    auto expected =
        std::chrono::system_clock::now() - std::chrono::hours(48) + std::chrono::minutes(30);
    std::time_t t = std::chrono::system_clock::to_time_t(expected);
    char day[16];
    std::strftime(day, sizeof(day), "%Y-%m-%d", std::gmtime(&t));
    // Only the UTC day is compared, the first ten characters of the timestamp, so the minutes
    // between start and check do not matter.
    EXPECT_EQ(collected.substr(0, 10), day);
    // stop must leave the service not running.
    service.stop();
    EXPECT_FALSE(service.isRunning());
}

}  // namespace
