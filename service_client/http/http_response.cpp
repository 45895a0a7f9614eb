/*
 * Turns the decoded JSON body into text for callers, either one member of an object body or the
 * whole body. Both give empty results when no body was decoded.
 */
#include "service_client/http/http_response.h"

#include <nlohmann/json.hpp>

namespace brannoc {

std::optional<QString> HttpResponse::dataMember(std::string_view key) const
{
    if (!data || !data->is_object()) {
        return std::nullopt;
    }
    auto it = data->find(key);
    if (it == data->end()) {
        return std::nullopt;
    }
    // A string member comes back without quotes. A number 5 comes back as "5", and an object as
    // its compact JSON dump.
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return QString::fromStdString(it->dump());
}

QString HttpResponse::dataText() const
{
    if (!data) {
        return QString();
    }
    return QString::fromStdString(data->dump());
}

}  // namespace brannoc
