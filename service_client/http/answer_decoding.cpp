#include "service_client/http/answer_decoding.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "service_client/model/json_value.h"
#include "service_client/model/model_errors.h"

namespace brannoc {

namespace {

bool isJsonMime(const QByteArray& contentType)
{
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

// The body as JSON (discarded when it is not valid JSON). With a reader, the elements of an array
// body go to it as they are parsed and are not kept; should it throw, the body is parsed whole.
nlohmann::ordered_json parseJson(const QByteArray& body, const ArrayElementReader& reader)
{
    using Json = nlohmann::ordered_json;
    if (!reader) {
        return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    }
    struct ReaderFailed
    {
    };
    bool topIsArray = false;
    const Json::parser_callback_t handOver = [&](int depth, Json::parse_event_t event,
                                                 Json& value) {
        if (depth == 0) {
            topIsArray = topIsArray || event == Json::parse_event_t::array_start;
            return true;
        }
        const bool elementDone = event == Json::parse_event_t::object_end ||
                                 event == Json::parse_event_t::array_end ||
                                 event == Json::parse_event_t::value;
        if (!topIsArray || depth != 1 || !elementDone) {
            return true;
        }
        try {
            reader(std::move(value));
        } catch (...) {
            throw ReaderFailed{};
        }
        return false;
    };
    try {
        return Json::parse(body.constBegin(), body.constEnd(), handOver, false);
    } catch (const ReaderFailed&) {
        return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    }
}

}  // namespace

bool decodeAnswer(HttpResponse& response, ResponseType type, const ArrayElementReader& reader)
{
    if (response.body.isEmpty() || type == ResponseType::Bytes) {
        return true;
    }
    bool decodable = true;
    const QByteArray contentType = response.headers.value("Content-Type").value_or(QByteArray());
    if (type == ResponseType::Json && isJsonMime(contentType)) {
        // A body nested far too deep would overflow the stack in the parser; one with a NUL byte
        // would pass up to it.
        bool refused = false;
        try {
            JsonValue::checkBeforeParsing(
                std::string_view(response.body.constData(), size_t(response.body.size())));
        } catch (const JsonParseError&) {
            refused = true;
        }
        auto parsed = refused ? nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded)
                              : parseJson(response.body, reader);
        if (parsed.is_discarded()) {
            decodable = false;
        } else {
            response.data = std::make_shared<const nlohmann::ordered_json>(std::move(parsed));
        }
    }
    if (!response.data) {
        // Text as received (invalid UTF-8 replaced), so nothing is lost.
        response.data = std::make_shared<const nlohmann::ordered_json>(
            QString::fromUtf8(response.body).toStdString());
    }
    return decodable;
}

}  // namespace brannoc
