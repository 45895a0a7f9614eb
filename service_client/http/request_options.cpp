/*
 * Derives what a request needs from its settings: the full address, a log-safe description, and
 * the status check that falls back to the 2xx default.
 */
#include "service_client/http/request_options.h"

namespace brannoc {

bool defaultStatusRule(int statusCode)
{
    return statusCode >= 200 && statusCode < 300;
}

QUrl RequestOptions::uri() const
{
    QString address;
    if (path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || baseUrl.isEmpty()) {
        address = path;
    } else if (baseUrl.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/'))) {
        address = baseUrl + path.mid(1);
    } else if (!baseUrl.endsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char('/')) &&
               !path.isEmpty()) {
        address = baseUrl + QLatin1Char('/') + path;
    } else {
        // The remaining cases are one side already carrying the slash, or an empty path.
        address = baseUrl + path;
    }
    QUrl url(address, QUrl::TolerantMode);
    if (!queryParameters.isEmpty()) {
        // A query already in the path is kept, and the parameters follow after "&": path "x?a=1"
        // with b=2 gives "a=1&b=2". Strict mode applies because the text is already encoded.
        QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
        if (!query.isEmpty()) {
            query += '&';
        }
        query += queryParameters.encoded();
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }
    return url;
}

QString RequestOptions::describe() const
{
    QUrl url = uri();
    url.setQuery(QString());
    url.setUserInfo(QString());
    return QString::fromLatin1(method) + QLatin1Char(' ') + url.toString();
}

bool RequestOptions::acceptsStatus(int statusCode) const
{
    return validateStatus ? validateStatus(statusCode) : defaultStatusRule(statusCode);
}

}  // namespace brannoc
