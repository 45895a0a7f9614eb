#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <functional>

#include "service_client/http/interceptor.h"

namespace brannoc {

// One security requirement of an endpoint ("type", "name", "scheme",
// "keyName", "where"), as carried in the request's extra map under "secure".
using AuthInfo = QMap<QString, QString>;

inline const QString kSecureExtraKey = QStringLiteral("secure");

// The extra-map value for a list of security requirements.
QVariant secureExtraValue(const QList<AuthInfo>& requirements);

// Base of the authentication interceptors: they share the lookup of the
// security requirements; response and error stages pass on.
class AuthInterceptor : public Interceptor
{
public:
    // The requirements of `request` that satisfy `predicate`, in order;
    // empty when the extra map has no "secure" key.
    QList<AuthInfo> getAuthInfo(const RequestOptions& request,
                                const std::function<bool(const AuthInfo&)>& predicate) const;
};

}  // namespace brannoc
