#pragma once

#include <QMap>
#include <QString>

#include "service_client/auth/auth_interceptor.h"

namespace brannoc {

// Bearer tokens for "http" schemes with scheme "bearer". Nothing fills its map
// today; it is installed so that such endpoints would work.
class BearerAuthInterceptor : public AuthInterceptor
{
public:
    QCoro::Task<> onRequest(RequestOptions& request) override;

    QMap<QString, QString>& tokens() { return _tokens; }

private:
    QMap<QString, QString> _tokens;
};

}  // namespace brannoc
