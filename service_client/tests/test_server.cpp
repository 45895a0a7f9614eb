/*
 * Test HTTP servers on loopback that record each request they receive, plus helpers that build
 * compressed bodies and find a free port. TestServer wraps an httplib server: on() wraps each
 * handler so that the request is appended to a mutex-guarded list before the handler runs, and
 * start() binds an ephemeral port and listens on a background thread, so routes must be registered
 * before start(). RawHttpServer opens its listening socket in its constructor. A thread accepts
 * one connection at a time, parses the request by hand, records it, asks the responder for an
 * Answer and writes it either whole or piece by piece through stream(), counting bytes sent and
 * client closures in atomics that tests read from their own thread. The compression helpers all go
 * through one deflate call whose windowBits choose raw, zlib or gzip framing.
 */
#include "service_client/tests/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <stdexcept>

namespace brannoc::testing {

// Splits the query on '&' and keeps what comes before '=' in each pair, or the whole pair when it
// has no '='. For example, "a=1&b&c=" gives a, b, c, and "a&&b" gives a, "", b. An empty query
// gives no keys, and a trailing '&' adds none.
std::vector<std::string> RecordedRequest::queryKeys() const
{
    std::vector<std::string> keys;
    const std::string q = query();
    size_t start = 0;
    while (start < q.size()) {
        size_t end = q.find('&', start);
        if (end == std::string::npos) {
            end = q.size();
        }
        const std::string pair = q.substr(start, end - start);
        keys.push_back(pair.substr(0, pair.find('=')));
        start = end + 1;
    }
    return keys;
}

TestServer::TestServer(std::string host) : _host(std::move(host)) {}

TestServer::~TestServer()
{
    // Stopping first makes listen_after_bind return so the join can finish; if start() never ran,
    // the thread is not joinable and is skipped.
    _server.stop();
    if (_thread.joinable()) {
        _thread.join();
    }
}

TestServer::Handler TestServer::recording(Handler handler)
{
    // The record is taken under the lock and the lock is released before the handler runs, so a
    // handler that calls requests() does not deadlock on the non-recursive mutex.
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(_mutex);
            _requests.push_back(
                RecordedRequest{req.method, req.target, req.path, req.body, req.headers});
        }
        handler(req, res);
    };
}

// Method names are matched exactly and case-sensitively; any other name throws invalid_argument
// and registers nothing.
void TestServer::on(const std::string& method, const std::string& pattern, Handler handler)
{
    auto h = recording(std::move(handler));
    if (method == "GET") {
        _server.Get(pattern, h);
    } else if (method == "POST") {
        _server.Post(pattern, h);
    } else if (method == "PUT") {
        _server.Put(pattern, h);
    } else if (method == "PATCH") {
        _server.Patch(pattern, h);
    } else if (method == "DELETE") {
        _server.Delete(pattern, h);
    } else {
        throw std::invalid_argument("method " + method);
    }
}

void TestServer::onAny(Handler handler)
{
    // The ".*" pattern matches every path; each of the five registrations is a separate recording
    // wrapper around a copy of the same handler.
    for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        on(m, ".*", handler);
    }
}

void TestServer::start()
{
    // bind_to_any_port lets the system pick a free port; a result of zero or less means the bind
    // failed.
    _port = _server.bind_to_any_port(_host.c_str());
    if (_port <= 0) {
        throw std::runtime_error("cannot bind the test server");
    }
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // Waits at most 500 × 2 ms, about one second, for the server to report running, then returns
    // without an error either way.
    for (int i = 0; i < 500 && !_server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

QString TestServer::baseUrl() const
{
    // Uses the host exactly as given to the constructor; before start() the port is 0.
    return QStringLiteral("http://%1:%2").arg(QString::fromStdString(_host)).arg(_port);
}

std::vector<RecordedRequest> TestServer::requests() const
{
    std::lock_guard lock(_mutex);
    // Returns a copy taken under the lock, so callers may iterate it while the server thread keeps
    // appending.
    return _requests;
}

std::optional<RecordedRequest> TestServer::lastRequest() const
{
    std::lock_guard lock(_mutex);
    if (_requests.empty()) {
        return std::nullopt;
    }
    return _requests.back();
}

void TestServer::clearRequests()
{
    std::lock_guard lock(_mutex);
    _requests.clear();
}

RawHttpServer::RawHttpServer(Responder respond) : _respond(std::move(respond))
{
    // Binding port 0 on loopback lets the kernel choose a free port, which getsockname reads back;
    // the thread starts only after _port is set and the socket is listening.
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(_listener, 16) != 0) {
        throw std::runtime_error("cannot bind the raw test server");
    }
    socklen_t len = sizeof addr;
    ::getsockname(_listener, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    _thread = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer()
{
    // _stopping is set before the shutdown, so the failed accept that the shutdown causes in
    // serve() is read as a stop rather than retried.
    _stopping = true;
    ::shutdown(_listener, SHUT_RDWR);
    ::close(_listener);
    if (_thread.joinable()) {
        _thread.join();
    }
}

QString RawHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

void RawHttpServer::serve()
{
    // Connections are handled one after another, so a long streamed answer delays the next accept
    // until it ends.
    while (!_stopping) {
        const int fd = ::accept(_listener, nullptr, nullptr);
        if (fd < 0) {
            if (_stopping) {
                return;
            }
            // Any accept failure that is not a stop is retried.
            continue;
        }
        handle(fd);
        ::close(fd);
    }
}

void RawHttpServer::handle(int fd)
{
    std::string data;
    char buf[4096];
    size_t headEnd = std::string::npos;
    // Reads until the blank line that ends the head; if the peer closes first, nothing is recorded
    // and nothing is answered.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            return;
        }
        data.append(buf, static_cast<size_t>(n));
    }
    RecordedRequest rec;
    const std::string head = data.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    // The request line is split at its first and last space: "GET /a?b=1 HTTP/1.1" gives method
    // GET, target "/a?b=1" and path "/a".
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.rfind(' ');
    rec.method = requestLine.substr(0, sp1);
    rec.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    rec.path = rec.target.substr(0, rec.target.find('?'));
    size_t contentLength = 0;
    // lineEnd sits on the "\r\n" before each header line; because the head stops short of the
    // final blank line, the last header has no following "\r\n" and next becomes npos, which ends
    // the loop.
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
        const size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line = head.substr(
            lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::string value = line.substr(colon + 1);
            // Only leading spaces are stripped from the value; the name is stored as sent, and
            // only the Content-Length check lowercases it.
            value.erase(0, value.find_first_not_of(' '));
            std::string lower = name;
            for (auto& c : lower) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            if (lower == "content-length") {
                contentLength = std::stoul(value);
            }
            rec.headers.emplace(name, value);
        }
        lineEnd = next;
    }
    // Body bytes that arrived together with the head count first. Reading stops at Content-Length
    // or when the peer closes, and without a Content-Length the body is only what came with the
    // head.
    std::string body = data.substr(headEnd + 4);
    while (body.size() < contentLength) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            break;
        }
        body.append(buf, static_cast<size_t>(n));
    }
    rec.body = body;
    {
        // The lock is released before _respond runs, so a responder that reads requests() does not
        // deadlock.
        std::lock_guard lock(_mutex);
        _requests.push_back(rec);
    }
    const Answer a = _respond(rec);
    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " Status\r\n";
    if (!a.contentType.empty()) {
        out += "Content-Type: " + a.contentType + "\r\n";
    }
    for (const auto& [name, value] : a.headers) {
        out += name + ": " + value + "\r\n";
    }
    // A plain answer always announces its body length. A streamed Chunked answer announces chunked
    // encoding, while streamed Length and UntilClose answers announce nothing, so their end is the
    // connection close.
    if (!a.next) {
        out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
    } else if (a.framing == Framing::Chunked) {
        out += "Transfer-Encoding: chunked\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (!a.next) {
        out += a.body;
        ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        // The whole body is counted as sent after a single send.
        _bytesSent += static_cast<long long>(a.body.size());
        return;
    }
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    stream(fd, a);
}

void RawHttpServer::stream(int fd, const Answer& answer)
{
    // pending holds the encoded current piece and at holds how much of it has gone out; a new
    // piece is asked for only once the previous one is fully sent.
    const bool chunked = answer.framing == Framing::Chunked;
    std::string pending;
    size_t at = 0;
    size_t index = 0;
    bool ended = false;
    while (!_stopping) {
        // Polls for writability with a 50 ms timeout; POLLRDHUP reports that the client closed its
        // side, which is counted as a close by the client.
        pollfd p{fd, POLLOUT | POLLRDHUP, 0};
        ::poll(&p, 1, 50);
        if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) {
            ++_closedByClient;
            return;
        }
        if (!(p.revents & POLLOUT)) {
            continue;
        }
        if (at == pending.size()) {
            if (ended) {
                return;
            }
            // Pieces are requested as next(0), next(1), and so on; a stalled call still uses up
            // its index.
            std::optional<std::string> piece = answer.next(index++);
            at = 0;
            if (piece && piece->empty()) {
                pending.clear();  // nothing this time: the answer stalls
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (!piece) {
                ended = true;
                // A chunked body ends with the zero-size chunk. A plain stream has nothing to add,
                // so on the next pass pending is already sent and ended returns.
                pending = chunked ? std::string("0\r\n\r\n") : std::string();
                continue;
            }
            char size[32];
            // The chunk size is written in hex: a 26-byte piece becomes "1a\r\n", the piece, then
            // "\r\n".
            std::snprintf(size, sizeof size, "%zx\r\n", piece->size());
            pending = chunked ? size + *piece + "\r\n" : std::move(*piece);
        }
        const ssize_t n =
            ::send(fd, pending.data() + at, pending.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            // A full socket buffer or an interrupted call is retried through the next poll; any
            // other send error counts as a close by the client.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            ++_closedByClient;
            return;
        }
        at += static_cast<size_t>(n);
        // Counts every byte sent here, including the chunk-size lines and the terminating chunk.
        _bytesSent += n;
    }
}

bool RawHttpServer::waitForClosedByClient(int count, std::chrono::milliseconds bound) const
{
    // Checks the atomic counter every 5 ms and returns true as soon as it reaches count, or false
    // once the deadline has passed.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (_closedByClient < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<RecordedRequest> RawHttpServer::requests() const
{
    std::lock_guard lock(_mutex);
    return _requests;
}

std::optional<RecordedRequest> RawHttpServer::lastRequest() const
{
    std::lock_guard lock(_mutex);
    if (_requests.empty()) {
        return std::nullopt;
    }
    return _requests.back();
}

void RawHttpServer::clearRequests()
{
    std::lock_guard lock(_mutex);
    _requests.clear();
}

namespace {

// `data` compressed by one deflate stream (windowBits as zlib takes them), ended by `flush`.
std::string compressed(const std::string& data, int windowBits, int flush)
{
    z_stream z{};
    // A negative windowBits gives raw deflate with no wrapper, 15 gives the zlib wrapper, and 15 +
    // 16 gives the gzip wrapper.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // Only one deflate call is made, so the buffer is sized by deflateBound plus a margin to hold
    // all the output at once.
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    // The unused tail, whatever avail_out still holds, is cut off.
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

// The fixed-size header that starts a gzip stream; deflatePiece output follows it directly.
std::string gzipHeader()
{
    return std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
}

std::string deflatePiece(const std::string& data)
{
    // A full flush ends the output on a byte boundary without a final block and resets the
    // dictionary, so more pieces or the trailer may follow.
    return compressed(data, -15, Z_FULL_FLUSH);
}

std::string gzipTrailer(const std::string& whole)
{
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(whole.data()),
                            static_cast<uInt>(whole.size()));
    // Finishing a fresh raw stream on empty input emits only a final empty block, which closes the
    // deflate data that the pieces left open.
    std::string out = compressed(std::string(), -15, Z_FINISH);  // the last, empty block
    // Appends the CRC-32 and the length of the whole uncompressed body, each as 4 bytes least
    // significant first: a length of 300 (0x12C) gives 2C 01 00 00.
    for (const uLong value : {crc, static_cast<uLong>(whole.size())}) {
        for (int i = 0; i < 4; ++i) {
            out += static_cast<char>((value >> (8 * i)) & 0xff);
        }
    }
    return out;
}

std::string gzip(const std::string& data)
{
    return compressed(data, 15 + 16, Z_FINISH);
}

std::string zlibDeflate(const std::string& data)
{
    return compressed(data, 15, Z_FINISH);
}

std::string rawDeflate(const std::string& data)
{
    return compressed(data, -15, Z_FINISH);
}

int unusedPort()
{
    // Binds port 0 to learn a port the kernel chose, then closes the socket, so nothing listens on
    // that port when it is returned.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace brannoc::testing
