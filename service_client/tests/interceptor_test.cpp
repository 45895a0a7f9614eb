/*
 * Tests how the HTTP client runs its interceptor chain and follows redirects, against a local test
 * server that records each request it receives. Small interceptors log their stages into a shared
 * vector, wait on the event loop, throw, or answer an error, and each test compares the log and
 * the recorded requests with the expected order and headers. The auth interceptors read a security
 * entry that each request carries in its extra options, built from AuthInfo maps. The redirect
 * tests check which hops carry the Authorization header, how a 303 rewrites the method, that the
 * address rule applies to every hop, the hop limit, and refusal of non-HTTP schemes. Each fixture
 * starts its server in SetUp before building the client from the server's base URL.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <chrono>

#include "service_client/auth/api_key_auth_interceptor.h"
#include "service_client/auth/basic_auth_interceptor.h"
#include "service_client/auth/bearer_auth_interceptor.h"
#include "service_client/auth/oauth_interceptor.h"
#include "service_client/http/http_client.h"
#include "service_client/tests/test_server.h"
#include "testing/errors.h"

using namespace std::chrono_literals;
using brannoc::AuthInfo;
using brannoc::HttpClient;
using brannoc::HttpError;
using brannoc::HttpErrorKind;
using brannoc::HttpResponse;
using brannoc::Interceptor;
using brannoc::Options;
using brannoc::RequestOptions;
using brannoc::testing::TestServer;
using sorvan::testkit::errorOf;
using sorvan::testkit::runTask;

namespace {

// Records each stage it sees into a shared log and sets a header.
class Recorder : public Interceptor
{
public:
    // The log is held by reference, so the vector must outlive the interceptor; each test keeps it
    // on its own stack for the whole test.
    Recorder(std::string name, std::vector<std::string>& log) : _name(std::move(name)), _log(log) {}
    QCoro::Task<> onRequest(RequestOptions& request) override
    {
        _log.push_back("request " + _name);
        // set replaces any earlier value of the same name, so when several Recorders run, the last
        // one decides the single X-Step header the server sees.
        request.headers.set("X-Step", QByteArray::fromStdString(_name));
        co_return;
    }
    QCoro::Task<> onResponse(HttpResponse&) override
    {
        _log.push_back("response " + _name);
        co_return;
    }
    QCoro::Task<std::optional<HttpResponse>> onError(HttpError&) override
    {
        _log.push_back("error " + _name);
        // Returning nullopt leaves the error in place, so the next interceptor's error stage still
        // runs and the request still ends with the error.
        co_return std::nullopt;
    }

private:
    std::string _name;
    std::vector<std::string>& _log;
};

// Waits on the event loop before the request leaves, as a token refresh does.
class Waiter : public Interceptor
{
public:
    QCoro::Task<> onRequest(RequestOptions& request) override
    {
        // Suspends the request stage; the client must await this task before sending, or the
        // server would see the old header.
        co_await QCoro::sleepFor(60ms);
        // The header exists only when an earlier interceptor, here the OAuth one, has already set
        // it, so the Waiter must be added after that interceptor.
        if (request.headers.contains("Authorization")) {
            request.headers.set("Authorization", "Bearer refreshed");
        }
    }
};

class Rejecter : public Interceptor
{
public:
    QCoro::Task<> onRequest(RequestOptions&) override
    {
        // Throwing from the request stage models a local refusal; the test expects it to surface
        // as an HttpError of kind Unknown with this text as its cause.
        throw std::runtime_error("refused locally");
        co_return;
    }
};

class Resolver : public Interceptor
{
public:
    QCoro::Task<std::optional<HttpResponse>> onError(HttpError& error) override
    {
        HttpResponse r;
        // Copying the request options ties the answer to the request that failed; status 299 is
        // only a marker the test checks for.
        r.requestOptions = error.requestOptions();
        r.statusCode = 299;
        co_return r;
    }
};

// Builds per-request extra options that hold one security requirement under the key the auth
// interceptors read; the scheme is added only when given, so an empty string leaves no scheme
// entry at all.
QVariantMap secured(const QString& type, const QString& name, const QString& scheme = QString())
{
    AuthInfo info{{QStringLiteral("type"), type}, {QStringLiteral("name"), name}};
    if (!scheme.isEmpty()) {
        info.insert(QStringLiteral("scheme"), scheme);
    }
    return {{brannoc::kSecureExtraKey, brannoc::secureExtraValue({info})}};
}

class InterceptorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // /fail answers 500 so the client reports an error; every other path falls to the
        // catch-all and gets an empty JSON object.
        server.on("GET", "/fail",
                  [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        server.onAny([](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        server.start();
        brannoc::BaseOptions base;
        base.baseUrl = server.baseUrl();
        // The client is built after start so that baseUrl carries the port the server actually
        // bound.
        client = std::make_unique<HttpClient>(base);
    }

    TestServer server;
    std::unique_ptr<HttpClient> client;
};

TEST_F(InterceptorTest, StagesRunInListOrderAndLaterHeadersReplaceEarlierOnes)
{
    std::vector<std::string> log;
    client->addInterceptor(std::make_shared<Recorder>("a", log));
    client->addInterceptor(std::make_shared<Recorder>("b", log));
    ASSERT_TRUE(runTask(client->request(QStringLiteral("/x"))).value);
    // Request stages run in the order the interceptors were added, and response stages run in that
    // same order, not reversed.
    EXPECT_EQ(log,
              (std::vector<std::string>{"request a", "request b", "response a", "response b"}));
    const auto req = server.lastRequest();
    EXPECT_EQ(req->headers.count("X-Step"), 1u);
    EXPECT_EQ(req->header("X-Step"), "b");

    log.clear();
    EXPECT_TRUE(runTask(client->request(QStringLiteral("/fail"))).error);
    // A 500 skips the response stages; the error stages run in list order, and because Recorder
    // returns nullopt, both of them see the error.
    EXPECT_EQ(log, (std::vector<std::string>{"request a", "request b", "error a", "error b"}));
}

TEST_F(InterceptorTest, RequestStageCanAwaitBeforeTheRequestLeaves)
{
    auto oauth = std::make_shared<brannoc::OAuthInterceptor>();
    oauth->tokens().insert(QStringLiteral("OAuth2PasswordBearer"), QStringLiteral("old"));
    client->addInterceptor(oauth);
    client->addInterceptor(std::make_shared<Waiter>());
    Options o;
    o.extra = secured(QStringLiteral("oauth2"), QStringLiteral("OAuth2PasswordBearer"));
    // Two requests in flight at once both wait and both leave with the new header.
    auto first = client->request(QStringLiteral("/one"), o);
    // Both tasks exist before either is run, so the two requests are in flight together while each
    // Waiter sleeps.
    auto second = client->request(QStringLiteral("/two"), o);
    EXPECT_TRUE(runTask(std::move(first)).value);
    EXPECT_TRUE(runTask(std::move(second)).value);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("Authorization"), "Bearer refreshed");
    }
}

TEST_F(InterceptorTest, RejectionRunsTheErrorStagesAndSendsNothing)
{
    std::vector<std::string> log;
    client->addInterceptor(std::make_shared<Rejecter>());
    client->addInterceptor(std::make_shared<Recorder>("a", log));
    const auto out = runTask(client->request(QStringLiteral("/x")));
    const HttpError e = errorOf<HttpError>(out);
    EXPECT_EQ(e.kind(), HttpErrorKind::Unknown);
    EXPECT_EQ(e.causeText(), QStringLiteral("refused locally"));
    // Only the Recorder's error stage ran: the throw in the first request stage stopped the later
    // request stages, and no request reached the server.
    EXPECT_EQ(log, (std::vector<std::string>{"error a"}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(InterceptorTest, ErrorStageMayAnswerInstead)
{
    client->addInterceptor(std::make_shared<Resolver>());
    const auto out = runTask(client->request(QStringLiteral("/fail")));
    // The error stage's response replaces the 500 failure, so the caller gets a value instead of
    // an error.
    ASSERT_TRUE(out.value);
    EXPECT_EQ(out.value->statusCode, 299);
}

TEST_F(InterceptorTest, AuthInterceptorsFollowTheSecurityRequirements)
{
    auto oauth = std::make_shared<brannoc::OAuthInterceptor>();
    auto basic = std::make_shared<brannoc::BasicAuthInterceptor>();
    auto bearer = std::make_shared<brannoc::BearerAuthInterceptor>();
    auto apiKey = std::make_shared<brannoc::ApiKeyAuthInterceptor>();
    client->addInterceptor(oauth);
    client->addInterceptor(basic);
    client->addInterceptor(bearer);
    client->addInterceptor(apiKey);
    // Only "second" has an OAuth token, so the requirement named "first" has nothing to add.
    oauth->tokens().insert(QStringLiteral("second"), QStringLiteral("T2"));
    bearer->tokens().insert(QStringLiteral("b"), QStringLiteral("B"));
    basic->credentials().insert(QStringLiteral("u"), {QStringLiteral("me"), QStringLiteral("pw")});
    apiKey->apiKeys().insert(QStringLiteral("k"), QStringLiteral("K 1"));

    struct Case
    {
        QList<AuthInfo> secure;
        std::string authorization;  // "" = none
        // The request target the server should record; every case still requests /x, and only the
        // query-key case changes the target.
        std::string target = "/x";
        std::string keyHeader;
    };
    // The Basic case expects the stored credentials of "u" encoded into the header, the query
    // apiKey case expects the key appended to /x with its space percent-encoded, and the header
    // apiKey case expects X-Key to carry the raw key.
    const std::vector<Case> cases = {
        {{}, "", "/x", ""},
        // The first OAuth requirement without a token is skipped.
        {{{{"type", "oauth2"}, {"name", "first"}}, {{"type", "oauth"}, {"name", "second"}}},
         "Bearer T2",
         "/x",
         ""},
        {{{{"type", "http"}, {"scheme", "bearer"}, {"name", "b"}}}, "Bearer B", "/x", ""},
        {{{{"type", "basic"}, {"name", "u"}}}, "Basic bWU6cHc=", "/x", ""},
        {{{{"type", "apiKey"}, {"name", "k"}, {"keyName", "api_key"}, {"where", "query"}}},
         "",
         "/x?api_key=K%201",
         ""},
        {{{{"type", "apiKey"}, {"name", "k"}, {"keyName", "X-Key"}, {"where", "header"}}},
         "",
         "/x",
         "K 1"},
    };
    for (const Case& c : cases) {
        // Cleared on each round so that lastRequest belongs to this case only.
        server.clearRequests();
        Options o;
        // An empty requirement list inserts no secure entry, so the first case sends no
        // Authorization header.
        if (!c.secure.isEmpty()) {
            o.extra.insert(brannoc::kSecureExtraKey, brannoc::secureExtraValue(c.secure));
        }
        ASSERT_TRUE(runTask(client->request(QStringLiteral("/x"), o)).value);
        const auto req = server.lastRequest();
        ASSERT_TRUE(req);
        // Streams the expected target so that a failing case can be told apart in the output.
        EXPECT_EQ(req->header("Authorization"), c.authorization) << c.target;
        EXPECT_EQ(req->target, c.target);
        EXPECT_EQ(req->header("X-Key"), c.keyHeader);
    }
    // No "secure" key at all: nothing added.
    server.clearRequests();
    ASSERT_TRUE(runTask(client->request(QStringLiteral("/x"))).value);
    EXPECT_FALSE(server.lastRequest()->hasHeader("Authorization"));
}

class RedirectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.on("GET", "/same", [this](const httplib::Request&, httplib::Response& res) {
            // An absolute URL on the same origin as the base URL, so this hop counts as
            // same-origin.
            res.set_redirect(base() + "/target", 302);
        });
        server.on("GET", "/other", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://localhost:" + std::to_string(server.port()) + "/target", 307);
        });
        server.on("POST", "/see-other", [](const httplib::Request&, httplib::Response& res) {
            // A relative Location with 303, which the client resolves against the current URL and
            // follows as a GET.
            res.set_redirect("/target", 303);
        });
        server.on("GET", "/loop", [](const httplib::Request&, httplib::Response& res) {
            // Redirects to itself forever so that the client hits its hop limit.
            res.set_redirect("/loop", 302);
        });
        server.on("GET", "/to-file", [](const httplib::Request&, httplib::Response& res) {
            // Points to a non-HTTP scheme, which the client must refuse to follow.
            res.set_redirect("file:///etc/hostname", 302);
        });
        server.on("GET", "/target", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"at":"target"})", "application/json");
        });
        server.start();
        brannoc::BaseOptions baseOptions;
        baseOptions.baseUrl = server.baseUrl();
        // Every request from this client starts with this header, so the tests can see on which
        // hops it is dropped.
        baseOptions.headers.set("Authorization", "Bearer secret");
        client = std::make_unique<HttpClient>(baseOptions);
    }
    std::string base() const { return server.baseUrl().toStdString(); }

    TestServer server;
    std::unique_ptr<HttpClient> client;
};

TEST_F(RedirectTest, SameOriginKeepsAuthorization)
{
    const auto out = runTask(client->request(QStringLiteral("/same")));
    ASSERT_TRUE(out.value);
    EXPECT_TRUE(out.value->isRedirect);
    // Each followed hop is recorded with its status, and realUri holds the final URL after the
    // redirects.
    ASSERT_EQ(out.value->redirects.size(), 1u);
    EXPECT_EQ(out.value->redirects[0].statusCode, 302);
    EXPECT_EQ(out.value->realUri.path(), QStringLiteral("/target"));
    EXPECT_EQ(server.lastRequest()->header("Authorization"), "Bearer secret");
}

TEST_F(RedirectTest, AnotherHostNeverSeesAuthorization)
{
    const auto out = runTask(client->request(QStringLiteral("/other")));
    ASSERT_TRUE(out.value) << "redirect not followed";
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The first hop still carries the header; only the hop to the other host loses it.
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret");
    EXPECT_EQ(requests[1].path, "/target");
    // A Host header that begins with localhost shows the second request used the redirect target's
    // host name.
    EXPECT_TRUE(requests[1].header("Host").rfind("localhost", 0) == 0);
    EXPECT_FALSE(requests[1].hasHeader("Authorization"));
}

TEST_F(RedirectTest, SeeOtherTurnsAPostIntoAGetWithoutBody)
{
    Options o;
    o.method = "POST";
    const auto out = runTask(
        client->request(QStringLiteral("/see-other"), o, {}, brannoc::RequestBody::json("{}")));
    ASSERT_TRUE(out.value);
    const auto last = server.lastRequest();
    EXPECT_EQ(last->method, "GET");
    // The POST's JSON body is dropped along with the change of method.
    EXPECT_TRUE(last->body.empty());
    EXPECT_EQ(out.value->redirects.at(0).method, QByteArray("GET"));
}

TEST_F(RedirectTest, AddressRuleHoldsForEveryHop)
{
    brannoc::BaseOptions options;
    options.baseUrl = server.baseUrl();
    // Only the base URL's own host passes, so /same succeeds and the localhost hop of /other is
    // refused.
    options.allowUrl = [](const QUrl& url) { return url.host() == QStringLiteral("127.0.0.1"); };
    HttpClient strict(options);
    ASSERT_TRUE(runTask(strict.request(QStringLiteral("/same"))).value);

    server.clearRequests();
    const HttpError e = errorOf<HttpError>(runTask(strict.request(QStringLiteral("/other"))));
    // Exactly one request reached the server, so the rule is checked on each redirect target
    // before it is sent, not only on the first URL.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(e.message(), QStringLiteral("Refusing the redirect to http://localhost:%1/target")
                               .arg(server.port()));

    HttpClient none(options);
    // options() returns something assignable, and the test expects this change after construction
    // to apply to the next request.
    none.options().allowUrl = [](const QUrl&) { return false; };
    server.clearRequests();
    const HttpError first = errorOf<HttpError>(runTask(none.request(QStringLiteral("/target"))));
    // Even the first address is checked, so nothing is sent.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(first.message().startsWith(QStringLiteral("Refusing the address http://127.0.0.1:")))
        << first.what();
}

TEST_F(RedirectTest, EndlessRedirectsAndOtherSchemesFail)
{
    const auto loop = runTask(client->request(QStringLiteral("/loop")));
    ASSERT_TRUE(loop.error);
    // Six requests reach the server, the first plus five followed hops, and then the client fails.
    EXPECT_EQ(server.requests().size(), 6u);

    server.clearRequests();
    const auto file = runTask(client->request(QStringLiteral("/to-file")));
    ASSERT_TRUE(file.error);
    // Only /to-file was requested; the file: target was never fetched.
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
