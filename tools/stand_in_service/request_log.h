#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tools/stand_in_service/http_forward.h"
#include "tools/stand_in_service/service_state.h"
#include "tools/stand_in_service/stand_in_service.h"

namespace standin {

// Every request both listeners received, for tests to look at.
class RequestLog
{
public:
    // print: one line per request on stderr (method, path, status).
    explicit RequestLog(bool print);

    // The entry of a request as it arrives: no status yet, auth state "none",
    // the token form left out and passwords of JSON bodies masked.
    static LoggedRequest entryFor(Listener listener, const httplib::Request& request,
                                  const std::string& method);

    void record(LoggedRequest entry);
    std::vector<LoggedRequest> entries() const;
    void clear();

private:
    bool _print;
    mutable std::mutex _mutex;
    std::vector<LoggedRequest> _entries;
};

// The form the control endpoint lists an entry in.
Json loggedRequestJson(const LoggedRequest& entry);

}  // namespace standin
