#pragma once

#include <mutex>
#include <string>

#include "tools/stand_in_service/endpoints.h"
#include "tools/stand_in_service/http_forward.h"

namespace standin {

class FaultSwitches;
class RequestLog;

// Who may call a route, by user type. Checked right after the bearer token,
// before the handler reads anything, so a caller without the right gets 403
// whatever else is wrong with its request.
enum class Access {
    open,     // no token needed
    anyUser,  // every signed-in user
    manager,  // scope admins, admins and superusers
    admin,    // admins and superusers
};

bool permits(Access access, const User& user);

// The service's listener below "/api/v2": finds the route, applies the fault
// switches, checks the token and the route's access, runs the handler under
// the state lock and logs the answer.
class ApiRouter
{
public:
    ApiRouter(ServiceContext context, std::mutex& stateMutex, FaultSwitches& switches,
              RequestLog& log, bool authenticateHeader);

    void handle(const httplib::Request& req, httplib::Response& res, const std::string& method);

private:
    ServiceContext _context;
    std::mutex& _stateMutex;
    FaultSwitches& _switches;
    RequestLog& _log;
    bool _authenticateHeader;  // "WWW-Authenticate: Bearer" on 401 answers
};

}  // namespace standin
