#include "tools/stand_in_service/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>

namespace standin {

namespace {

// Blocking socket stream with poll-based time-outs and a small read buffer,
// the same contract as httplib's own (which its header does not expose).
class SocketStream final : public httplib::Stream
{
public:
    SocketStream(socket_t sock, int readTimeoutMs, int writeTimeoutMs)
        : _sock(sock), _readTimeoutMs(readTimeoutMs), _writeTimeoutMs(writeTimeoutMs)
    {}

    bool hasBuffered() const { return _off < _len; }

    bool waitReadable(int timeoutMs) const
    {
        if (hasBuffered())
            return true;
        pollfd p{_sock, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }

    bool is_readable() const override { return waitReadable(_readTimeoutMs); }

    bool is_writable() const override
    {
        pollfd p{_sock, POLLOUT, 0};
        if (::poll(&p, 1, _writeTimeoutMs) <= 0 || (p.revents & (POLLERR | POLLHUP)) != 0)
            return false;
        // As httplib's own: a peer that closed reads as the end, and a provider that sends
        // nothing for a while learns so here.
        pollfd r{_sock, POLLIN, 0};
        if (::poll(&r, 1, 0) <= 0)
            return true;
        char c;
        return ::recv(_sock, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    ssize_t read(char* ptr, size_t size) override
    {
        if (!hasBuffered()) {
            if (!is_readable())
                return -1;
            ssize_t n = ::recv(_sock, _buf.data(), _buf.size(), 0);
            if (n <= 0)
                return n;
            _off = 0;
            _len = static_cast<size_t>(n);
        }
        size_t n = std::min(size, _len - _off);
        std::memcpy(ptr, _buf.data() + _off, n);
        _off += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        return ::send(_sock, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        address(false, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        address(true, ip, port);
    }
    socket_t socket() const override { return _sock; }

private:
    void address(bool local, std::string& ip, int& port) const
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof(addr);
        int rc = local ? ::getsockname(_sock, reinterpret_cast<sockaddr*>(&addr), &len)
                       : ::getpeername(_sock, reinterpret_cast<sockaddr*>(&addr), &len);
        if (rc != 0)
            return;
        char text[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&addr);
            ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
            port = ntohs(a->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
            ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof(text));
            port = ntohs(a->sin6_port);
        }
        ip = text;
    }

    socket_t _sock;
    int _readTimeoutMs;
    int _writeTimeoutMs;
    std::array<char, 4096> _buf{};
    size_t _off = 0;
    size_t _len = 0;
};

}  // namespace

LoopbackServer::LoopbackServer()
{
    set_keep_alive_max_count(100);
    set_keep_alive_timeout(5);
    // httplib's default also sets SO_REUSEPORT, with which a second service binds the port of
    // one that is running and the kernel shares the connections between the two. SO_REUSEADDR
    // alone lets a restart take the port of one just stopped, and refuses one in use.
    set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
}

std::string LoopbackServer::methodOf(const httplib::Request& req)
{
    return req.has_header(kGetWithBodyHeader) ? std::string("GET") : req.method;
}

bool LoopbackServer::process_and_close_socket(socket_t sock)
{
    // An answer goes out as its head and then its body; with Nagle's rule the body waits for the
    // client to acknowledge the head, which a client that delays its acknowledgements (as on
    // loopback once requests come back to back) does 40 ms later.
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    SocketStream strm(sock, static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                      static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
    auto setup = [](httplib::Request& req) {
        req.headers.erase(kGetWithBodyHeader);
        // A request with neither length nor chunking has no body (RFC 9112);
        // httplib would wait for the connection to close instead.
        if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
            req.set_header("Content-Length", "0");
        if (req.method != "GET")
            return;
        bool hasBody = req.has_header("Transfer-Encoding");
        try {
            hasBody = hasBody || std::stoull(req.get_header_value("Content-Length")) > 0;
        } catch (const std::exception&) {
        }
        if (hasBody) {
            req.method = "POST";
            req.set_header(kGetWithBodyHeader, "1");
        }
    };
    bool ret = false;
    size_t remaining = keep_alive_max_count_;
    while (remaining > 0) {
        // Wait for the next request in small steps so that stop() ends idle connections.
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        bool ready = false;
        while (svr_sock_ != INVALID_SOCKET && std::chrono::steady_clock::now() < deadline) {
            if (strm.waitReadable(10)) {
                ready = true;
                break;
            }
        }
        if (!ready || svr_sock_ == INVALID_SOCKET)
            break;
        bool closed = false;
        ret = process_request(strm, remaining == 1, closed, setup);
        if (!ret || closed)
            break;
        --remaining;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ret;
}

}  // namespace standin
