/*
 * Turns a failure held in an exception_ptr into short words for a screen. errorSentence rethrows
 * the failure and picks by type: HTTP client errors go through httpErrorText, or through the
 * sentence of their RequestNotSent cause; a SentenceError keeps its sentence; and other exceptions
 * give their first line. shortErrorText cuts that sentence to kMaxLength. noAnswerText puts the
 * service's origin in front of it for HTTP failures that brought no response, and
 * serviceNotReached chooses between its two openings.
 */
#include "app/core/error_text.h"

#include "app/core/async_utils.h"
#include "common/bounded_text.h"
#include "service_client/http/http_error.h"

#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

namespace sorvan::app {

namespace {

// The length limit shortErrorText passes to shownText.
constexpr int kMaxLength = 120;

QString capitalised(QString text)
{
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

// A transport message without the addresses it may quote (with their query).
QString withoutAddresses(QString text)
{
    static const QRegularExpression address(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.-]*://\S*)"));
    text.remove(address);
    text = text.simplified();
    while (!text.isEmpty() && QStringLiteral(":-,(").contains(text.back())) {
        text.chop(1);
        text = text.trimmed();
    }
    return text;
}

QString httpErrorText(const brannoc::HttpError& error)
{
    using Kind = brannoc::HttpErrorKind;
    const auto& response = error.response();
    const QString kindName =
        capitalised(QString::fromLatin1(brannoc::httpErrorKindName(error.kind())));
    switch (error.kind()) {
        case Kind::TooLarge:
        case Kind::TooSlow:
        case Kind::ReceiveTimeout:
        case Kind::ConnectionTimeout:
            // Without a response these kinds use the client's message; with a response they fall
            // through to the status text.
            if (!response) {
                return error.message();  // the client's own words, no address in them
            }
            break;
        case Kind::ConnectionError:
        case Kind::BadCertificate:
            if (!response) {
                // Qt's words for what went wrong; they may quote the address with its query.
                const QString reason = withoutAddresses(error.message());
                return reason.isEmpty() ? kindName : reason;
            }
            break;
        default:
            break;
    }
    // Other kinds without a response show only the kind's name, capitalised.
    if (!response) {
        return kindName;
    }
    // A 2xx status that still raised an error is reported as an unreadable answer instead of a
    // status line.
    if (response->statusCode >= 200 && response->statusCode < 300) {
        return QStringLiteral("The service's answer could not be read");
    }
    // A 404 with message "Not Found" and body {"detail":"no such scope"} gives "404 Not Found: no
    // such scope".
    QString text = QString::number(response->statusCode);
    if (!response->statusMessage.isEmpty()) {
        text += QLatin1Char(' ') + response->statusMessage;
    }
    // Only a string "detail" inside an object body is appended; any other body adds nothing.
    if (response->data && response->data->is_object()) {
        const auto detail = response->data->find("detail");
        if (detail != response->data->end() && detail->is_string()) {
            text += QStringLiteral(": ") + QString::fromStdString(detail->get<std::string>());
        }
    }
    return text;
}

}  // namespace

Sentence errorSentence(std::exception_ptr error)
{
    if (!error) {
        return Sentence("Unknown error");
    }
    try {
        std::rethrow_exception(error);
    } catch (const brannoc::HttpError& e) {
        // A RequestNotSent cause replaces the HTTP text with its own sentence; any other cause is
        // ignored and the HTTP text is used.
        if (e.cause()) {
            try {
                std::rethrow_exception(e.cause());
            } catch (const RequestNotSent& notSent) {
                return notSent.sentence();
            } catch (...) {
            }
        }
        // simplified collapses line breaks and runs of spaces, so the sentence stays on one line.
        return Sentence(httpErrorText(e).simplified().toStdString());
    } catch (const SentenceError& e) {
        return e.sentence();
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        // Only the first line of what() is kept, so a long multi-line message shows as one line.
        return Sentence(what.section(QLatin1Char('\n'), 0, 0).toStdString());
    } catch (...) {
        return Sentence("Unknown error");
    }
}

QString shortErrorText(std::exception_ptr error)
{
    return shownText(errorSentence(std::move(error)), kMaxLength).simplified();
}

QString shortErrorText(std::exception_ptr error, QMessageLogger::CategoryFunction log)
{
    // The full description goes only to the debug log; the returned text is the same as the
    // one-argument overload gives.
    qCDebug(log).noquote() << describeException(error);
    return shortErrorText(std::move(error));
}

bool serviceNotReached(std::exception_ptr error)
{
    using Kind = brannoc::HttpErrorKind;
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const brannoc::HttpError& e) {
        // A connection error raised after a connection was made counts as a service that was
        // reached, so it returns false.
        return !e.connectionMade() &&
               (e.kind() == Kind::ConnectionError || e.kind() == Kind::ConnectionTimeout ||
                e.kind() == Kind::BadCertificate);
    } catch (...) {
    }
    return false;
}

QString noAnswerText(std::exception_ptr error)
{
    using Kind = brannoc::HttpErrorKind;
    if (!error) {
        return QString();
    }
    std::optional<brannoc::HttpError> failure;
    try {
        std::rethrow_exception(error);
    } catch (const brannoc::HttpError& e) {
        // The error is copied into the optional so the checks below can run outside the catch
        // block.
        failure = e;
    } catch (...) {
    }
    // Any response, a too-large answer, a cancellation, an unknown kind or a failure that is not
    // an HTTP error gives empty text.
    if (!failure || failure->response() || failure->kind() == Kind::TooLarge ||
        failure->kind() == Kind::Cancel || failure->kind() == Kind::Unknown) {
        return QString();
    }
    // The service's root as configured, or the origin of an absolute address.
    const brannoc::RequestOptions& request = failure->requestOptions();
    QUrl address = QUrl(request.baseUrl);
    if (request.baseUrl.isEmpty()) {
        address = request.uri();
        address.setPath(QString());
    } else if (address.path() == QLatin1String("/")) {
        address.setPath(QString());
    }
    const QString where = address.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery |
                                           QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    return (serviceNotReached(error)
                ? QStringLiteral("The service at %1 could not be reached: ")
                : QStringLiteral("No whole answer came from the service at %1: "))
               .arg(where) +
           shortErrorText(error);
}

}  // namespace sorvan::app
