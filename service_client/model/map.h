#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brannoc {

// Map from text keys to values that keeps insertion order, as the wire does:
// a map read from JSON is written back with its keys in the order read.
// Equality ignores order (equal key sets with equal values).
template <class V>
class Map
{
public:
    using Entry = std::pair<std::string, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    Map() = default;
    Map(std::initializer_list<Entry> entries)
    {
        for (const auto& e : entries)
            set(e.first, e.second);
    }

    // Replaces the value of an existing key in place, else appends.
    void set(std::string key, V value)
    {
        if (V* v = findMutable(key))
            *v = std::move(value);
        else
            _entries.emplace_back(std::move(key), std::move(value));
    }
    bool erase(std::string_view key)
    {
        auto it = std::find_if(_entries.begin(), _entries.end(),
                               [&](const Entry& e) { return e.first == key; });
        if (it == _entries.end())
            return false;
        _entries.erase(it);
        return true;
    }
    void clear() { _entries.clear(); }

    const V* find(std::string_view key) const
    {
        for (const auto& e : _entries)
            if (e.first == key)
                return &e.second;
        return nullptr;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const V& at(std::string_view key) const
    {
        if (const V* v = find(key))
            return *v;
        throw std::out_of_range("no such key: " + std::string(key));
    }
    // Inserts a default value for a missing key.
    V& operator[](std::string_view key)
    {
        if (V* v = findMutable(key))
            return *v;
        _entries.emplace_back(std::string(key), V{});
        return _entries.back().second;
    }

    size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }
    const std::vector<Entry>& entries() const { return _entries; }

    bool operator==(const Map& other) const
    {
        if (size() != other.size())
            return false;
        for (const auto& e : _entries) {
            const V* v = other.find(e.first);
            if (!v || !(*v == e.second))
                return false;
        }
        return true;
    }

private:
    V* findMutable(std::string_view key)
    {
        for (auto& e : _entries)
            if (e.first == key)
                return &e.second;
        return nullptr;
    }

    std::vector<Entry> _entries;
};

template <class T>
using List = std::vector<T>;
using StringList = std::vector<std::string>;
using StringMap = Map<std::string>;
using StringListMap = Map<StringList>;

}  // namespace brannoc
