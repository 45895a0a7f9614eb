#pragma once

#include <QMap>
#include <QString>

#include "service_client/auth/auth_interceptor.h"

namespace brannoc {

// Puts "Authorization: Bearer <token>" on requests whose security names an
// "oauth"/"oauth2" scheme with a stored token.
class OAuthInterceptor : public AuthInterceptor
{
public:
    QCoro::Task<> onRequest(RequestOptions& request) override;

    QMap<QString, QString>& tokens() { return _tokens; }
    const QMap<QString, QString>& tokens() const { return _tokens; }

private:
    QMap<QString, QString> _tokens;  // scheme name -> access token
};

}  // namespace brannoc
