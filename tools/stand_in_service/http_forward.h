#pragma once

// cpp-httplib's request and answer, for headers that only pass them on.
namespace httplib {
struct Request;
struct Response;
}  // namespace httplib
