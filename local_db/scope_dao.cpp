/*
 * Gets a scope's id by uuid, inserting the value set when no row matches, or inserts it outright;
 * the coroutine forms hand the work to the database worker.
 */
#include "local_db/scope_dao.h"


#include "common/trace.h"
#include "local_db/dao_support.h"
#include "local_db/sorvan_db.h"

namespace sorvan::db {

int64_t ScopeDao::getOrCreateOn(SqliteConnection& connection, const ScopesCompanion& values)
{
    // The uuid slot must be set; requiredSlot is given the companion and field names for its
    // failure.
    const std::string& uuid = detail::requiredSlot(values.uuid, "ScopesCompanion", "uuid");
    // The uuid is converted to its SQL form before being compared with the stored column.
    if (auto id = detail::lookupId<Scope>(
            connection, "\"scopes\".\"uuid\" = ? AND \"scopes\".\"uuid\" IS NOT NULL",
            {UUIDTypeConverter::toSql(uuid)}))
        return *id;
    traceLine("did not find scope with uuid: " + uuid);
    // Reached only when no row matched; returns the id produced by the insert.
    return insertValues(connection, values);
}

QCoro::Task<int64_t> ScopeDao::getOrCreate(ScopesCompanion values)
{
    // Lookup and insert run together as one job on the worker.
    return detail::getOrCreateOnWorker(_db.executor(), std::move(values), &ScopeDao::getOrCreateOn);
}

QCoro::Task<int64_t> ScopeDao::create(ScopesCompanion values)
{
    return detail::insertOnWorker(_db.executor(), std::move(values));
}

}  // namespace sorvan::db
