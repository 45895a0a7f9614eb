#pragma once

#include <string>

#include "tools/stand_in_service/http_forward.h"

namespace standin {

class StandInService;

inline constexpr const char* kControlPrefix = "/_control/";

// The "/_control/" requests: the service's switches over HTTP, for a service
// running as its own program. Every one calls the switch method of the same
// name; answers are JSON. Neither faults nor the request log apply to them.
void serveControl(StandInService& service, const httplib::Request& req, httplib::Response& res,
                  const std::string& method);

}  // namespace standin
