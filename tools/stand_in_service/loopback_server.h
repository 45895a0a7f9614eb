#pragma once

#include <httplib.h>

namespace standin {

// cpp-httplib's server with four changes the service needs:
// - a GET that carries a body (the file read sends its selector that way) has
//   its body read; httplib 0.11 leaves it unread, which also corrupts the next
//   request on the same connection. Such a request is routed as POST with the
//   header kGetWithBodyHeader set, so handlers can tell it apart;
// - idle keep-alive connections notice stop() at once instead of after the
//   keep-alive time-out;
// - answers are sent without Nagle's delay (TCP_NODELAY), which held the body
//   of an answer for 40 ms whenever requests came back to back;
// - a port in use is refused (httplib's default SO_REUSEPORT let a second
//   service bind it and share its connections).
class LoopbackServer : public httplib::Server
{
public:
    static constexpr const char* kGetWithBodyHeader = "X-Stand-In-Get-With-Body";

    LoopbackServer();

    // The method the client sent.
    static std::string methodOf(const httplib::Request& req);

private:
    bool process_and_close_socket(socket_t sock) override;
};

}  // namespace standin
