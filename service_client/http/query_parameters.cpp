/*
 * Keeps a query as an ordered name/value list with unique names and renders it as query text.
 * encoded() walks the entries in order and expands list values into repeated names. It converts
 * each value with queryValueText and percent-encodes both name and value with
 * percentEncodeComponent, which also serves form bodies.
 */
#include "service_client/http/query_parameters.h"

#include <QLocale>
#include <algorithm>

namespace brannoc {

// Goes through set(), so a repeated name keeps its first position with the last value:
// {{"a",1},{"b",2},{"a",3}} encodes as a=3&b=2.
QueryParameters::QueryParameters(std::initializer_list<Entry> entries)
{
    for (const auto& [name, value] : entries) {
        set(name, value);
    }
}

void QueryParameters::set(const QString& name, const QVariant& value)
{
    for (auto& e : _entries) {
        if (e.first == name) {
            e.second = value;
            return;
        }
    }
    _entries.emplace_back(name, value);
}

void QueryParameters::remove(const QString& name)
{
    // Removes every entry with that name; an absent name changes nothing.
    std::erase_if(_entries, [&](const Entry& e) { return e.first == name; });
}

bool QueryParameters::contains(const QString& name) const
{
    return std::any_of(_entries.begin(), _entries.end(),
                       [&](const Entry& e) { return e.first == name; });
}

QVariant QueryParameters::value(const QString& name) const
{
    for (const auto& e : _entries) {
        if (e.first == name) {
            return e.second;
        }
    }
    // An absent name yields an invalid QVariant, which queryValueText turns into empty text.
    return {};
}

QStringList QueryParameters::names() const
{
    QStringList out;
    for (const auto& e : _entries) {
        out.append(e.first);
    }
    return out;
}

QByteArray QueryParameters::encoded() const
{
    QByteArray out;
    auto append = [&](const QString& name, const QVariant& v) {
        if (!out.isEmpty()) {
            out += '&';
        }
        out += percentEncodeComponent(name, false);
        out += '=';
        out += percentEncodeComponent(queryValueText(v), false);
    };
    for (const auto& [name, value] : _entries) {
        // A list writes one pair per item: {"id", QStringList{"1","2"}} gives id=1&id=2. An empty
        // list writes nothing for that name.
        if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
            for (const QVariant& item : value.toList()) {
                append(name, item);
            }
        } else {
            append(name, value);
        }
    }
    return out;
}

QByteArray percentEncodeComponent(const QString& text, bool spaceAsPlus)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    // Works on UTF-8 bytes, so a multibyte character becomes several escapes: "é" (C3 A9) gives
    // %C3%A9.
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else if (c == ' ' && spaceAsPlus) {
            out += '+';
        } else {
            out += '%';
            // High nibble first, then low: byte 0x20 gives "%20".
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return out;
}

QString queryValueText(const QVariant& value)
{
    // Null or invalid values still produce a pair, written as "name=".
    if (!value.isValid() || value.isNull()) {
        return QString();
    }
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QMetaType::Double:
        case QMetaType::Float:
            // Shortest round-trip form: 0.1 gives "0.1", not its long binary expansion.
            // QString::number ignores the locale, so the decimal mark is always '.'.
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        default:
            return value.toString();
    }
}

}  // namespace brannoc
