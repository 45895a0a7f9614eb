#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace brannoc {

// What a request carries: nothing, JSON text, an URL-encoded form or raw bytes.
class RequestBody
{
public:
    enum class Kind { None, Json, Form, Raw };
    using FormFields = std::vector<std::pair<QString, QString>>;

    RequestBody() = default;
    static RequestBody json(QByteArray jsonText);
    static RequestBody form(FormFields fields);
    static RequestBody raw(QByteArray bytes, QByteArray contentType);

    Kind kind() const { return _kind; }
    bool isEmpty() const { return _kind == Kind::None; }
    const FormFields& formFields() const { return _fields; }

    // The bytes on the wire. A form is "name=value" pairs joined by "&",
    // each part percent-encoded with blanks as "+".
    QByteArray encoded() const;
    // "application/json", "application/x-www-form-urlencoded", the raw type, or empty.
    QByteArray defaultContentType() const;

private:
    Kind _kind = Kind::None;
    QByteArray _bytes;
    QByteArray _contentType;
    FormFields _fields;
};

}  // namespace brannoc
