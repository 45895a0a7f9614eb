// Answers as servers encode and frame them: compressed ones are inflated by the client, counted
// as inflated against the size limit and closed at once when they pass it; damaged and unknown
// encodings fail saying so; a plain answer without end to a request with a body is held back by
// Qt and stops at the limit like the others.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <nlohmann/json.hpp>

#include "service_client/http/body_inflater.h"
#include "service_client/http/http_client.h"
#include "service_client/tests/test_server.h"
#include "testing/errors.h"

using namespace std::chrono_literals;
using brannoc::BodyInflater;
using brannoc::HttpClient;
using brannoc::HttpError;
using brannoc::HttpErrorKind;
using brannoc::Options;
using brannoc::RequestBody;
using brannoc::testing::RawHttpServer;
using brannoc::testing::RecordedRequest;
using sorvan::testkit::errorOf;
using sorvan::testkit::runTask;

namespace {

constexpr qint64 kLimit = 1 << 20;

// 64 KiB of a JSON list's elements.
const std::string& items()
{
    static const std::string text = [] {
        std::string t;
        while (t.size() < 64 * 1024) {
            t += R"({"a":1},)";
        }
        return t;
    }();
    return text;
}

const std::string kSmallJson = R"({"n":[1,2,3],"text":"inflated here"})";

using Framing = RawHttpServer::Framing;

Framing framingOf(const RecordedRequest& r)
{
    const std::string q = r.query();
    return q == "framing=unsized" ? Framing::UntilClose
         : q == "framing=length"  ? Framing::Length
                                  : Framing::Chunked;
}

RawHttpServer::Answer encoded(std::string coding, std::string body,
                              std::string type = "application/json")
{
    RawHttpServer::Answer a{200, std::move(type), std::move(body)};
    a.headers = {{"Content-Encoding", std::move(coding)}};
    return a;
}

// A gzip body of `pieces` x 64 KiB of elements, ended properly.
std::string gzipFlood(int pieces)
{
    using namespace brannoc::testing;
    std::string body = gzipHeader() + deflatePiece("[");
    std::string whole = "[";
    for (int i = 0; i < pieces; ++i) {
        body += deflatePiece(items());
        whole += items();
    }
    return body + gzipTrailer(whole);
}

RawHttpServer::Answer respond(const RecordedRequest& r)
{
    using namespace brannoc::testing;
    const std::string& path = r.path;
    if (path == "/ok") {
        return {200, "application/json", R"({"ok":true})"};
    }
    if (path == "/small/gzip" || path == "/small/x-gzip") {
        return encoded(path.substr(7), gzip(kSmallJson));
    }
    if (path == "/small/deflate") {
        return encoded("deflate", zlibDeflate(kSmallJson));
    }
    if (path == "/small/bare-deflate") {
        return encoded("deflate", rawDeflate(kSmallJson));
    }
    if (path == "/small/members") {
        const size_t half = kSmallJson.size() / 2;
        return encoded("gzip", gzip(kSmallJson.substr(0, half)) + gzip(kSmallJson.substr(half)));
    }
    if (path == "/small/identity") {
        return encoded("identity", kSmallJson);
    }
    if (path == "/file/gzip") {
        return encoded("gzip", gzip(std::string(300000, 'f')), "application/octet-stream");
    }
    if (path == "/cut") {
        return encoded("gzip", gzipHeader() + deflatePiece(kSmallJson));
    }
    if (path == "/br") {
        return encoded("br", "\x0b\x02\x80{}\x03");
    }
    const Framing framing = framingOf(r);
    if (path == "/flood/gzip" && framing == Framing::Length) {
        return encoded("gzip", gzipFlood(int(8 * kLimit / (64 * 1024))));
    }
    RawHttpServer::Answer a{200, path == "/flood/file" ? "application/octet-stream"
                                                       : "application/json"};
    a.framing = framing;
    if (path == "/flood/gzip" || path == "/flood/file") {
        a.headers = {{"Content-Encoding", "gzip"}};
        a.next = [](size_t i) -> std::optional<std::string> {
            return i == 0 ? gzipHeader() + deflatePiece("[") : deflatePiece(items());
        };
    } else if (path == "/flood/mixed") {
        // A gzip stream with plain pieces among its own.
        a.headers = {{"Content-Encoding", "gzip"}};
        a.next = [](size_t i) -> std::optional<std::string> {
            return i == 0 ? gzipHeader() + deflatePiece("[")
                          : (i % 2 ? items() : deflatePiece(items()));
        };
    } else if (path == "/flood/plain") {
        a.next = [](size_t i) -> std::optional<std::string> {
            return i == 0 ? "[" + items() : items();
        };
    } else if (path == "/stall") {
        a.next = [](size_t i) -> std::optional<std::string> {
            return i == 0 ? "[" + items() : std::string();
        };
    } else {
        return {404, "application/json", R"({"detail":"Not Found"})"};
    }
    return a;
}

class CompressedAnswerTest : public ::testing::Test
{
protected:
    CompressedAnswerTest() : server(respond)
    {
        brannoc::BaseOptions base;
        base.baseUrl = server.baseUrl();
        base.connectTimeout = 30s;
        base.receiveTimeout = 30s;
        base.maxBodyBytes = kLimit;
        client = std::make_unique<HttpClient>(base);
    }

    HttpError failureOf(const std::string& target, const char* method = "GET",
                        qint64 limit = kLimit)
    {
        Options o;
        o.method = method;
        o.maxBodyBytes = limit;
        const RequestBody body =
            std::string(method) == "POST" ? RequestBody::json(R"({"scope_uuids":[]})") : RequestBody();
        return errorOf<HttpError>(
            runTask(client->request(QString::fromStdString(target), o, {}, body)));
    }

    // Another request to the same server still goes through.
    void expectTheServerStillAnswers()
    {
        const auto ok = runTask(client->request(QStringLiteral("/ok")));
        ASSERT_TRUE(ok.value);
        EXPECT_EQ(ok.value->data->dump(), R"({"ok":true})");
    }

    RawHttpServer server;
    std::unique_ptr<HttpClient> client;
};

TEST_F(CompressedAnswerTest, CompressedAnswersAreInflatedByTheClient)
{
    for (const char* coding : {"gzip", "x-gzip", "deflate", "bare-deflate", "members", "identity"}) {
        SCOPED_TRACE(coding);
        const auto out =
            runTask(client->request(QStringLiteral("/small/") + QLatin1String(coding)));
        ASSERT_TRUE(out.value);
        EXPECT_EQ(out.value->data->dump(), kSmallJson);
        EXPECT_EQ(server.lastRequest()->header("Accept-Encoding"), "gzip");
    }

    // Files are asked for as stored; one sent compressed all the same is inflated into the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    const auto out = runTask(client->download(QStringLiteral("/file/gzip"), path));
    ASSERT_TRUE(out.value);
    EXPECT_EQ(server.lastRequest()->header("Accept-Encoding"), "identity");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == QByteArray(300000, 'f'));
}

// A compressed answer of a few kB that inflates past the limit, with and without end, to a GET
// and to a request with a body: too large, and the connection is closed at once.
TEST_F(CompressedAnswerTest, CompressedAnswerPastTheLimitFailsAsTooLargeAndIsClosedAtOnce)
{
    for (const char* method : {"GET", "POST"}) {
        for (const char* framing : {"chunked", "unsized", "length"}) {
            SCOPED_TRACE(std::string(method) + " " + framing);
            const int closed = server.closedByClient();
            const HttpError e = failureOf(std::string("/flood/gzip?framing=") + framing, method);
            EXPECT_EQ(e.kind(), HttpErrorKind::TooLarge) << e.what();
            EXPECT_EQ(e.message(), QStringLiteral("The answer was too large (more than 1 MiB)."));
            if (std::string(framing) != "length") {
                EXPECT_TRUE(server.waitForClosedByClient(closed + 1, 30s));
            }
            expectTheServerStillAnswers();
        }
    }
}

TEST_F(CompressedAnswerTest, ADownloadSentCompressedStopsAtItsLimitAndLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    const int closed = server.closedByClient();
    const HttpError e = errorOf<HttpError>(
        runTask(client->download(QStringLiteral("/flood/file?framing=unsized"), path)));
    EXPECT_EQ(e.kind(), HttpErrorKind::TooLarge) << e.what();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(server.waitForClosedByClient(closed + 1, 30s));
}

TEST_F(CompressedAnswerTest, DamagedOrUnknownEncodingsFailWithAClearError)
{
    struct Case
    {
        const char* target;
        const char* message;
        bool endless;
    };
    for (const Case& c : {
             Case{"/flood/mixed", "The answer's compressed data is damaged (", true},
             Case{"/cut", "The answer ended inside its compressed data.", false},
             Case{"/br", "The answer is encoded as \"br\", which cannot be read here.", false},
         }) {
        SCOPED_TRACE(c.target);
        const int closed = server.closedByClient();
        // A limit the plain pieces cannot pass before the inflater comes to the first of them
        // (the reader waits for it beyond a few MB).
        const HttpError e = failureOf(c.target, "GET", 64 << 20);
        EXPECT_EQ(e.kind(), HttpErrorKind::Unknown) << e.what();
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << e.what();
        ASSERT_TRUE(e.response());
        EXPECT_EQ(e.response()->statusCode, 200);
        if (c.endless) {
            EXPECT_TRUE(server.waitForClosedByClient(closed + 1, 30s));
        }
        expectTheServerStillAnswers();
    }
}

// Qt's HTTP thread took in such an answer as fast as the peer sent it, handing little of it on,
// so the request failed late having held GBs (and read on after it failed).
TEST_F(CompressedAnswerTest, PlainAnswerWithoutEndToARequestWithABodyStopsNearTheLimit)
{
    for (const char* framing : {"chunked", "unsized"}) {
        SCOPED_TRACE(framing);
        const int closed = server.closedByClient();
        const long long before = server.bytesSent();
        const HttpError e = failureOf(std::string("/flood/plain?framing=") + framing, "POST");
        const long long sent = server.bytesSent() - before;
        EXPECT_EQ(e.kind(), HttpErrorKind::TooLarge) << e.what();
        // What loopback's socket buffers and Qt's read buffer hold besides the limit; the server
        // counts a send once it has returned, so the last one may be missing.
        EXPECT_GT(sent + (128 << 10), kLimit);
        EXPECT_LT(sent, kLimit + (32 << 20));
        EXPECT_TRUE(server.waitForClosedByClient(closed + 1, 30s));
        expectTheServerStillAnswers();
    }
}

TEST_F(CompressedAnswerTest, ATimedOutAnswerIsClosedAtOnce)
{
    Options o;
    o.receiveTimeout = 300ms;
    const int closed = server.closedByClient();
    const HttpError e = errorOf<HttpError>(runTask(client->request(QStringLiteral("/stall"), o)));
    EXPECT_EQ(e.kind(), HttpErrorKind::ReceiveTimeout) << e.what();
    EXPECT_TRUE(server.waitForClosedByClient(closed + 1, 30s));
    expectTheServerStillAnswers();
}

// What the inflater hands on never passes the limit, and what it holds besides passes it by at
// most one piece; a body exactly at the limit is whole.
TEST(BodyInflaterTest, InflatedBytesPassTheLimitByAtMostOnePiece)
{
    const int pieces = 40;  // 2.5 MiB inflated, about 3 kB compressed
    const std::string body = gzipFlood(pieces);
    const qint64 whole = 1 + qint64(pieces) * qint64(items().size());
    for (const qint64 limit : {whole - 1, qint64(kLimit), whole}) {
        SCOPED_TRACE(limit);
        std::atomic<qint64> handedOn{0};
        std::atomic<qint64> mostHandedOn{0};
        auto inflater = BodyInflater::create(brannoc::ContentCoding::Gzip, limit,
                                             [&](QByteArray&& piece) {
                                                 mostHandedOn = handedOn += piece.size();
                                                 return true;
                                             });
        // In pieces of 97 bytes, as a slow answer comes.
        for (size_t at = 0; at < body.size(); at += 97) {
            inflater->push(QByteArray::fromStdString(body.substr(at, 97)));
        }
        inflater->finish();
        inflater->stopped().waitForFinished();
        if (limit >= whole) {
            EXPECT_EQ(inflater->outcome(), BodyInflater::Outcome::Done);
            EXPECT_EQ(handedOn, whole);
        } else {
            EXPECT_EQ(inflater->outcome(), BodyInflater::Outcome::TooLarge);
            EXPECT_LE(mostHandedOn, limit);
            EXPECT_LE(inflater->inflatedBytes(), limit + BodyInflater::kPiece);
        }
    }
}

}  // namespace
