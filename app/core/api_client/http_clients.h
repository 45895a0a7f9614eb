#pragma once

#include <QtGlobal>

#include <chrono>
#include <memory>

class QUrl;

namespace brannoc {
class HttpClient;
}

namespace sorvan::app {

// The speed floor of the service's API answers: at least kServiceFloorBytes of an answer in each
// kServiceFloorWindow from its first headers, redirects included. The receive time-out counts
// only the gaps between bytes: an answer that trickles in would hold its caller, and the list's
// fetches queued behind it, for as long as bytes come; a clock on the whole answer would cut a
// large page on a slow but steady link instead.
inline constexpr qint64 kServiceFloorBytes = 1000;
inline constexpr std::chrono::milliseconds kServiceFloorWindow{30000};

// The service's HTTP client: base address from the settings, connect 10 s, receive 30 s, the
// speed floor above, answers of at most 256 MiB. Made on first use; the service connection adds
// its interceptors and status rule.
std::shared_ptr<brannoc::HttpClient> serviceHttpClient();

// How long a download may go without receiving a byte. Downloads have no limit on their
// total time.
inline constexpr std::chrono::milliseconds kDownloadStallLimit{60000};

// The speed floor of downloads: at least kDownloadFloorBytes in each kDownloadFloorWindow from
// the first headers. Far below any honest link (17 bytes/s), it ends a transfer that never
// pauses as long as the stall limit but would take months.
inline constexpr qint64 kDownloadFloorBytes = 1000;
inline constexpr std::chrono::milliseconds kDownloadFloorWindow{60000};

// The bare client of presigned downloads: no base address, no interceptors, no "Authorization"
// header, connect 15 s, a stall limit (its receive time-out, restarted by every byte), the speed
// floor above, and only addresses that pass isAllowedDownloadUrl, for the link and for every
// redirect hop.
std::shared_ptr<brannoc::HttpClient> downloadHttpClient();

// Only https, or http to a loopback address (the stand-in service).
bool isAllowedDownloadUrl(const QUrl& url);

}  // namespace sorvan::app
