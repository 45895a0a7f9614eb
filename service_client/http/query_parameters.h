#pragma once

#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace brannoc {

// The query of a request: names with values in the order they were set.
// Values are texts, integers, reals or booleans (a list repeats the name).
class QueryParameters
{
public:
    using Entry = std::pair<QString, QVariant>;

    QueryParameters() = default;
    QueryParameters(std::initializer_list<Entry> entries);

    // Replaces the value of an existing name in place, else appends.
    void set(const QString& name, const QVariant& value);
    void remove(const QString& name);
    bool contains(const QString& name) const;
    QVariant value(const QString& name) const;

    const std::vector<Entry>& entries() const { return _entries; }
    bool isEmpty() const { return _entries.empty(); }
    size_t size() const { return _entries.size(); }
    QStringList names() const;

    // "a=1&b=x%20y": every character outside the unreserved set is
    // percent-encoded, so "+", "&" and "=" in values survive.
    QByteArray encoded() const;

private:
    std::vector<Entry> _entries;
};

// Percent-encodes all but A-Z a-z 0-9 "-._~" of the UTF-8 form. With
// `spaceAsPlus` a blank becomes "+" (form bodies), else "%20".
QByteArray percentEncodeComponent(const QString& text, bool spaceAsPlus);

// The text a query or form value is sent as.
QString queryValueText(const QVariant& value);

}  // namespace brannoc
