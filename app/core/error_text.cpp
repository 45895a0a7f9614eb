#include "app/core/error_text.h"

#include "common/bounded_text.h"
#include "service_client/http/http_error.h"

#include <nlohmann/json.hpp>

namespace sorvan::app {

namespace {

constexpr int kMaxLength = 120;

QString capitalised(QString text)
{
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

QString httpErrorText(const brannoc::HttpError& error)
{
    const auto& response = error.response();
    if (error.kind() == brannoc::HttpErrorKind::TooLarge) {
        return error.message();  // no address in it
    }
    if (!response) {
        // Transport messages quote the address with its query; the kind alone is safe.
        return capitalised(QString::fromLatin1(brannoc::httpErrorKindName(error.kind())));
    }
    if (response->statusCode >= 200 && response->statusCode < 300) {
        return QStringLiteral("The service's answer could not be read");
    }
    QString text = QString::number(response->statusCode);
    if (!response->statusMessage.isEmpty()) {
        text += QLatin1Char(' ') + response->statusMessage;
    }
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
        return Sentence(httpErrorText(e).simplified().toStdString());
    } catch (const SentenceError& e) {
        return e.sentence();
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        return Sentence(what.section(QLatin1Char('\n'), 0, 0).toStdString());
    } catch (...) {
        return Sentence("Unknown error");
    }
}

QString shortErrorText(std::exception_ptr error)
{
    return shownText(errorSentence(std::move(error)), kMaxLength).simplified();
}

}  // namespace sorvan::app
