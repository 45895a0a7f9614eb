/*
 * Turns the stored token of a request's "oauth" or "oauth2" requirement into a bearer header. The
 * first requirement with a stored token decides, and without one the request goes unchanged.
 */
#include "service_client/auth/oauth_interceptor.h"

namespace brannoc {

QCoro::Task<> OAuthInterceptor::onRequest(RequestOptions& request)
{
    const auto selected = getAuthInfo(request, [](const AuthInfo& info) {
        const QString type = info.value(QStringLiteral("type"));
        return type == QLatin1String("oauth") || type == QLatin1String("oauth2");
    });
    for (const AuthInfo& info : selected) {
        const auto token = _tokens.constFind(info.value(QStringLiteral("name")));
        if (token != _tokens.constEnd()) {
            request.headers.set("Authorization", "Bearer " + token.value().toUtf8());
            break;
        }
    }
    co_return;
}

}  // namespace brannoc
