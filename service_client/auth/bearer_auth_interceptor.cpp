/*
 * Sets "Authorization: Bearer <token>" from the first "http"/"bearer" requirement whose scheme
 * name has a stored token. Requirements without a token are skipped, and if none has one the
 * request goes out unchanged.
 */
#include "service_client/auth/bearer_auth_interceptor.h"

namespace brannoc {

QCoro::Task<> BearerAuthInterceptor::onRequest(RequestOptions& request)
{
    const auto selected = getAuthInfo(request, [](const AuthInfo& info) {
        return info.value(QStringLiteral("type")) == QLatin1String("http") &&
               info.value(QStringLiteral("scheme")) == QLatin1String("bearer");
    });
    for (const AuthInfo& info : selected) {
        const auto token = _tokens.constFind(info.value(QStringLiteral("name")));
        if (token != _tokens.constEnd()) {
            request.headers.set("Authorization", "Bearer " + token.value().toUtf8());
            // Stopping here keeps the token of the first match only.
            break;
        }
    }
    co_return;
}

}  // namespace brannoc
