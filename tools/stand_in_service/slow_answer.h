#pragma once

#include <httplib.h>

#include <cstddef>
#include <string>

#include "tools/stand_in_service/fault_switches.h"

namespace standin {

// Answers 200 with `body` under its true Content-Length, but slowly: a few bytes at a time at
// about bytesPerSecond, so no gap comes near a client's receive time-out. bytesPerSecond 0 sends
// the status and headers and then nothing. Either way the answer ends when the client closes or
// the service stops.
void answerSlowly(httplib::Response& res, std::string body, const std::string& contentType,
                  size_t bytesPerSecond, FaultSwitches& switches);

}  // namespace standin
