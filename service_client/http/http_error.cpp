/*
 * Builds the HTTP client's single error type. The constructor stores the kind, request, message,
 * optional response and cause, then computes the what() text and a "file:line function" location
 * once. causeText rethrows the stored exception pointer to recover its message.
 */
#include "service_client/http/http_error.h"

namespace brannoc {

// Each kind maps to a fixed lower-case text used inside what(). The trailing return covers a value
// outside the enumerators, such as one cast from an integer.
const char* httpErrorKindName(HttpErrorKind kind)
{
    switch (kind) {
        case HttpErrorKind::ConnectionTimeout:
            return "connection timeout";
        case HttpErrorKind::SendTimeout:
            return "send timeout";
        case HttpErrorKind::ReceiveTimeout:
            return "receive timeout";
        case HttpErrorKind::BadCertificate:
            return "bad certificate";
        case HttpErrorKind::BadResponse:
            return "bad response";
        case HttpErrorKind::Cancel:
            return "cancel";
        case HttpErrorKind::ConnectionError:
            return "connection error";
        case HttpErrorKind::TooLarge:
            return "too large";
        case HttpErrorKind::TooSlow:
            return "too slow";
        case HttpErrorKind::Unknown:
            return "unknown";
    }
    return "unknown";
}

HttpError::HttpError(HttpErrorKind kind, RequestOptions request, QString message,
                     std::optional<HttpResponse> response, std::exception_ptr cause,
                     std::source_location where)
    : _kind(kind),
      _request(std::move(request)),
      _message(std::move(message)),
      _response(std::move(response)),
      _cause(std::move(cause))
{
    // The location comes from the constructor's default argument, so it names the code that built
    // the error, not this file.
    _stackTrace = std::string(where.file_name()) + ":" + std::to_string(where.line()) + " " +
                  where.function_name();
    QString text = QStringLiteral("HttpError [%1]: %2")
                       .arg(QLatin1String(httpErrorKindName(_kind)), _request.describe());
    if (_response) {
        text += QStringLiteral(" -> %1").arg(_response->statusCode);
        if (!_response->statusMessage.isEmpty()) {
            text += QLatin1Char(' ') + _response->statusMessage;
        }
    }
    if (!_message.isEmpty()) {
        text += QStringLiteral(": ") + _message;
    }
    // Stored as a member so that what(), which is noexcept, only hands out a pointer that lives as
    // long as the error.
    _what = text.toStdString();
}

QString HttpError::causeText() const
{
    if (!_cause) {
        return QString();
    }
    // Rethrowing is the only way to reach the stored exception. A thrown value not derived from
    // std::exception gets a fixed text.
    try {
        std::rethrow_exception(_cause);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

}  // namespace brannoc
