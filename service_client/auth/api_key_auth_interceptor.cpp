/*
 * Adds API keys to outgoing requests. Each "apiKey" requirement whose scheme name has a stored key
 * puts that key either in the query or in a header.
 */
#include "service_client/auth/api_key_auth_interceptor.h"

namespace brannoc {

QCoro::Task<> ApiKeyAuthInterceptor::onRequest(RequestOptions& request)
{
    const auto selected = getAuthInfo(request, [](const AuthInfo& info) {
        return info.value(QStringLiteral("type")) == QLatin1String("apiKey");
    });
    // There is no break: every matching requirement that has a key is applied, so an endpoint that
    // needs two keys gets both.
    for (const AuthInfo& info : selected) {
        const auto key = _apiKeys.constFind(info.value(QStringLiteral("name")));
        if (key == _apiKeys.constEnd()) {
            continue;
        }
        const QString keyName = info.value(QStringLiteral("keyName"));
        if (info.value(QStringLiteral("where")) == QLatin1String("query")) {
            request.queryParameters.set(keyName, key.value());
        } else {
            // Any "where" other than "query", including a missing one, puts the key in a header.
            request.headers.set(keyName.toUtf8(), key.value().toUtf8());
        }
    }
    co_return;
}

}  // namespace brannoc
