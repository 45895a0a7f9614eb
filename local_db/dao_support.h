#pragma once

// Shared pieces of the data-access objects (not part of the public API).

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "local_db/record.h"

namespace sorvan::db::detail {

template <class T>
const T& requiredSlot(const ColumnSlot<T>& slot, const char* valueSet, const char* member)
{
    if (!slot.present())
        throw std::invalid_argument(std::string(valueSet) + " needs " + member +
                                    " for this operation");
    return slot.value();
}

// The id of the one row of R's table matching `where`, if any; more than one fails.
template <class R>
std::optional<int64_t> lookupId(SqliteConnection& connection, const std::string& where,
                                const std::vector<SqlValue>& params)
{
    const TableDef& table = RecordTraits<R>::table();
    const ResultSet rows = connection.query("SELECT " + prefixedSelectList(table) + " FROM " +
                                                quoteIdentifier(table.sqlName) + " WHERE " + where,
                                            params);
    if (rows.empty())
        return std::nullopt;
    if (rows.size() > 1)
        throw std::runtime_error("Too many elements");
    return readRecord<R>(rows.row(0), table.sqlName).id;
}

}  // namespace sorvan::db::detail
