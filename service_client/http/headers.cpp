/*
 * Keeps header fields as an ordered vector of name and value pairs, and every lookup matches names
 * without regard to case through sameName. add always appends, so repeated fields are kept. set
 * folds all fields of one name into the position of the first. value gives the first match, and
 * values gives every match in order.
 */
#include "service_client/http/headers.h"

#include <algorithm>

namespace brannoc {

namespace {
bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
}  // namespace

// The entries go through add, so duplicate names in the list are all kept.
Headers::Headers(std::initializer_list<Entry> entries)
{
    for (const auto& [name, value] : entries) {
        add(name, value);
    }
}

void Headers::set(const QByteArray& name, const QByteArray& value)
{
    auto first = std::find_if(_entries.begin(), _entries.end(),
                              [&](const Entry& e) { return sameName(e.first, name); });
    if (first == _entries.end()) {
        _entries.emplace_back(name, value);
        return;
    }
    // Keep the position of the first field so the order stays stable.
    first->second = value;
    // Later fields of the same name are dropped after the first is changed. For example, entries
    // a:1, B:2, A:3 with set("a", "x") become a:x, B:2.
    auto rest = std::remove_if(first + 1, _entries.end(),
                               [&](const Entry& e) { return sameName(e.first, name); });
    _entries.erase(rest, _entries.end());
}

void Headers::add(const QByteArray& name, const QByteArray& value)
{
    _entries.emplace_back(name, value);
}

void Headers::remove(const QByteArray& name)
{
    // A name that is not there leaves the entries unchanged.
    std::erase_if(_entries, [&](const Entry& e) { return sameName(e.first, name); });
}

bool Headers::contains(const QByteArray& name) const
{
    return std::any_of(_entries.begin(), _entries.end(),
                       [&](const Entry& e) { return sameName(e.first, name); });
}

// The value is returned by copy; a missing name gives nullopt, while a field with an empty value
// gives an empty array.
std::optional<QByteArray> Headers::value(const QByteArray& name) const
{
    for (const auto& e : _entries) {
        if (sameName(e.first, name)) {
            return e.second;
        }
    }
    return std::nullopt;
}

QList<QByteArray> Headers::values(const QByteArray& name) const
{
    QList<QByteArray> out;
    for (const auto& e : _entries) {
        if (sameName(e.first, name)) {
            out.append(e.second);
        }
    }
    return out;
}

}  // namespace brannoc
