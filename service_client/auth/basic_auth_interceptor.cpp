/*
 * Sets a Basic Authorization header from the first selected requirement whose scheme name has
 * stored credentials.
 */
#include "service_client/auth/basic_auth_interceptor.h"

namespace brannoc {

QCoro::Task<> BasicAuthInterceptor::onRequest(RequestOptions& request)
{
    const auto selected = getAuthInfo(request, [](const AuthInfo& info) {
        const QString type = info.value(QStringLiteral("type"));
        return (type == QLatin1String("http") &&
                info.value(QStringLiteral("scheme")) == QLatin1String("basic")) ||
               type == QLatin1String("basic");
    });
    for (const AuthInfo& info : selected) {
        const auto found = _credentials.constFind(info.value(QStringLiteral("name")));
        if (found != _credentials.constEnd()) {
            // The header value is "username:password" in UTF-8, Base64-encoded; for example, user
            // "a" with password "b" gives "Basic YTpi".
            const QByteArray pair = (found->username + QLatin1Char(':') + found->password).toUtf8();
            request.headers.set("Authorization", "Basic " + pair.toBase64());
            // Stopping at the first match means later requirements are never looked up.
            break;
        }
    }
    co_return;
}

}  // namespace brannoc
