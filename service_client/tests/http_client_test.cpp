#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>

#include "service_client/http/cancel_token.h"
#include "service_client/http/http_client.h"
#include "service_client/tests/test_server.h"
#include "testing/errors.h"

using namespace std::chrono_literals;
using brannoc::HttpClient;
using brannoc::HttpError;
using brannoc::HttpErrorKind;
using brannoc::HttpResponse;
using brannoc::Options;
using brannoc::RequestBody;
using brannoc::testing::TestServer;
using sorvan::testkit::errorOf;
using sorvan::testkit::messageOf;
using sorvan::testkit::runTask;

namespace {

Options method(const char* m)
{
    Options o;
    o.method = m;
    return o;
}

// What "/long" sends.
constexpr size_t kLongBytes = 40u << 20;

class HttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.on("POST", "/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 201;
            res.set_header("X-Seen-Method", req.method);
            res.set_content(R"({"ok":true,"n":3})", "application/json");
        });
        server.on("GET", "/body", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("[]", "application/json");
        });
        server.on("GET", "/empty", [](const httplib::Request&, httplib::Response& res) {
            res.status = 200;
            res.set_header("Content-Type", "application/json");
        });
        server.on("GET", "/broken", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{not json", "application/json");
        });
        for (const auto& [name, body] : std::vector<std::pair<std::string, std::string>>{
                 {"nul", std::string("{\"a\": 1}\0garbage", 17)},
                 {"nulAtEnd", std::string("{\"a\": 1}\0", 9)},
                 {"garbage", "{\"a\": 1} garbage"},
                 {"whitespace", "{\"a\": 1} \r\n"}}) {
            server.on("GET", "/trailing/" + name,
                      [body](const httplib::Request&, httplib::Response& res) {
                          res.set_content(body, "application/json");
                      });
        }
        for (const auto& [name, status, body] : std::vector<std::tuple<std::string, int, std::string>>{
                 {"list", 200, R"([{"a":[1,2]},"x",3,null,[4]])"},
                 {"object", 200, R"({"a":[1]})"},
                 {"cut", 200, R"([{"a":1},{"b")"},
                 {"refused", 422, R"([{"msg":"bad"}])"}}) {
            server.on("GET", "/array/" + name,
                      [status, body](const httplib::Request&, httplib::Response& res) {
                          res.status = status;
                          res.set_content(body, "application/json");
                      });
        }
        server.on("GET", "/deep", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(200000, '['), "application/json");
        });
        server.on("GET", "/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("plain words", "text/plain");
        });
        server.on("GET", "/refused", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content(R"({"detail":"Scope not found"})", "application/json");
        });
        server.on("GET", "/unauthorized", [](const httplib::Request&, httplib::Response& res) {
            res.status = 401;
            res.set_content(R"({"detail":"Not authenticated"})", "application/json");
        });
        server.on("GET", "/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(800ms);
            res.set_content("{}", "application/json");
        });
        server.on("GET", "/file", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(300000, 'x'), "application/octet-stream");
        });
        server.on("GET", "/cut", [](const httplib::Request&, httplib::Response& res) {
            // Announces 2000 bytes, sends half, then drops the connection.
            res.set_content_provider(
                2000, "application/octet-stream",
                [](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset >= 1000) return false;
                    const std::string half(1000, 'y');
                    sink.write(half.data(), half.size());
                    return true;
                });
        });
        auto endless = [](const httplib::Request&, httplib::Response& res) {
            // Chunked, without a length, and never closed: ends when the client goes.
            res.set_chunked_content_provider(
                "application/json", [](size_t offset, httplib::DataSink& sink) {
                    static const std::string items = [] {
                        std::string t;
                        while (t.size() < 32 * 1024) t += "{\"a\":1},";
                        return t;
                    }();
                    if (offset == 0 && !sink.write("[", 1)) return false;
                    return sink.write(items.data(), items.size());
                });
        };
        server.on("GET", "/endless", endless);
        server.on("POST", "/endless", endless);
        auto longAnswer = [this](const httplib::Request&, httplib::Response& res) {
            longStarted = true;
            res.set_content_provider(kLongBytes, "application/octet-stream",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         const std::string part(std::min<size_t>(length, 64 * 1024),
                                                                char('a' + (offset >> 20) % 26));
                                         if (!sink.write(part.data(), part.size()))
                                             return false;
                                         longSentBytes += part.size();
                                         return true;
                                     });
        };
        server.on("GET", "/long", longAnswer);
        server.on("POST", "/long", longAnswer);
        server.on("GET", "/trickle", [](const httplib::Request&, httplib::Response& res) {
            // Announces its true length and sends a byte every 20 ms: 100 s in all, never a gap
            // near a receive time-out.
            static const std::string body = "[" + std::string(4998, ' ') + "]";
            res.set_content_provider(body.size(), "application/json",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(20ms);
                                         return sink.write(body.data() + offset, 1);
                                     });
        });
        server.on("GET", "/steady", [](const httplib::Request&, httplib::Response& res) {
            // 40000 bytes, 1000 every 50 ms.
            res.set_content_provider(40000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(50ms);
                                         const std::string piece(
                                             std::min<size_t>(1000, 40000 - offset), 's');
                                         return sink.write(piece.data(), piece.size());
                                     });
        });
        server.on("GET", R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // Each hop waits 150 ms, then sends a redirect with a body of 2 kB to the next.
            const int left = std::stoi(req.matches[1]);
            std::this_thread::sleep_for(150ms);
            if (left == 0) {
                res.set_content(R"({"hops":0})", "application/json");
                return;
            }
            res.status = 302;
            res.set_header("Location", "/hop/" + std::to_string(left - 1));
            res.set_content(std::string(2000, 'r'), "text/plain");
        });
        server.on("GET", "/error/endless", [this](const httplib::Request&, httplib::Response& res) {
            // A proxy's error page that never ends, of letters that do not compress away, so
            // that neither the loopback's buffers nor compression can hold all of it: it ends
            // only when the client stops reading (a write refused) or at 256 MiB, once the
            // client has read that much.
            errorPage = PageEnd::Sending;
            res.status = 502;
            res.set_chunked_content_provider(
                "text/html",
                [](size_t offset, httplib::DataSink& sink) {
                    static const std::string letters = [] {
                        std::string t;
                        std::uint32_t x = 2463534242u;
                        while (t.size() < 64 * 1024) {
                            x ^= x << 13;
                            x ^= x >> 17;
                            x ^= x << 5;
                            t += char('a' + x % 26);
                        }
                        return t;
                    }();
                    static const std::string head = "<html><body><p>upstream timed out</p>\n<p>";
                    if (offset >= (256u << 20)) {
                        sink.done();
                        return true;
                    }
                    const std::string& part = offset == 0 ? head : letters;
                    return sink.write(part.data(), part.size());
                },
                [this](bool whole) { errorPage = whole ? PageEnd::SentWhole : PageEnd::Refused; });
        });
        server.on("GET", R"(/error/json/(\d+))",
                  [](const httplib::Request& req, httplib::Response& res) {
                      // A JSON error body of exactly the size asked for.
                      const size_t size = std::stoul(req.matches[1]);
                      const std::string head = R"({"detail":")";
                      res.status = 503;
                      res.set_content(head + std::string(size - head.size() - 2, 'd') + "\"}",
                                      "application/json");
                  });
        server.on("GET", "/error/announced", [](const httplib::Request&, httplib::Response& res) {
            // An error page announcing 10 MiB.
            res.status = 503;
            res.set_content_provider(10u << 20, "application/octet-stream",
                                     [](size_t, size_t length, httplib::DataSink& sink) {
                                         const std::string part(std::min<size_t>(length, 64 * 1024),
                                                                'e');
                                         return sink.write(part.data(), part.size());
                                     });
        });
        server.on("GET", "/headers", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        server.start();
        brannoc::BaseOptions base;
        base.baseUrl = server.baseUrl();
        // Bounds that hold on a loaded machine; the tests of the time-outs set their own.
        base.connectTimeout = 30000ms;
        base.receiveTimeout = 30000ms;
        client = std::make_unique<HttpClient>(base);
    }

    // Keeps the thread from its event loop, as a busy window does, until the loopback server
    // sending "/long" can send no more: what it has sent by then.
    size_t blockUntilTheServerIsHeldBack()
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!longStarted && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        EXPECT_TRUE(longStarted);
        // Held back once nothing more goes out for a while (well within the server's own write
        // time-out of 5 s).
        size_t sent = longSentBytes;
        auto still = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - still < 300ms && sent < kLongBytes &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            if (longSentBytes != sent) {
                sent = longSentBytes;
                still = std::chrono::steady_clock::now();
            }
        }
        return sent;
    }

    // The reading of "/error/endless" ended at the bound: the server's page ended on a write the
    // client refused, never sent to its end.
    void expectTheErrorPageWasRefused()
    {
        const auto bound = std::chrono::steady_clock::now() + 30s;
        while (errorPage == PageEnd::Sending && std::chrono::steady_clock::now() < bound) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_NE(errorPage, PageEnd::Sending)
            << "the server's error page neither ended nor had a write refused within 30 s";
        EXPECT_EQ(errorPage, PageEnd::Refused)
            << "the server sent all 256 MiB of its error page: the client read on past the bound";
    }

    // How the error page without end ended, as the server saw it.
    enum class PageEnd { Sending, SentWhole, Refused };
    std::atomic<PageEnd> errorPage{PageEnd::Sending};
    std::atomic<bool> longStarted{false};
    std::atomic<size_t> longSentBytes{0};
    TestServer server;
    std::unique_ptr<HttpClient> client;
};

// The bytes "/long" sends: 1 MiB of 'a', 1 MiB of 'b', ...
QByteArray longBody()
{
    QByteArray body;
    for (size_t at = 0; at < kLongBytes; at += 1 << 20) {
        body += QByteArray(1 << 20, char('a' + (at >> 20) % 26));
    }
    return body;
}

TEST_F(HttpClientTest, SendsJsonBodyAndOrderedQueryAndDecodesTheAnswer)
{
    Options o = method("POST");
    o.extra.insert(QStringLiteral("secure"), QStringLiteral("kept here"));
    const auto out =
        runTask(client->request(QStringLiteral("/echo"), o,
                                {{QStringLiteral("offset"), 0},
                                 {QStringLiteral("limit"), 20},
                                 {QStringLiteral("name"), QStringLiteral("a+b&c=d e%/?")}},
                                RequestBody::json(R"({"x":1})")));
    ASSERT_TRUE(out.value) << (out.error ? "failed" : "");
    const HttpResponse& r = *out.value;
    EXPECT_EQ(r.statusCode, 201);
    EXPECT_EQ(r.statusMessage, QStringLiteral("Created"));
    EXPECT_EQ(r.headers.value("x-seen-method").value_or(""), QByteArray("POST"));
    ASSERT_TRUE(r.hasData());
    EXPECT_EQ(r.data->dump(), R"({"ok":true,"n":3})");
    EXPECT_EQ(r.extra.value(QStringLiteral("secure")).toString(), QStringLiteral("kept here"));
    EXPECT_FALSE(r.isRedirect);
    EXPECT_EQ(r.requestOptions.path, QStringLiteral("/echo"));

    const auto req = server.lastRequest();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->target, "/echo?offset=0&limit=20&name=a%2Bb%26c%3Dd%20e%25%2F%3F");
    EXPECT_EQ(req->body, R"({"x":1})");
    EXPECT_EQ(req->header("Content-Type"), "application/json");
    // The extra map never travels.
    EXPECT_EQ(req->target.find("kept"), std::string::npos);
    for (const auto& [name, value] : req->headers) {
        EXPECT_EQ(value.find("kept here"), std::string::npos) << name;
    }
}

TEST_F(HttpClientTest, AbsoluteAddressKeepsItsEncodedQuery)
{
    // A presigned link: its signature must arrive exactly as issued.
    HttpClient bare;
    const std::string query =
        "X-Amz-Credential=AK%2F20240305%2Fus%2Fs3%2Faws4_request&X-Amz-Signature=ab%2Bc%3D%20d&e=f+"
        "g";
    const auto out = runTask(bare.request(server.baseUrl() + QStringLiteral("/headers?") +
                                          QString::fromStdString(query)));
    ASSERT_TRUE(out.value);
    EXPECT_EQ(server.lastRequest()->target, "/headers?" + query);
}

TEST_F(HttpClientTest, GetCarriesAJsonBody)
{
    brannoc::testing::RawHttpServer raw([](const brannoc::testing::RecordedRequest&) {
        return brannoc::testing::RawHttpServer::Answer{200, "application/json", "[]"};
    });
    HttpClient bare;
    const auto out = runTask(bare.request(raw.baseUrl() + QStringLiteral("/api/v2/file/"), {}, {},
                                          RequestBody::json(R"({"uuid":"u1"})")));
    ASSERT_TRUE(out.value);
    EXPECT_TRUE(out.value->data->is_array());
    const auto req = raw.lastRequest();
    EXPECT_EQ(req->target, "/api/v2/file/");
    EXPECT_EQ(req->method, "GET");
    EXPECT_EQ(req->body, R"({"uuid":"u1"})");
    EXPECT_EQ(req->header("Content-Type"), "application/json");
}

TEST_F(HttpClientTest, FormBodyEncodesEveryReservedCharacter)
{
    server.clearRequests();
    const QString password = QStringLiteral("p+a&s=s %w/ö~");
    const auto out = runTask(client->request(
        QStringLiteral("/echo"), method("POST"), {},
        RequestBody::form({{QStringLiteral("grant_type"), QStringLiteral("password")},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("client_id"), QString()}})));
    ASSERT_TRUE(out.value);
    const auto req = server.lastRequest();
    EXPECT_EQ(req->body, "grant_type=password&password=p%2Ba%26s%3Ds+%25w%2F%C3%B6~&client_id=");
    EXPECT_EQ(req->header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(req->target, "/echo");
}

TEST_F(HttpClientTest, EmptyBodyGivesNoDataWhileEmptyArrayAndTextDo)
{
    const auto empty = runTask(client->request(QStringLiteral("/empty")));
    ASSERT_TRUE(empty.value);
    EXPECT_FALSE(empty.value->hasData());
    EXPECT_EQ(empty.value->statusCode, 200);

    const auto array = runTask(client->request(QStringLiteral("/body")));
    ASSERT_TRUE(array.value);
    ASSERT_TRUE(array.value->hasData());
    EXPECT_TRUE(array.value->data->is_array());
    EXPECT_TRUE(array.value->data->empty());

    const auto text = runTask(client->request(QStringLiteral("/text")));
    ASSERT_TRUE(text.value);
    ASSERT_TRUE(text.value->hasData());
    EXPECT_EQ(text.value->data->get<std::string>(), "plain words");
}

TEST_F(HttpClientTest, UndecodableJsonFailsWithTheResponseAttached)
{
    const HttpError e = errorOf<HttpError>(runTask(client->request(QStringLiteral("/broken"))));
    EXPECT_EQ(e.kind(), HttpErrorKind::Unknown);
    ASSERT_TRUE(e.response());
    EXPECT_EQ(e.response()->statusCode, 200);
    EXPECT_EQ(e.response()->body, QByteArray("{not json"));
}

// Only whitespace may follow the value: a NUL byte and more is as undecodable as other bytes.
TEST_F(HttpClientTest, AnythingAfterTheValueIsUndecodable)
{
    for (const char* body : {"nul", "nulAtEnd", "garbage"}) {
        SCOPED_TRACE(body);
        const HttpError e = errorOf<HttpError>(
            runTask(client->request(QStringLiteral("/trailing/") + QLatin1String(body))));
        EXPECT_EQ(e.kind(), HttpErrorKind::Unknown);
        EXPECT_NE(std::string(e.what()).find("not valid JSON"), std::string::npos) << e.what();
        ASSERT_TRUE(e.response());
        EXPECT_EQ(e.response()->statusCode, 200);
    }
    const auto ok = runTask(client->request(QStringLiteral("/trailing/whitespace")));
    ASSERT_TRUE(ok.value);
    EXPECT_EQ(ok.value->data->dump(), R"({"a":1})");
}

// A list read element by element: the elements go to the reader in order and are not kept; what
// is not a list, a reader that fails and a refused answer keep the whole document.
TEST_F(HttpClientTest, ArrayElementsGoToTheReaderAsTheyAreParsed)
{
    std::vector<std::string> read;
    int failAt = -1;
    Options o;
    o.arrayElementReader = [&](nlohmann::ordered_json&& element) {
        if (int(read.size()) == failAt) {
            throw std::runtime_error("reader failed");
        }
        read.push_back(element.dump());
    };
    auto get = [&](const char* name) {
        read.clear();
        return runTask(client->request(QStringLiteral("/array/") + QLatin1String(name), o));
    };

    auto out = get("list");
    ASSERT_TRUE(out.value);
    EXPECT_EQ(read, (std::vector<std::string>{R"({"a":[1,2]})", R"("x")", "3", "null", "[4]"}));
    EXPECT_EQ(out.value->data->dump(), "[]");

    out = get("object");
    ASSERT_TRUE(out.value);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(out.value->data->dump(), R"({"a":[1]})");

    failAt = 1;
    out = get("list");
    ASSERT_TRUE(out.value);
    EXPECT_EQ(out.value->data->dump(), R"([{"a":[1,2]},"x",3,null,[4]])");
    failAt = -1;

    const HttpError cut = errorOf<HttpError>(get("cut"));
    EXPECT_NE(std::string(cut.what()).find("not valid JSON"), std::string::npos) << cut.what();

    const HttpError refused = errorOf<HttpError>(get("refused"));
    EXPECT_EQ(refused.kind(), HttpErrorKind::BadResponse);
    EXPECT_TRUE(read.empty());
    ASSERT_TRUE(refused.response());
    EXPECT_EQ(refused.response()->data->dump(), R"([{"msg":"bad"}])");
}

TEST_F(HttpClientTest, DeeplyNestedBodyIsUndecodableNotACrash)
{
    const HttpError e = errorOf<HttpError>(runTask(client->request(QStringLiteral("/deep"))));
    EXPECT_EQ(e.kind(), HttpErrorKind::Unknown);
    ASSERT_TRUE(e.response());
    EXPECT_EQ(e.response()->body.size(), 200000);
}

TEST_F(HttpClientTest, RefusedStatusCarriesTheDecodedErrorBody)
{
    const HttpError e = errorOf<HttpError>(runTask(client->request(QStringLiteral("/refused"))));
    EXPECT_EQ(e.kind(), HttpErrorKind::BadResponse);
    ASSERT_TRUE(e.response());
    EXPECT_EQ(e.response()->statusCode, 404);
    EXPECT_EQ(e.response()->dataMember("detail").value_or(QString()),
              QStringLiteral("Scope not found"));
    EXPECT_EQ(e.requestOptions().path, QStringLiteral("/refused"));
    EXPECT_NE(std::string(e.what()).find("404"), std::string::npos);
    EXPECT_FALSE(e.stackTrace().empty());
}

// An answer with an error status keeps at most 1 MiB of its body, where the service's "detail"
// is read, and names its status; the size limit of accepted answers is not what bounds it. An
// error page without end is read no further than that, compressed or not.
TEST_F(HttpClientTest, AnErrorStatusKeepsABoundedPartOfItsBody)
{
    constexpr qint64 MiB = brannoc::testing::kErrorBodyBound;
    for (const char* coding : {"gzip", "identity"}) {
        SCOPED_TRACE(coding);
        Options o;
        o.maxBodyBytes = 48 * MiB;  // a limit the page would reach
        o.headers.set("Accept-Encoding", coding);
        const HttpError e =
            errorOf<HttpError>(runTask(client->request(QStringLiteral("/error/endless"), o)));
        EXPECT_EQ(e.kind(), HttpErrorKind::BadResponse) << e.what();
        ASSERT_TRUE(e.response());
        EXPECT_EQ(e.response()->statusCode, 502);
        EXPECT_EQ(e.response()->statusMessage, QStringLiteral("Bad Gateway"));
        // The server compresses as asked: the inflater's bound is tried as well as the reader's.
        EXPECT_EQ(e.response()->headers.value("Content-Encoding").value_or("identity"),
                  QByteArray(coding));
        EXPECT_EQ(e.response()->body.size(), MiB);
        EXPECT_TRUE(e.response()->body.startsWith("<html><body><p>upstream timed out</p>"));
        expectTheErrorPageWasRefused();
    }

    struct Case
    {
        const char* path;
        qint64 kept;
        bool detailWhole;
    };
    for (const Case& c :
         {Case{"/error/json/1048576", MiB, true}, Case{"/error/json/1048577", MiB, false},
          Case{"/error/announced", MiB, false}}) {
        SCOPED_TRACE(c.path);
        Options o;
        o.maxBodyBytes = 2 * MiB;  // below the announced length: not what refuses it
        const HttpError e =
            errorOf<HttpError>(runTask(client->request(QString::fromLatin1(c.path), o)));
        EXPECT_EQ(e.kind(), HttpErrorKind::BadResponse) << e.what();
        ASSERT_TRUE(e.response());
        EXPECT_EQ(e.response()->statusCode, 503);
        EXPECT_EQ(e.response()->body.size(), c.kept);
        EXPECT_EQ(e.response()->dataMember("detail").has_value(), c.detailWhole);
    }

    // A rule that accepts an error status is given no body cut short as if it were whole.
    client->setValidateStatus([](int status) { return status == 503; });
    const HttpError accepted =
        errorOf<HttpError>(runTask(client->request(QStringLiteral("/error/announced"))));
    EXPECT_EQ(accepted.kind(), HttpErrorKind::TooLarge);
    EXPECT_EQ(accepted.message(),
              QStringLiteral("The answer with status 503 was too large (more than 1 MiB)."));
    const auto whole = runTask(client->request(QStringLiteral("/error/json/1000")));
    ASSERT_TRUE(whole.value);
    EXPECT_EQ(whole.value->body.size(), 1000);
}

TEST_F(HttpClientTest, StatusRuleRunsOnceAndMayAcceptAnErrorStatus)
{
    int calls = 0;
    client->setValidateStatus([&](int status) {
        ++calls;
        return status == 401 || (status >= 200 && status < 300);
    });
    const auto out = runTask(client->request(QStringLiteral("/unauthorized")));
    ASSERT_TRUE(out.value);
    EXPECT_EQ(out.value->statusCode, 401);
    EXPECT_EQ(out.value->dataMember("detail").value_or(QString()),
              QStringLiteral("Not authenticated"));
    EXPECT_EQ(calls, 1);
}

TEST_F(HttpClientTest, ConnectionRefusedHasNoResponse)
{
    HttpClient bare;
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(brannoc::testing::unusedPort());
    const HttpError e = errorOf<HttpError>(runTask(bare.request(url)));
    EXPECT_EQ(e.kind(), HttpErrorKind::ConnectionError);
    EXPECT_FALSE(e.response());
}

TEST_F(HttpClientTest, ReceiveTimeout)
{
    Options o;
    o.receiveTimeout = 150ms;
    const auto started = std::chrono::steady_clock::now();
    const HttpError e = errorOf<HttpError>(runTask(client->request(QStringLiteral("/slow"), o)));
    EXPECT_EQ(e.kind(), HttpErrorKind::ReceiveTimeout);
    EXPECT_FALSE(e.response());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 700ms);
}

// The receive time-out counts the gaps between bytes; an answer that trickles in without such a
// gap fails once a window of its speed floor brought less than the floor, and says how much came.
// An answer that comes steadily above the floor is taken whole however long it takes.
TEST_F(HttpClientTest, SpeedFloorEndsATrickleButNotASteadyAnswer)
{
    Options o;
    o.speedFloor = brannoc::SpeedFloor{1000, 400ms};
    const auto started = std::chrono::steady_clock::now();
    const HttpError e = errorOf<HttpError>(runTask(client->request(QStringLiteral("/trickle"), o)));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(e.kind(), HttpErrorKind::TooSlow) << e.what();
    // A byte each 20 ms: about 20 in the window, never 1000.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral(R"(^The answer came too slowly \(\d{1,3} bytes in 400 ms\)\.$)"))
                    .match(e.message())
                    .hasMatch())
        << e.message().toStdString();
    EXPECT_FALSE(e.response());
    EXPECT_TRUE(e.connectionMade());
    EXPECT_GE(took, 380ms);  // a precise timer may still fire a little early
    // Far below the 100 s the answer takes: the floor ended it.
    EXPECT_LT(took, 20s);

    // 40 kB at about 20 kB/s: 2 s, five windows of the floor, each well above it.
    const auto steady = runTask(client->request(QStringLiteral("/steady"), o));
    ASSERT_TRUE(steady.value) << messageOf([&] { std::rethrow_exception(steady.error); });
    EXPECT_EQ(steady.value->body.size(), 40000);
}

// The floor is one bound for the whole request: its window begins at the first headers and runs
// on through every redirect, whose own bodies do not count. A service that sends a redirect of
// 2 kB every 150 ms, each well within the window, is cut by it.
TEST_F(HttpClientTest, SpeedFloorHoldsAcrossRedirects)
{
    Options o;
    o.speedFloor = brannoc::SpeedFloor{1000, 600ms};
    o.maxRedirects = 12;
    const HttpError e = errorOf<HttpError>(runTask(client->request(QStringLiteral("/hop/12"), o)));
    EXPECT_EQ(e.kind(), HttpErrorKind::TooSlow) << e.what();
    EXPECT_EQ(e.message(), QStringLiteral("The answer came too slowly (0 bytes in 600 ms)."));
    // The chain itself ends well: without a floor it is followed to its answer.
    o.speedFloor.reset();
    const auto whole = runTask(client->request(QStringLiteral("/hop/3"), o));
    ASSERT_TRUE(whole.value) << messageOf([&] { std::rethrow_exception(whole.error); });
    EXPECT_EQ(whole.value->redirects.size(), 3u);
    EXPECT_EQ(whole.value->body, QByteArray("{\"hops\":0}"));
}

// What a failure says of how far the request got: no connection, no answer, an answer cut.
TEST_F(HttpClientTest, FailuresSayHowFarTheRequestGot)
{
    HttpClient bare;
    const HttpError refused = errorOf<HttpError>(runTask(
        bare.request(QStringLiteral("http://127.0.0.1:%1/x").arg(brannoc::testing::unusedPort()))));
    EXPECT_EQ(refused.kind(), HttpErrorKind::ConnectionError);
    EXPECT_FALSE(refused.connectionMade());

    Options o;
    o.receiveTimeout = 150ms;
    const HttpError silent =
        errorOf<HttpError>(runTask(client->request(QStringLiteral("/slow"), o)));
    EXPECT_EQ(silent.kind(), HttpErrorKind::ReceiveTimeout);
    EXPECT_EQ(silent.message(), QStringLiteral("No answer came within 150 ms."));
    EXPECT_TRUE(silent.connectionMade());

    const HttpError cut = errorOf<HttpError>(runTask(client->request(QStringLiteral("/cut"))));
    EXPECT_EQ(cut.kind(), HttpErrorKind::ConnectionError) << cut.what();
    EXPECT_EQ(cut.message(), QStringLiteral("The connection closed after 1.0 kB of the answer."));
    EXPECT_TRUE(cut.connectionMade());
    EXPECT_FALSE(cut.response());
}

// Each redirect hop has a gap of its own, from its own sending. The second hop here goes to a
// listener whose queue is full, so its connection is taken only at the client's second try, a
// second after the first hop's answer: longer than the gap counted from there, while the
// answer itself comes at once once the request went out.
TEST_F(HttpClientTest, ARedirectHopsGapStartsWhenItIsSent)
{
    using Clock = std::chrono::steady_clock;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    // One connection fills a queue of length 0: the kernel drops the client's first try.
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    sockaddr_in fillerAddr{};
    len = sizeof fillerAddr;
    ::getsockname(filler, reinterpret_cast<sockaddr*>(&fillerAddr), &len);

    std::atomic<bool> redirected{false};
    std::atomic<Clock::rep> redirectedAt{0};
    std::atomic<Clock::rep> acceptedAt{0};
    std::atomic<bool> stop{false};
    TestServer first;
    first.on("GET", "/away", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location",
                       "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/there");
        res.set_content("moved", "text/plain");
        redirectedAt = Clock::now().time_since_epoch().count();
        redirected = true;
    });
    first.start();

    std::thread second([&] {
        while (!redirected && !stop) {
            std::this_thread::sleep_for(5ms);
        }
        // Room in the queue again, well before the client's second try.
        std::this_thread::sleep_for(100ms);
        const auto bound = Clock::now() + 10s;
        while (!stop && Clock::now() < bound) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            sockaddr_in peer{};
            socklen_t peerLen = sizeof peer;
            const int c = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLen);
            if (c < 0) {
                continue;
            }
            if (peer.sin_port == fillerAddr.sin_port) {
                ::close(c);
                continue;
            }
            acceptedAt = Clock::now().time_since_epoch().count();
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd r{c, POLLIN, 0};
                if (::poll(&r, 1, 10000) <= 0) {
                    break;
                }
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                request.append(buf, size_t(n));
            }
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                "Connection: close\r\n\r\n{}";
            [[maybe_unused]] const ssize_t sent = ::write(c, answer.data(), answer.size());
            ::shutdown(c, SHUT_WR);
            std::this_thread::sleep_for(50ms);
            ::close(c);
            return;
        }
    });

    Options o;
    o.receiveTimeout = 700ms;
    HttpClient bare;
    const auto out = runTask(bare.request(first.baseUrl() + QStringLiteral("/away"), o));
    stop = true;
    second.join();
    ::close(filler);
    ::close(listener);
    ASSERT_TRUE(out.value) << messageOf([&] { std::rethrow_exception(out.error); });
    EXPECT_EQ(out.value->redirects.size(), 1u);
    EXPECT_EQ(out.value->body, QByteArray("{}"));
    // The premise: the second hop's connection was taken later than the gap after the first
    // hop's answer.
    const auto took = Clock::duration(acceptedAt - redirectedAt);
    EXPECT_GE(took, 700ms) << "the second hop's connection was taken "
                           << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                           << " ms after the first hop's answer, within the gap";
}

TEST_F(HttpClientTest, ConnectTimeoutWhenTheServerAcceptsNothing)
{
    // A listener whose accept queue is full: further connection attempts hang.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(c, F_SETFL, O_NONBLOCK);
        ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(c);
    }
    std::this_thread::sleep_for(50ms);

    brannoc::BaseOptions base;
    base.connectTimeout = 200ms;
    HttpClient bare(base);
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(ntohs(addr.sin_port));
    const HttpError e = errorOf<HttpError>(runTask(bare.request(url)));
    EXPECT_EQ(e.kind(), HttpErrorKind::ConnectionTimeout) << e.what();
    for (int c : fillers) {
        ::close(c);
    }
    ::close(listener);
}

TEST_F(HttpClientTest, UnsupportedSchemesAreNotFetched)
{
    HttpClient bare;
    const HttpError e = errorOf<HttpError>(runTask(bare.request(QStringLiteral("file:///etc/hostname"))));
    EXPECT_EQ(e.kind(), HttpErrorKind::Unknown);
    EXPECT_FALSE(e.response());
}

TEST_F(HttpClientTest, CancelledRequestFailsWithKindCancel)
{
    auto token = std::make_shared<brannoc::CancelToken>();
    Options o;
    o.cancelToken = token;
    QTimer::singleShot(50, token.get(), [token] { token->cancel(QStringLiteral("user left")); });
    const HttpError e = errorOf<HttpError>(runTask(client->request(QStringLiteral("/slow"), o)));
    EXPECT_EQ(e.kind(), HttpErrorKind::Cancel);
}

TEST_F(HttpClientTest, DownloadWritesTheBodyAndReportsProgress)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    qint64 lastReceived = -1;
    qint64 lastTotal = 0;
    int reports = 0;
    const auto out =
        runTask(client->download(QStringLiteral("/file"), path, [&](qint64 received, qint64 total) {
            ++reports;
            lastReceived = received;
            lastTotal = total;
        }));
    ASSERT_TRUE(out.value);
    EXPECT_EQ(out.value->statusCode, 200);
    EXPECT_FALSE(out.value->hasData());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(300000, 'x'));
    EXPECT_GT(reports, 0);
    EXPECT_EQ(lastReceived, 300000);
    EXPECT_EQ(lastTotal, 300000);
}

TEST_F(HttpClientTest, RefusedDownloadWritesNoFileAndKeepsTheErrorBody)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    const HttpError e = errorOf<HttpError>(runTask(client->download(QStringLiteral("/refused"), path)));
    EXPECT_EQ(e.kind(), HttpErrorKind::BadResponse);
    ASSERT_TRUE(e.response());
    EXPECT_EQ(e.response()->dataMember("detail").value_or(QString()),
              QStringLiteral("Scope not found"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(HttpClientTest, DownloadCutShortByThePeerFailsAndLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    const HttpError e = errorOf<HttpError>(runTask(client->download(QStringLiteral("/cut"), path, {})));
    EXPECT_EQ(e.kind(), HttpErrorKind::ConnectionError);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(HttpClientTest, DownloadCutByTimeoutLeavesNoPartialFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    Options o;
    o.receiveTimeout = 150ms;
    const HttpError e = errorOf<HttpError>(runTask(client->download(QStringLiteral("/slow"), path, {}, o)));
    EXPECT_EQ(e.kind(), HttpErrorKind::ReceiveTimeout);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(HttpClientTest, AnswerWithoutEndFailsAsTooLargeAndKeepsNothing)
{
    EXPECT_EQ(brannoc::BaseOptions().maxBodyBytes, qint64(256) * 1024 * 1024);
    Options o;
    o.maxBodyBytes = 1 << 20;
    const HttpError e = errorOf<HttpError>(client->request(QStringLiteral("/endless"), o));
    EXPECT_EQ(e.kind(), HttpErrorKind::TooLarge);
    o.method = "POST";
    EXPECT_EQ(errorOf<HttpError>(client->request(QStringLiteral("/endless"), o, {},
                                                 RequestBody::json("{}")))
                  .kind(),
              HttpErrorKind::TooLarge);
    EXPECT_EQ(e.message(), QStringLiteral("The answer was too large (more than 1 MiB)."));
    EXPECT_FALSE(e.response());
}

TEST_F(HttpClientTest, BodyLimitCountsEveryByteUpToTheLimit)
{
    // "/file" announces its 300000 bytes; "/endless" announces nothing.
    struct Case
    {
        const char* path;
        qint64 limit;
        bool fails;
    };
    for (const Case& c : {Case{"/file", 300000, false}, Case{"/file", 299999, true},
                          Case{"/file", 0, false}, Case{"/endless", 5000, true}}) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.limit));
        Options o;
        o.maxBodyBytes = c.limit;
        auto out = runTask(client->request(QString::fromLatin1(c.path), o));
        if (c.fails) {
            ASSERT_TRUE(out.error);
            EXPECT_EQ(errorOf<HttpError>(std::move(out)).kind(), HttpErrorKind::TooLarge);
        } else {
            ASSERT_TRUE(out.value);
            EXPECT_EQ(out.value->body.size(), 300000);
        }
    }
}

// While the thread is busy, Qt takes in no more of an answer than its read buffer holds, with or
// without a request body (the dataset search has one); afterwards the answer arrives whole and in
// order, a piece per turn of the event loop, where a cancel still stops it.
TEST_F(HttpClientTest, AnAnswerIsHeldBackWhileTheThreadIsBusyAndTakenInPieces)
{
    for (const char* verb : {"GET", "POST"}) {
        SCOPED_TRACE(verb);
        const RequestBody body =
            std::string(verb) == "POST" ? RequestBody::json("{}") : RequestBody();
        longStarted = false;
        longSentBytes = 0;
        auto task = client->request(QStringLiteral("/long"), method(verb), {}, body);
        // Loopback's socket buffers and Qt's read buffer hold a few MB of it.
        EXPECT_LT(blockUntilTheServerIsHeldBack(), kLongBytes);
        const auto out = runTask(std::move(task));
        ASSERT_TRUE(out.value) << messageOf([&] { std::rethrow_exception(out.error); });
        EXPECT_TRUE(out.value->body == longBody());

        longStarted = false;
        longSentBytes = 0;
        auto token = std::make_shared<brannoc::CancelToken>();
        Options o = method(verb);
        o.cancelToken = token;
        auto cancelled = client->request(QStringLiteral("/long"), o, {}, body);
        // Held back or not, two pieces are not all of it.
        blockUntilTheServerIsHeldBack();
        int turns = 0;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            if (++turns == 2) {
                token->cancel(QStringLiteral("user left"));
            }
        });
        turn.start();
        const HttpError e = errorOf<HttpError>(runTask(std::move(cancelled)));
        EXPECT_EQ(e.kind(), HttpErrorKind::Cancel);
        EXPECT_EQ(e.message(), QStringLiteral("user left"));
    }
}

TEST_F(HttpClientTest, DownloadPastItsLimitStopsAndLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    Options o;
    o.maxBodyBytes = 100000;
    const HttpError e = errorOf<HttpError>(
        runTask(client->download(QStringLiteral("/endless"), path, {}, o)));
    EXPECT_EQ(e.kind(), HttpErrorKind::TooLarge);
    EXPECT_FALSE(QFile::exists(path));
    // A refused download's error page is read only as far as it is kept.
    const HttpError page = errorOf<HttpError>(
        runTask(client->download(QStringLiteral("/error/endless"), path, {}, o)));
    EXPECT_EQ(page.kind(), HttpErrorKind::BadResponse);
    ASSERT_TRUE(page.response());
    EXPECT_EQ(page.response()->body.size(), brannoc::testing::kErrorBodyBound);
    expectTheErrorPageWasRefused();
    EXPECT_FALSE(QFile::exists(path));
    // A refused download's error body is no part of the file's limit.
    o.maxBodyBytes = 10;
    EXPECT_EQ(errorOf<HttpError>(runTask(client->download(QStringLiteral("/refused"), path, {}, o)))
                  .kind(),
              HttpErrorKind::BadResponse);
}

}  // namespace
