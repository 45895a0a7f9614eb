#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>

#include "local_db/companions.h"

namespace sorvan::db {

class SorvanDb;
class SqliteConnection;

class ScopeDao
{
public:
    explicit ScopeDao(SorvanDb& db) : _db(db) {}

    // Id of the scope with the value set's uuid; inserts the value set when
    // there is none (printing "did not find scope with uuid: <uuid>"). Never
    // changes a stored scope. Lookup and insert are one step on the worker.
    QCoro::Task<int64_t> getOrCreate(ScopesCompanion values);
    QCoro::Task<int64_t> create(ScopesCompanion values);

    // The same, for code already running on the worker.
    static int64_t getOrCreateOn(SqliteConnection& connection, const ScopesCompanion& values);

private:
    SorvanDb& _db;
};

}  // namespace sorvan::db
