/*
 * Keeps an in-memory list of received requests for tests and can print one line per request.
 * entryFor builds an entry when a request arrives and strips passwords from its body. The caller
 * fills in the status and auth fields and passes the entry to record, which appends it under a
 * mutex. entries returns a copy, clear empties the list, and loggedRequestJson gives the JSON form
 * the control endpoint lists.
 */
#include "tools/stand_in_service/request_log.h"

#include <httplib.h>

#include <iostream>

#include "tools/stand_in_service/query_text.h"

namespace standin {

namespace {

void maskPasswords(Json& j)
{
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            // Any key containing "password" in any case, such as "newPassword", has its whole
            // value replaced by "***", even when that value is an object or an array; other values
            // are searched recursively.
            if (lower(it.key()).find("password") != std::string::npos)
                it.value() = "***";
            else
                maskPasswords(it.value());
        }
    } else if (j.is_array()) {
        for (Json& e : j)
            maskPasswords(e);
    }
}

// What the log may keep of a body.
std::string loggableBody(const std::string& path, const std::string& body)
{
    if (body.empty())
        return body;
    // A body sent to any path containing "/token" is never kept, whatever its format.
    if (path.find("/token") != std::string::npos)
        return "(token form not logged)";
    try {
        Json j = Json::parse(body);
        maskPasswords(j);
        return j.dump();
    } catch (const std::exception&) {
        // A body that is not JSON is kept whole unless the word password appears anywhere in it,
        // in which case none of it is kept.
        return lower(body).find("password") == std::string::npos ? body : "(masked)";
    }
}

}  // namespace

RequestLog::RequestLog(bool print) : _print(print) {}

LoggedRequest RequestLog::entryFor(Listener listener, const httplib::Request& request,
                                   const std::string& method)
{
    LoggedRequest e;
    e.listener = listener;
    e.method = method;
    e.path = request.path;
    e.query = queryOf(request.target);
    e.contentType = request.get_header_value("Content-Type");
    e.body = loggableBody(request.path, request.body);
    e.hasAuthorization = request.has_header("Authorization");
    e.authState = "none";
    return e;
}

void RequestLog::record(LoggedRequest entry)
{
    // The stderr line is written outside the lock; only the stored list is guarded by the mutex.
    if (_print)
        std::cerr << (entry.listener == Listener::Api ? "api   " : "store ") << entry.method << " "
                  << entry.path << " -> " << entry.status << std::endl;
    std::lock_guard lock(_mutex);
    _entries.push_back(std::move(entry));
}

std::vector<LoggedRequest> RequestLog::entries() const
{
    std::lock_guard lock(_mutex);
    // A copy is returned, so callers can read it while other requests keep being recorded.
    return _entries;
}

void RequestLog::clear()
{
    std::lock_guard lock(_mutex);
    _entries.clear();
}

Json loggedRequestJson(const LoggedRequest& entry)
{
    Json query = Json::array();
    // Each query pair becomes a two-element array, which keeps the order and any repeated names
    // that a JSON object would merge.
    for (const auto& [k, v] : entry.query)
        query.push_back(Json::array({k, v}));
    Json j = Json::object();
    j["listener"] = entry.listener == Listener::Api ? "api" : "store";
    j["method"] = entry.method;
    j["path"] = entry.path;
    j["query"] = std::move(query);
    j["content_type"] = entry.contentType;
    j["body"] = entry.body;
    j["has_authorization"] = entry.hasAuthorization;
    j["auth_state"] = entry.authState;
    j["user"] = entry.user;
    j["token_serial"] = entry.tokenSerial;
    j["status"] = entry.status;
    return j;
}

}  // namespace standin
