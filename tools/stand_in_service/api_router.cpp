/*
 * Routes each call below /api/v2 to its handler. handle first records a log entry and consults the
 * fault switches for an injected failure. Otherwise, under the shared state lock, it trims the
 * path and finds its Route in a fixed table, authenticates the bearer token and checks the route's
 * Access. It then answers from a canned, slow or endless switch, or by running the handler through
 * an ApiCall. ApiError becomes its status with an error body, any other exception becomes 500, and
 * the final status is written into the log entry.
 */
#include "tools/stand_in_service/api_router.h"

#include <httplib.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include "tools/stand_in_service/endless_answer.h"
#include "tools/stand_in_service/fault_switches.h"
#include "tools/stand_in_service/query_text.h"
#include "tools/stand_in_service/request_log.h"
#include "tools/stand_in_service/slow_answer.h"
#include "tools/stand_in_service/token_store.h"

namespace standin {

namespace {

constexpr const char* kApiPrefix = "/api/v2";

struct Route
{
    const char* method;
    // Compared exactly, so /user and /users are different routes.
    const char* path;  // below /api/v2, without trailing "/"
    Access access;
    Handler handler;
};

// Every endpoint of the service.
const std::vector<Route>& routes()
{
    static const std::vector<Route> table = {
        {"POST", "/token", Access::open, grantToken},
        {"GET", "/user/me", Access::anyUser, readUserMe},
        {"PATCH", "/user/me", Access::anyUser, updateUserMe},
        {"GET", "/users", Access::manager, listUsers},
        {"GET", "/user", Access::anyUser, readUser},
        {"POST", "/user", Access::admin, createUser},
        {"PATCH", "/user", Access::admin, updateUser},
        {"GET", "/scopes", Access::anyUser, listScopes},
        {"GET", "/scope", Access::anyUser, readScope},
        {"POST", "/scope", Access::manager, createScope},
        {"PATCH", "/scope", Access::manager, updateScope},
        {"PUT", "/scope/assign_schema", Access::manager, assignSchema},
        {"DELETE", "/scope/remove_schema", Access::manager, removeSchema},
        {"PUT", "/scope/assign_members", Access::manager, assignMember},
        {"DELETE", "/scope/remove_members", Access::manager, removeMember},
        {"GET", "/schemas", Access::anyUser, listSchemas},
        {"POST", "/schema", Access::manager, createSchema},
        {"PATCH", "/schema", Access::manager, updateSchema},
        {"GET", "/dataset", Access::anyUser, readDataset},
        {"PATCH", "/dataset", Access::anyUser, updateDataset},
        {"POST", "/datasets/search", Access::anyUser, searchDatasets},
        {"POST", "/datasets/distinct_dates", Access::anyUser, distinctDates},
        {"POST", "/datasets/attributes", Access::anyUser, distinctAttributes},
        {"GET", "/file", Access::anyUser, readFile},
    };
    return table;
}

// The route of a path below the prefix; 404 for an unknown path, 405 for a
// known path with another method.
const Route& routeFor(const std::string& method, const std::string& path)
{
    bool pathKnown = false;
    // A path can appear under several methods, so the whole table is scanned before deciding
    // between 404 and 405. For example, GET /scope/assign_schema finds only a PUT entry and gets
    // 405.
    for (const Route& r : routes())
        if (r.path == path) {
            if (r.method == method)
                return r;
            pathKnown = true;
        }
    throw ApiError(pathKnown ? 405 : 404, pathKnown ? "Method Not Allowed" : "Not Found");
}

}  // namespace

bool permits(Access access, const User& user)
{
    // open and anyUser need no check here, because handle has already authenticated every route
    // except open ones before calling permits.
    switch (access) {
        case Access::open:
        case Access::anyUser:
            return true;
        case Access::manager:
            return isManager(user);
        case Access::admin:
            return isAdmin(user);
    }
    return false;
}

ApiRouter::ApiRouter(ServiceContext context, std::mutex& stateMutex, FaultSwitches& switches,
                     RequestLog& log, bool authenticateHeader)
    : _context(context),
      _stateMutex(stateMutex),
      _switches(switches),
      _log(log),
      _authenticateHeader(authenticateHeader)
{}

void ApiRouter::handle(const httplib::Request& req, httplib::Response& res,
                       const std::string& method)
{
    // The entry is built before any check, so injected failures and errors are logged too.
    LoggedRequest entry = RequestLog::entryFor(Listener::Api, req, method);
    const std::string_view query = rawQueryOf(req.target);
    int injected = _switches.delayAndTakeFailure(Listener::Api, req.path, query);
    auto reply = [&](int status, const std::string& body) {
        res.status = status;
        res.set_content(body, "application/json");
        if (status == 401 && _authenticateHeader)
            res.set_header("WWW-Authenticate", "Bearer");
    };
    // An injected failure skips routing, authentication and the lock, so it also answers unknown
    // paths and calls without a token.
    if (injected) {
        reply(injected, errorBody("Injected failure"));
    } else {
        try {
            // The lock is held for the whole answer, handler included, so handlers never run at
            // the same time.
            std::lock_guard lock(_stateMutex);
            std::string path = req.path;
            // The size check keeps a bare "/", and "/api/v2/users/" becomes "/api/v2/users".
            if (path.size() > 1 && path.back() == '/')
                path.pop_back();
            if (path.rfind(kApiPrefix, 0) != 0)
                throw ApiError(404, "Not Found");
            // What follows the prefix selects the route, e.g. "/users". A path such as "/api/v2x"
            // passes the prefix test but leaves "x", which matches no route and gives 404.
            const Route& route = routeFor(method, path.substr(std::string(kApiPrefix).size()));
            const User* user = nullptr;
            // Token and access are checked before the canned, slow and endless switches, so those
            // answers still need a valid token with the right.
            if (route.access != Access::open) {
                user = _context.tokens.authenticate(req.get_header_value("Authorization"),
                                                    _context.state, entry);
                if (!permits(route.access, *user))
                    throw forbidden();
            }
            if (auto canned = _switches.takeCanned(req.path, query)) {
                if (auto rate = _switches.takeSlow(req.path, query)) {
                    answerSlowly(res, *canned, "application/json", *rate, _switches);
                } else {
                    // Served from the shared text: a large canned answer is not copied.
                    res.status = 200;
                    // httplib calls the provider while sending, after handle has returned and the
                    // lock is released. The lambda therefore holds its own copy of canned.
                    res.set_content_provider(
                        canned->size(), "application/json",
                        [canned](size_t offset, size_t length, httplib::DataSink& sink) {
                            // The last chunk is clamped to what remains. With size 100, offset 96
                            // and length 64, it writes 4 bytes.
                            return sink.write(canned->data() + offset,
                                              std::min(length, canned->size() - offset));
                        });
                }
            } else if (auto endless = _switches.takeEndless(Listener::Api, req.path, query);
                       endless && endless->status != 200) {
                // Built once, on first use, and shared by every endless non-200 answer; it holds
                // at least 64 KiB.
                static const std::string lines = [] {
                    std::string s;
                    while (s.size() < 64 * 1024)
                        s += "<p>The upstream service did not answer in time.</p>\n";
                    return s;
                }();
                answerEndlessly(res, *endless, "text/html",
                                "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head>"
                                "<body>\n" +
                                    lines,
                                lines, _switches);
            } else if (endless) {
                static const std::string items = [] {
                    std::string s;
                    while (s.size() < 64 * 1024)
                        s += R"({"name":"endless"},)";
                    return s;
                }();
                // The array is opened with "[" and never closed.
                answerEndlessly(res, *endless, "application/json", "[" + items, items, _switches);
            } else {
                ApiCall call(req, entry.query, user);
                std::string body = route.handler(_context, call).dump();
                // A slow switch applies only to the handler's answer here; a canned answer took
                // its own slow switch above.
                if (auto rate = _switches.takeSlow(req.path, query))
                    answerSlowly(res, std::move(body), "application/json", *rate, _switches);
                else
                    reply(200, body);
            }
        } catch (const ApiError& e) {
            reply(e.status, errorBody(e.detail));
        } catch (const std::exception& e) {
            std::cerr << "stand-in service: internal error on " << method << " " << req.path << ": "
                      << e.what() << std::endl;
            reply(500, errorBody("Internal Server Error"));
        }
    }
    // res.status is whatever the chosen branch set, including injected and error statuses.
    entry.status = res.status;
    _log.record(std::move(entry));
}

}  // namespace standin
