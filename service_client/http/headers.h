#pragma once

#include <QByteArray>
#include <QList>
#include <optional>
#include <utility>
#include <vector>

namespace brannoc {

// HTTP header fields in the order they were added. Names compare without
// regard to case, as HTTP wants; `set` replaces every field of that name.
class Headers
{
public:
    using Entry = std::pair<QByteArray, QByteArray>;

    Headers() = default;
    Headers(std::initializer_list<Entry> entries);

    void set(const QByteArray& name, const QByteArray& value);
    void add(const QByteArray& name, const QByteArray& value);
    void remove(const QByteArray& name);
    bool contains(const QByteArray& name) const;
    // The first field of that name.
    std::optional<QByteArray> value(const QByteArray& name) const;
    QList<QByteArray> values(const QByteArray& name) const;

    const std::vector<Entry>& entries() const { return _entries; }
    bool isEmpty() const { return _entries.empty(); }
    size_t size() const { return _entries.size(); }

    bool operator==(const Headers&) const = default;

private:
    std::vector<Entry> _entries;
};

}  // namespace brannoc
