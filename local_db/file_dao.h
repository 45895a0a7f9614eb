#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <string>

#include "local_db/companions.h"

namespace sorvan::db {

class SorvanDb;
class SqliteConnection;

class FileDao
{
public:
    explicit FileDao(SorvanDb& db) : _db(db) {}

    // Id of the version with the value set's uuid and version id; inserts it
    // when missing. A stored version is never changed.
    QCoro::Task<int64_t> getOrCreate(FilesCompanion values);
    QCoro::Task<int64_t> insertFile(FilesCompanion values);
    // Marks that version available and prints "file updated with id: <rows changed>". Lasting
    // work: while another program holds the database it is tried again, and it completes once
    // written. `onHeld` is called on the database worker when the mark starts waiting for the
    // hold (DatabaseExecutor::submitLasting).
    QCoro::Task<void> updateFile(std::string uuid, int64_t versionId,
                                 std::function<void()> onHeld = {});

    static int64_t getOrCreateOn(SqliteConnection& connection, const FilesCompanion& values);

private:
    SorvanDb& _db;
};

}  // namespace sorvan::db
