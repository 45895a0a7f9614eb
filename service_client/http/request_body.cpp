/*
 * Each factory sets the kind and keeps either bytes or form fields. encoded() and
 * defaultContentType() derive the wire bytes and the content type from that kind.
 */
#include "service_client/http/request_body.h"

#include "service_client/http/query_parameters.h"

namespace brannoc {

RequestBody RequestBody::json(QByteArray jsonText)
{
    RequestBody b;
    b._kind = Kind::Json;
    b._bytes = std::move(jsonText);
    return b;
}

RequestBody RequestBody::form(FormFields fields)
{
    RequestBody b;
    b._kind = Kind::Form;
    b._fields = std::move(fields);
    return b;
}

RequestBody RequestBody::raw(QByteArray bytes, QByteArray contentType)
{
    RequestBody b;
    b._kind = Kind::Raw;
    b._bytes = std::move(bytes);
    b._contentType = std::move(contentType);
    return b;
}

QByteArray RequestBody::encoded() const
{
    // JSON and raw bodies go out exactly as given. A None body has empty bytes, so it sends
    // nothing.
    if (_kind != Kind::Form) {
        return _bytes;
    }
    QByteArray out;
    for (const auto& [name, value] : _fields) {
        if (!out.isEmpty()) {
            out += '&';
        }
        // Blanks become "+": the field ("q", "a b&c") encodes as q=a+b%26c.
        out += percentEncodeComponent(name, true);
        out += '=';
        out += percentEncodeComponent(value, true);
    }
    return out;
}

QByteArray RequestBody::defaultContentType() const
{
    switch (_kind) {
        case Kind::Json:
            return "application/json";
        case Kind::Form:
            return "application/x-www-form-urlencoded";
        case Kind::Raw:
            return _contentType;
        // None gives an empty type, so the body implies no content type.
        case Kind::None:
            break;
    }
    return {};
}

}  // namespace brannoc
