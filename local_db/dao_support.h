#pragma once

// Shared pieces of the data-access objects (not part of the public API).

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "local_db/database_executor.h"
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

// Runs getOrCreateOn(connection, values) on the worker in one transaction, so
// that nothing can slip in between the lookup and the insert.
template <class C>
QCoro::Task<int64_t> getOrCreateOnWorker(DatabaseExecutor& executor, C values,
                                         int64_t (*getOrCreateOn)(SqliteConnection&, const C&))
{
    auto job = executor.submit([values = std::move(values), getOrCreateOn](SqliteConnection& c) {
        Transaction tx(c);
        const int64_t id = getOrCreateOn(c, values);
        tx.commit();
        return id;
    });
    co_return co_await job;
}

// A verified insert of the value set on the worker; gives the new row id.
template <class C>
QCoro::Task<int64_t> insertOnWorker(DatabaseExecutor& executor, C values)
{
    auto job = executor.submit(
        [values = std::move(values)](SqliteConnection& c) { return insertValues(c, values); });
    co_return co_await job;
}

}  // namespace sorvan::db::detail
