#include "app/core/api_client/auth_interceptors.h"

#include "app/core/api_client/api_client.h"
#include "app/core/api_client/stored_tokens.h"
#include "app/core/async_utils.h"
#include "app/core/console.h"
#include "app/core/error_text.h"

namespace sorvan::app {

namespace {

std::shared_ptr<SharedOperation>& inFlightRefresh()
{
    static std::shared_ptr<SharedOperation> refresh;
    return refresh;
}

// Whether the token endpoint's answer refuses the refresh token, so the session is over.
bool refreshRefused(const brannoc::HttpError& error)
{
    const auto& response = error.response();
    if (!response) {
        return false;
    }
    const int status = response->statusCode;
    return status == 400 || status == 401 || status == 403;
}

// The failure of a request that waited for a refresh that got no answer, or none but a failure
// of the service: its own request, the refresh's kind, and words that say so.
brannoc::HttpError sessionNotRenewedError(const brannoc::HttpError& refreshFailure,
                                          const brannoc::RequestOptions& request)
{
    const Sentence words("The session could not be renewed: ",
                         errorSentence(std::make_exception_ptr(refreshFailure)));
    brannoc::HttpError error(refreshFailure.kind(), request, QString::fromStdString(words.whole()),
                             std::nullopt, std::make_exception_ptr(RequestNotSent(words)));
    error.setConnectionMade(refreshFailure.connectionMade());
    return error;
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
    std::optional<brannoc::HttpError> notRenewed;
    if (expiry && expiry->isBefore(DateTime::now())) {
        auto& slot = inFlightRefresh();
        std::shared_ptr<SharedOperation> op = slot;
        if (!op) {
            consoleTrace(QStringLiteral("Access token is expired on ") + dateTimeText(*expiry) +
                         QStringLiteral(". Refreshing now."));
            std::function<QCoro::Task<void>()> refresh = []() -> QCoro::Task<void> {
                std::optional<brannoc::HttpError> unanswered;
                try {
                    co_await ApiClient::instance().refreshAuthToken();
                } catch (const brannoc::HttpError& e) {
                    consoleTrace(QStringLiteral("Error refreshing token: ") +
                                 QString::fromUtf8(e.what()));
                    if (refreshRefused(e)) {
                        // The service refused the refresh token: the session is over (a 401 has
                        // logged out through the status rule already).
                        if (e.response()->statusCode != 401) {
                            ApiClient::instance().logOut();
                        }
                    } else {
                        unanswered = e;
                    }
                } catch (const std::exception& e) {
                    consoleTrace(QStringLiteral("Error refreshing token: ") +
                                 QString::fromUtf8(e.what()));
                }
                // Emptied before any waiting request goes on.
                inFlightRefresh().reset();
                if (unanswered) {
                    throw *unanswered;
                }
            };
            op = SharedOperation::start(std::move(refresh));
            if (!op->isDone()) {
                slot = op;
            }
        }
        try {
            co_await op->wait();
        } catch (const brannoc::HttpError& e) {
            notRenewed = e;
        }
    }
    if (notRenewed) {
        // The service was slow, unreachable or failed, but did not refuse the refresh token:
        // the session stays, and the next request tries again. The expired token would only
        // earn a 401, which logs out.
        throw sessionNotRenewedError(*notRenewed, request);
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
