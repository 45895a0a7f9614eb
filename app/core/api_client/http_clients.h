#pragma once

#include <memory>

namespace brannoc {
class HttpClient;
}

namespace sorvan::app {

// The service's HTTP client: base address from the settings, connect 10 s, receive 30 s. Made on
// first use; the service connection adds its interceptors and status rule.
std::shared_ptr<brannoc::HttpClient> serviceHttpClient();

// The bare client of presigned downloads: no base address, no interceptors, no "Authorization"
// header, connect 15 s, no receive limit.
std::shared_ptr<brannoc::HttpClient> downloadHttpClient();

}  // namespace sorvan::app
