#pragma once

// A loopback HTTP server for the tests: it runs in a thread of the test
// process and records every request it routes, raw target and body included.

#include <httplib.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brannoc::testing {

// How much of an error's body the client keeps: 1 MiB, written out as the rule has it.
inline constexpr qint64 kErrorBodyBound = 1048576;

struct RecordedRequest
{
    std::string method;
    std::string target;  // path and query exactly as sent
    std::string path;
    std::string body;
    httplib::Headers headers;

    bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
    std::string header(const std::string& name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    // The raw query (after "?"), or "".
    std::string query() const
    {
        auto q = target.find('?');
        return q == std::string::npos ? std::string() : target.substr(q + 1);
    }
    // Names of the query in the order sent.
    std::vector<std::string> queryKeys() const;
};

class TestServer
{
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit TestServer(std::string host = "127.0.0.1");
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Registers a recording handler for a method and a path pattern. Call
    // before start().
    void on(const std::string& method, const std::string& pattern, Handler handler);
    // Answers every method on every path with `handler` (recording too).
    void onAny(Handler handler);
    void start();

    int port() const { return _port; }
    QString baseUrl() const;  // "http://127.0.0.1:<port>"
    std::string host() const { return _host; }

    std::vector<RecordedRequest> requests() const;
    std::optional<RecordedRequest> lastRequest() const;
    void clearRequests();

private:
    Handler recording(Handler handler);

    std::string _host;
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::vector<RecordedRequest> _requests;
};

// A bare HTTP/1.1 server over a plain socket, for what cpp-httplib does not
// read (it drops the body of a GET) or send (bodies without end in every
// framing, bytes encoded as the test wants). One request per connection; the
// answer comes from `respond` and closes the connection. It sees when a client
// closes on an answer that has not ended.
class RawHttpServer
{
public:
    enum class Framing { Length, Chunked, UntilClose };
    struct Answer
    {
        Answer() = default;
        Answer(int status, std::string contentType, std::string body = {})
            : status(status), contentType(std::move(contentType)), body(std::move(body))
        {}

        int status = 200;
        std::string contentType = "application/json";
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;  // besides the framing
        // When set, the body is sent piece after piece as `next` gives them (none: the end), as
        // fast as the client takes them; Length announces `body.size()` only for a plain body.
        std::function<std::optional<std::string>(size_t index)> next;
        Framing framing = Framing::Length;
    };
    using Responder = std::function<Answer(const RecordedRequest&)>;

    explicit RawHttpServer(Responder respond);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int port() const { return _port; }
    QString baseUrl() const;
    std::vector<RecordedRequest> requests() const;
    std::optional<RecordedRequest> lastRequest() const;
    void clearRequests();

    // Answers a client closed before their end, and the body bytes sent so far.
    int closedByClient() const { return _closedByClient; }
    long long bytesSent() const { return _bytesSent; }
    // Waits up to `bound` until `count` answers were closed by their client.
    bool waitForClosedByClient(int count, std::chrono::milliseconds bound) const;

private:
    void serve();
    void handle(int fd);
    void stream(int fd, const Answer& answer);

    Responder _respond;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _closedByClient{0};
    std::atomic<long long> _bytesSent{0};
    std::thread _thread;
    mutable std::mutex _mutex;
    std::vector<RecordedRequest> _requests;
};

// Compressed bodies as a server streams them. A gzip body is gzipHeader(), then any number of
// deflatePiece()s (each ends with a full flush, so each stands alone and they may follow one
// another in any number), then gzipTrailer() for a body that ends.
std::string gzipHeader();
std::string deflatePiece(const std::string& data);
std::string gzipTrailer(const std::string& whole);
std::string gzip(const std::string& data);
std::string zlibDeflate(const std::string& data);  // HTTP's "deflate"
std::string rawDeflate(const std::string& data);   // what some servers send as "deflate"

// A free port on 127.0.0.1 that nothing listens on.
int unusedPort();

}  // namespace brannoc::testing
