#pragma once

#include <QMap>
#include <QString>

#include "service_client/auth/auth_interceptor.h"

namespace brannoc {

// API keys for "apiKey" schemes, as a query parameter ("where" = "query") or a
// header named by "keyName". Nothing fills its map today.
class ApiKeyAuthInterceptor : public AuthInterceptor
{
public:
    QCoro::Task<> onRequest(RequestOptions& request) override;

    QMap<QString, QString>& apiKeys() { return _apiKeys; }

private:
    QMap<QString, QString> _apiKeys;
};

}  // namespace brannoc
