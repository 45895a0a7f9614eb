#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "service_client/http/headers.h"
#include "service_client/http/request_options.h"

namespace brannoc {

// What every response carries besides its data.
struct ResponseInfo
{
    RequestOptions requestOptions;  // the request as it finally went out
    int statusCode = 0;
    QString statusMessage;
    Headers headers;
    bool isRedirect = false;  // true when redirects were followed
    std::vector<RedirectRecord> redirects;
    QVariantMap extra;  // the request's extra map
    QUrl realUri;       // the address that answered
};

// A response as the HTTP client hands it over.
struct HttpResponse : ResponseInfo
{
    QByteArray body;  // the bytes received (empty for downloads into a file)
    // Decoded body: JSON for a JSON content type, else the text as a JSON
    // string; null for an empty body or ResponseType::Bytes.
    std::shared_ptr<const nlohmann::ordered_json> data;

    bool hasData() const { return data != nullptr; }
    // The member `key` of an object body as text (a string member as is,
    // others as JSON text); none when there is no such member.
    std::optional<QString> dataMember(std::string_view key) const;
    // The decoded body as JSON text ("" when there is none).
    QString dataText() const;
};

// The result of an endpoint: the decoded value, absent for an empty body.
template <class T>
struct TypedResponse : ResponseInfo
{
    std::optional<T> data;

    TypedResponse() = default;
    TypedResponse(const ResponseInfo& info, std::optional<T> value)
        : ResponseInfo(info), data(std::move(value))
    {}
};

}  // namespace brannoc
