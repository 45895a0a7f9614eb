#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>

#include "local_db/companions.h"

namespace sorvan::db {

class SorvanDb;
class SqliteConnection;

// Dataset attributes (key and value within a scope).
class DatasetDIDDao
{
public:
    explicit DatasetDIDDao(SorvanDb& db) : _db(db) {}

    // Id of the attribute with the value set's scope, key and value; inserts
    // it when missing. Lookup and insert are one step on the worker.
    QCoro::Task<int64_t> getOrCreate(DatasetAttrsCompanion values);
    QCoro::Task<int64_t> create(DatasetAttrsCompanion values);

    static int64_t getOrCreateOn(SqliteConnection& connection, const DatasetAttrsCompanion& values);

private:
    SorvanDb& _db;
};

}  // namespace sorvan::db
