#include "app/core/api_client/http_clients.h"

#include "app/core/settings_manager.h"
#include "service_client/http/http_client.h"

#include <chrono>

namespace sorvan::app {

using namespace std::chrono_literals;

std::shared_ptr<brannoc::HttpClient> serviceHttpClient()
{
    static std::shared_ptr<brannoc::HttpClient> client = [] {
        brannoc::BaseOptions options;
        options.baseUrl = SettingsManager::serviceRootAddress();
        options.connectTimeout = 10s;
        options.receiveTimeout = 30s;
        return std::make_shared<brannoc::HttpClient>(options);
    }();
    return client;
}

std::shared_ptr<brannoc::HttpClient> downloadHttpClient()
{
    static std::shared_ptr<brannoc::HttpClient> client = [] {
        brannoc::BaseOptions options;
        options.connectTimeout = 15s;
        options.receiveTimeout = 0ms;
        return std::make_shared<brannoc::HttpClient>(options);
    }();
    return client;
}

}  // namespace sorvan::app
