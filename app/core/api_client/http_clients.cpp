/*
 * Builds the two process-wide HTTP clients, each made once on first call in a function-local
 * static and then shared by every caller: one for the service's API, whose base address is read
 * from the settings at that first call, and a bare one for downloads, whose addresses must pass
 * isAllowedDownloadUrl. The filter accepts https to any host, and plain http only to localhost or
 * a loopback IP address.
 */
#include "app/core/api_client/http_clients.h"

#include "app/core/settings_manager.h"
#include "service_client/http/http_client.h"

#include <QHostAddress>
#include <QUrl>

#include <chrono>

namespace sorvan::app {

using namespace std::chrono_literals;

std::shared_ptr<brannoc::HttpClient> serviceHttpClient()
{
    // The lambda runs only on the first call, so the settings are read then and never again for
    // this client.
    static std::shared_ptr<brannoc::HttpClient> client = [] {
        brannoc::BaseOptions options;
        options.baseUrl = SettingsManager::serviceRootAddress();
        options.connectTimeout = 10s;
        options.receiveTimeout = 30s;
        options.speedFloor = {kServiceFloorBytes, kServiceFloorWindow};
        return std::make_shared<brannoc::HttpClient>(options);
    }();
    return client;
}

std::shared_ptr<brannoc::HttpClient> downloadHttpClient()
{
    static std::shared_ptr<brannoc::HttpClient> client = [] {
        brannoc::BaseOptions options;
        options.connectTimeout = 15s;
        options.receiveTimeout = kDownloadStallLimit;
        options.allowUrl = isAllowedDownloadUrl;
        options.speedFloor = {kDownloadFloorBytes, kDownloadFloorWindow};
        // Each download is bounded by the size of its file's record instead.
        options.maxBodyBytes = 0;
        return std::make_shared<brannoc::HttpClient>(options);
    }();
    return client;
}

bool isAllowedDownloadUrl(const QUrl& url)
{
    // A URL without a host fails before the scheme is looked at.
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    if (scheme != QLatin1String("http")) {
        return false;
    }
    // Compared case-insensitively, so a host of "LOCALHOST" passes too.
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // A host name that is not an IP literal gives a null QHostAddress, so an http host other than
    // localhost passes only as a numeric loopback address.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

}  // namespace sorvan::app
