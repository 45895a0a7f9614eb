#pragma once

#include <chrono>
#include <memory>

class QUrl;

namespace brannoc {
class HttpClient;
}

namespace sorvan::app {

// How long an answer of the service's API may take to come whole. The receive time-out counts
// only the gaps between bytes: an answer that trickles in would hold its caller, and the list's
// fetches queued behind it, for as long as bytes come.
inline constexpr std::chrono::milliseconds kServiceAnswerLimit{60000};

// The service's HTTP client: base address from the settings, connect 10 s, receive 30 s, each
// answer whole within kServiceAnswerLimit. Made on first use; the service connection adds its
// interceptors and status rule.
std::shared_ptr<brannoc::HttpClient> serviceHttpClient();

// How long a download may go without receiving a byte. Downloads have no limit on their
// total time.
inline constexpr std::chrono::milliseconds kDownloadStallLimit{60000};

// The bare client of presigned downloads: no base address, no interceptors, no "Authorization"
// header, connect 15 s, a stall limit (its receive time-out, restarted by every byte), and only
// addresses that pass isAllowedDownloadUrl, for the link and for every redirect hop.
std::shared_ptr<brannoc::HttpClient> downloadHttpClient();

// Only https, or http to a loopback address (the stand-in service).
bool isAllowedDownloadUrl(const QUrl& url);

}  // namespace sorvan::app
