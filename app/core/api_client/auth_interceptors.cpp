#include "app/core/api_client/auth_interceptors.h"

#include "app/core/api_client/api_client.h"
#include "app/core/api_client/stored_tokens.h"
#include "app/core/async_utils.h"
#include "app/core/console.h"

namespace sorvan::app {

namespace {

std::shared_ptr<SharedOperation>& inFlightRefresh()
{
    static std::shared_ptr<SharedOperation> refresh;
    return refresh;
}

}  // namespace

bool TokenExpiredInterceptor::refreshInFlight()
{
    return static_cast<bool>(inFlightRefresh());
}

QCoro::Task<> TokenExpiredInterceptor::onRequest(brannoc::RequestOptions& request)
{
    if (request.path.contains(QLatin1String("refresh")) ||
        request.path.contains(QLatin1String("token"))) {
        co_return;
    }
    const auto& expiry = _tokens.expiresAt();
    if (expiry && expiry->isBefore(DateTime::now())) {
        auto& slot = inFlightRefresh();
        if (!slot) {
            consoleTrace(QStringLiteral("Access token is expired on ") + dateTimeText(*expiry) +
                         QStringLiteral(". Refreshing now."));
            std::function<QCoro::Task<void>()> refresh = []() -> QCoro::Task<void> {
                try {
                    co_await ApiClient::instance().refreshAuthToken();
                } catch (const std::exception& e) {
                    consoleTrace(QStringLiteral("Error refreshing token: ") +
                                 QString::fromUtf8(e.what()));
                }
                // Emptied before any waiting request goes on.
                inFlightRefresh().reset();
            };
            auto op = SharedOperation::start(std::move(refresh));
            if (!op->isDone()) {
                slot = op;
            }
            co_await op->wait();
        } else {
            auto op = slot;
            co_await op->wait();
        }
    }
    if (request.headers.contains("Authorization")) {
        if (_tokens.accessToken()) {
            request.headers.set("Authorization", "Bearer " + _tokens.accessToken()->toUtf8());
        } else {
            // Logged out meanwhile: send no bearer rather than a stale one.
            request.headers.remove("Authorization");
        }
    }
}

QCoro::Task<std::optional<brannoc::HttpResponse>> AuthErrorInterceptor::onError(
    brannoc::HttpError& error)
{
    const auto& response = error.response();
    consoleTrace(QStringLiteral("request failed: ") + error.requestOptions().path +
                 QStringLiteral(" response: ") +
                 (response ? response->dataText().left(500) : QStringLiteral("null")) +
                 QStringLiteral(" status code: ") +
                 (response ? QString::number(response->statusCode) : QStringLiteral("null")));
    co_return std::nullopt;
}

}  // namespace sorvan::app
