#pragma once

#include <httplib.h>

#include <string>

#include "tools/stand_in_service/fault_switches.h"

namespace standin {

// Answers the switch's status (200 unless set) with a body that never ends, in the switch's form:
// `first`, then `repeated` over and over, until the client closes, the service stops, or the body
// stood for the switch's stopAfter bytes as inflated (then it ends, cut short). Forms other than
// AsAsked carry a type the server does not compress again.
void answerEndlessly(httplib::Response& res, const FaultSwitches::Endless& endless,
                     const std::string& contentType, const std::string& first,
                     const std::string& repeated, FaultSwitches& switches);

}  // namespace standin
