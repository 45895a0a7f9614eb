#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace sorvan::db {

// A value as SQLite hands it over or takes it as a bound parameter. Blobs
// arrive as their bytes in a std::string; nothing here writes one.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;

inline bool isNull(const SqlValue& v)
{
    return std::holds_alternative<std::monostate>(v);
}

// The text form SQLite itself would give the value (NULL gives "").
std::string sqlValueText(const SqlValue& v);

// Columns to write, in table order, under their SQL names.
struct BoundColumn
{
    std::string name;
    SqlValue value;
};
using ColumnMap = std::vector<BoundColumn>;

}  // namespace sorvan::db
