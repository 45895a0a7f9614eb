/*
 * Holds the out-of-line helpers that record.h declares: the column description for the implicit
 * row id, JSON string quoting, and the error for a null in a non-null column.
 */
#include "local_db/record.h"

#include <nlohmann/json.hpp>

namespace sorvan::db::detail {

const ColumnDef& rowidColumn()
{
    // A fixed column named rowid with Integer encoding, returned by reference so callers can tell
    // it apart by its address.
    static const ColumnDef c{"rowid", "rowid", "INTEGER",         false,       false, false,
                             "",      "",      Encoding::Integer, std::nullopt};
    return c;
}

std::string jsonString(std::string_view text)
{
    // The replace handler puts U+FFFD in place of invalid UTF-8 instead of throwing; ensure_ascii
    // is off, so other non-ASCII text stays as UTF-8.
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void nullInNotNull(const TableDef& table, const ColumnDef& column)
{
    // Names the column as "table"."column" in the message.
    throw ReadError("Null value in the non-null column \"" + table.sqlName + "\".\"" +
                    column.sqlName + "\"");
}

}  // namespace sorvan::db::detail
