/*
 * Finds or inserts a dataset attribute row identified by scope id, key and value. getOrCreateOn
 * does the lookup and, if that finds nothing, the insert on a connection it is given, and the
 * coroutine methods hand it, or a plain insert, to the database executor.
 */
#include "local_db/dataset_did_dao.h"

#include "local_db/dao_support.h"
#include "local_db/sorvan_db.h"

namespace sorvan::db {

int64_t DatasetDIDDao::getOrCreateOn(SqliteConnection& connection,
                                     const DatasetAttrsCompanion& values)
{
    // All three slots must be present, since together they identify the attribute.
    const int64_t scopeId =
        detail::requiredSlot(values.scopeId, "DatasetAttrsCompanion", "scopeId");
    const std::string& key = detail::requiredSlot(values.key, "DatasetAttrsCompanion", "key");
    const std::string& value = detail::requiredSlot(values.value, "DatasetAttrsCompanion", "value");
    // Key and value are compared as stored text, with no uuid conversion.
    if (auto id = detail::lookupId<DatasetAttr>(connection,
                                                "\"dataset_attr\".\"scope_id\" = ? AND "
                                                "\"dataset_attr\".\"key\" = ? AND "
                                                "\"dataset_attr\".\"value\" = ?",
                                                {scopeId, key, value}))
        return *id;
    // insertValues runs the verification checks, so an over-long key or value fails here.
    return insertValues(connection, values);
}

QCoro::Task<int64_t> DatasetDIDDao::getOrCreate(DatasetAttrsCompanion values)
{
    return detail::getOrCreateOnWorker(_db.executor(), std::move(values),
                                       &DatasetDIDDao::getOrCreateOn);
}

QCoro::Task<int64_t> DatasetDIDDao::create(DatasetAttrsCompanion values)
{
    return detail::insertOnWorker(_db.executor(), std::move(values));
}

}  // namespace sorvan::db
