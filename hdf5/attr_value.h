#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace sorvan::h5 {

class H5Dataset;
class H5Group;
struct AttrValue;

using AttrList = std::vector<AttrValue>;
// Compound members in their declared order.
using AttrMap = std::vector<std::pair<std::string, AttrValue>>;

// What an attribute read gives. Texts are UTF-8. Referenced objects are new open objects owned
// by the value (and so by whoever keeps it).
struct AttrValue
{
    using Variant = std::variant<std::int64_t, double, std::string, AttrList, AttrMap,
                                 std::shared_ptr<H5Dataset>, std::shared_ptr<H5Group>>;
    Variant value;

    AttrValue() : value(std::int64_t{0}) {}
    AttrValue(std::int64_t v) : value(v) {}
    AttrValue(double v) : value(v) {}
    AttrValue(std::string v) : value(std::move(v)) {}
    AttrValue(AttrList v) : value(std::move(v)) {}
    AttrValue(AttrMap v) : value(std::move(v)) {}
    AttrValue(std::shared_ptr<H5Dataset> v) : value(std::move(v)) {}
    AttrValue(std::shared_ptr<H5Group> v) : value(std::move(v)) {}

    template <typename T>
    bool is() const noexcept
    {
        return std::holds_alternative<T>(value);
    }
    // Throws std::bad_variant_access when the value holds another kind.
    template <typename T>
    const T& as() const
    {
        return std::get<T>(value);
    }

    bool isInt() const noexcept { return is<std::int64_t>(); }
    bool isFloat() const noexcept { return is<double>(); }
    bool isText() const noexcept { return is<std::string>(); }
    bool isList() const noexcept { return is<AttrList>(); }
    bool isMap() const noexcept { return is<AttrMap>(); }
    bool isDataset() const noexcept { return is<std::shared_ptr<H5Dataset>>(); }
    bool isGroup() const noexcept { return is<std::shared_ptr<H5Group>>(); }

    std::int64_t toInt() const { return as<std::int64_t>(); }
    double toFloat() const { return as<double>(); }
    const std::string& text() const { return as<std::string>(); }
    const AttrList& list() const { return as<AttrList>(); }
    const AttrMap& map() const { return as<AttrMap>(); }
    const std::shared_ptr<H5Dataset>& dataset() const { return as<std::shared_ptr<H5Dataset>>(); }
    const std::shared_ptr<H5Group>& group() const { return as<std::shared_ptr<H5Group>>(); }

    // A compound member by name, or nullptr when this is no map or has no such member.
    const AttrValue* member(const std::string& name) const;

    // "int", "float", "text", "list", "map", "dataset" or "group".
    const char* kindName() const noexcept;
};

}  // namespace sorvan::h5
