/*
 * Serves the control switches under kControlPrefix. serveControl takes the path after that prefix,
 * drops a trailing "/" and passes it with the method and a parsed ControlQuery to control. control
 * reads the GET reports, clears the log on DELETE and otherwise accepts only POST, calling the
 * matching StandInService setter. An ApiError from parsing or from a setter becomes its status
 * with a {"detail": ...} body. Any other exception is not caught here.
 */
#include "tools/stand_in_service/control_endpoint.h"

#include <httplib.h>

#include <algorithm>

#include "tools/stand_in_service/query_text.h"
#include "tools/stand_in_service/request_log.h"
#include "tools/stand_in_service/service_state.h"
#include "tools/stand_in_service/stand_in_service.h"

namespace standin {

namespace {

class ControlQuery
{
public:
    explicit ControlQuery(const httplib::Request& req) : _query(queryOf(req.target)) {}

    // A missing parameter reads as "".
    std::string text(const char* name) const { return lookup(_query, name).value_or(""); }

    int64_t number(const char* name, int64_t fallback) const
    {
        auto v = lookup(_query, name);
        if (!v)
            return fallback;
        // A value std::stoll cannot read becomes a 422 that names the parameter.
        try {
            return std::stoll(*v);
        } catch (const std::exception&) {
            throw ApiError(422, std::string("\"") + name + "\" is not an integer");
        }
    }

    // count defaults to 1.
    int count() const { return static_cast<int>(number("count", 1)); }

    Listener listener() const
    {
        // Only the exact text store selects Listener::Store. Any other value, or none, selects
        // Listener::Api.
        return text("listener") == "store" ? Listener::Store : Listener::Api;
    }

private:
    Query _query;
};

// The answer of a switch: a plain {"ok": true} for those with nothing to say.
Json control(StandInService& service, const std::string& method, const std::string& what,
             const ControlQuery& q)
{
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    if (method == "GET" && what == "requests") {
        Json out = Json::array();
        for (const LoggedRequest& e : service.requestLog())
            out.push_back(loggedRequestJson(e));
        return out;
    }
    if (method == "GET" && what == "store_hits")
        return Json{{"total", service.storeHits()}};
    if (method == "DELETE" && what == "requests") {
        service.clearRequestLog();
    } else if (method != "POST") {
        throw ApiError(404, "Not Found");
    } else if (what == "fail_next") {
        int count = q.count();  // complaints name "count" first
        service.failNext(static_cast<int>(q.number("status", 500)), q.listener(), q.text("path"),
                         count);
    } else if (what == "delay_next") {
        // count is read into its own statement because C++ leaves the order in which function
        // arguments are evaluated unspecified. Reading it first fixes which bad parameter is
        // reported.
        int count = q.count();
        service.delayNext(milliseconds(q.number("ms", 1000)), q.listener(), q.text("path"), count);
    } else if (what == "delay") {
        service.setDelay(milliseconds(q.number("ms", 0)));
    } else if (what == "trickle_next") {
        int count = q.count();
        // Rates below 1 are raised to 1, so 0 or -5 gives 1 byte per second.
        service.trickleNext(
            static_cast<size_t>(std::max<int64_t>(1, q.number("bytes_per_second", 1))),
            q.text("path"), count);
    } else if (what == "headers_only_next") {
        service.sendHeadersOnlyNext(q.text("path"), q.count());
    } else if (what == "abort_next_transfer") {
        service.abortNextTransfer(q.count());
    } else if (what == "stall_next_transfer") {
        int count = q.count();
        service.stallNextTransfer(milliseconds(q.number("ms", 1000)), count);
    } else if (what == "trickle_next_transfer") {
        int count = q.count();
        service.trickleNextTransfer(milliseconds(q.number("ms", 1000)), count);
    } else if (what == "redirect_next_transfer") {
        int count = q.count();
        service.redirectNextTransfer(q.text("location"), count);
    } else if (what == "token_lifetime") {
        service.setAccessTokenLifetime(seconds(q.number("seconds", 1800)));
    } else if (what == "refresh_token_lifetime") {
        // The default is one week: 7 × 24 × 3600 = 604800 seconds.
        service.setRefreshTokenLifetime(seconds(q.number("seconds", 7 * 24 * 3600)));
    } else if (what == "link_lifetime") {
        service.setLinkLifetime(milliseconds(q.number("ms", 3600 * 1000)));
    } else if (what == "expire_tokens") {
        service.expireAccessTokens();
    } else if (what == "expire_refresh_tokens") {
        service.expireRefreshTokens();
    } else if (what == "file_status") {
        std::string status = q.text("status");
        // The status is validated before the uuid is looked up, so a bad status gives 422 even for
        // an unknown file.
        if (!fileStatusFromWire(status))
            throw ApiError(422, "\"status\" must be announced, pending or secured");
        if (!service.setFileStatus(q.text("uuid"), q.number("version_id", 1), status))
            throw ApiError(404, "File version not found");
    } else if (what == "reset") {
        service.resetSwitches();
    } else {
        throw ApiError(404, "Not Found");
    }
    return Json{{"ok", true}};
}

}  // namespace

void serveControl(StandInService& service, const httplib::Request& req, httplib::Response& res,
                  const std::string& method)
{
    std::string what = req.path.substr(std::string(kControlPrefix).size());
    // A trailing "/" does not change which switch is chosen.
    if (!what.empty() && what.back() == '/')
        what.pop_back();
    int status = 200;
    Json body;
    // Parsing the query happens inside the try, so its errors are answered with their ApiError
    // status as well.
    try {
        body = control(service, method, what, ControlQuery(req));
    } catch (const ApiError& e) {
        status = e.status;
        body = Json{{"detail", e.detail}};
    }
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

}  // namespace standin
