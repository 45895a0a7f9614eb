/*
 * Provides the two non-template helpers of callEndpoint. One turns a caught exception into error
 * text; the other builds the security metadata stored in a request's extra options.
 */
#include "service_client/api/endpoint_call.h"

namespace brannoc::detail {

QString failureText(std::exception_ptr failure)
{
    try {
        // Rethrowing is how the message is recovered. The pointer must hold an exception, and
        // callEndpoint calls this only after a catch.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

QVariantMap securityExtra(bool secured)
{
    QList<AuthInfo> requirements;
    if (secured) {
        requirements.append(
            AuthInfo{{QStringLiteral("type"), QStringLiteral("oauth2")},
                     {QStringLiteral("name"), QStringLiteral("OAuth2PasswordBearer")}});
    }
    // An unsecured endpoint still gets the key, with an empty requirement list.
    return {{kSecureExtraKey, secureExtraValue(requirements)}};
}

}  // namespace brannoc::detail
