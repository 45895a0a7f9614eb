#pragma once

#include <QMap>
#include <QString>

#include "service_client/auth/auth_interceptor.h"

namespace brannoc {

// A basic-authentication credential.
struct BasicAuthInfo
{
    QString username;
    QString password;
};

// Basic credentials for "http"/"basic" schemes. Nothing fills its map today.
class BasicAuthInterceptor : public AuthInterceptor
{
public:
    QCoro::Task<> onRequest(RequestOptions& request) override;

    QMap<QString, BasicAuthInfo>& credentials() { return _credentials; }

private:
    QMap<QString, BasicAuthInfo> _credentials;
};

}  // namespace brannoc
