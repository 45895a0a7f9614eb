#pragma once

#include <QString>

#include <exception>

namespace sorvan::app {

// A short one-line text of a failure for a screen. For a service answer: its status and the
// service's "detail" text; for a request that got no answer: the kind of failure. Never the
// address, query, headers or body of the request, so no token or password can show.
QString shortErrorText(std::exception_ptr error);

}  // namespace sorvan::app
