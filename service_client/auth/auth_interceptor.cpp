/*
 * Converts security requirements to and from the QVariantList stored under the "secure" key of a
 * request's extra map, so each interceptor can pick out the requirements it handles.
 */
#include "service_client/auth/auth_interceptor.h"

#include <QVariantList>

namespace brannoc {

QVariant secureExtraValue(const QList<AuthInfo>& requirements)
{
    QVariantList list;
    for (const AuthInfo& info : requirements) {
        QVariantMap map;
        for (auto it = info.begin(); it != info.end(); ++it) {
            map.insert(it.key(), it.value());
        }
        list.append(map);
    }
    return list;
}

QList<AuthInfo> AuthInterceptor::getAuthInfo(
    const RequestOptions& request, const std::function<bool(const AuthInfo&)>& predicate) const
{
    QList<AuthInfo> out;
    const auto it = request.extra.constFind(kSecureExtraKey);
    if (it == request.extra.constEnd()) {
        return out;
    }
    // A value that cannot convert to a list yields no entries. A non-map entry becomes an empty
    // AuthInfo that still reaches the predicate, and each field is turned into a string.
    for (const QVariant& entry : it.value().toList()) {
        const QVariantMap map = entry.toMap();
        AuthInfo info;
        for (auto m = map.begin(); m != map.end(); ++m) {
            info.insert(m.key(), m.value().toString());
        }
        if (predicate(info)) {
            out.append(info);
        }
    }
    return out;
}

}  // namespace brannoc
