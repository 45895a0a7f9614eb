#include "local_db/scope_dao.h"

#include <iostream>

#include "local_db/dao_support.h"
#include "local_db/sorvan_db.h"

namespace sorvan::db {

int64_t ScopeDao::getOrCreateOn(SqliteConnection& connection, const ScopesCompanion& values)
{
    const std::string& uuid = detail::requiredSlot(values.uuid, "ScopesCompanion", "uuid");
    if (auto id = detail::lookupId<Scope>(
            connection, "\"scopes\".\"uuid\" = ? AND \"scopes\".\"uuid\" IS NOT NULL",
            {UUIDTypeConverter::toSql(uuid)}))
        return *id;
    std::cout << "did not find scope with uuid: " << uuid << std::endl;
    return insertValues(connection, values);
}

QCoro::Task<int64_t> ScopeDao::getOrCreate(ScopesCompanion values)
{
    auto job = _db.executor().submit([values = std::move(values)](SqliteConnection& c) {
        Transaction tx(c);
        const int64_t id = getOrCreateOn(c, values);
        tx.commit();
        return id;
    });
    co_return co_await job;
}

QCoro::Task<int64_t> ScopeDao::create(ScopesCompanion values)
{
    auto job = _db.executor().submit(
        [values = std::move(values)](SqliteConnection& c) { return insertValues(c, values); });
    co_return co_await job;
}

}  // namespace sorvan::db
