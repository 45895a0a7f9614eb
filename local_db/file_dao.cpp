/*
 * Reads and writes file version rows, each identified by a file uuid plus a version id.
 * getOrCreateOn looks the pair up and inserts only when it finds no row. updateFile sets only the
 * status column to available for one version. It submits through the executor's lasting path,
 * which waits out another program holding the database, and calls onHeld while it waits.
 */
#include "local_db/file_dao.h"

#include <string>

#include "common/trace.h"
#include "local_db/dao_support.h"
#include "local_db/sorvan_db.h"

namespace sorvan::db {

int64_t FileDao::getOrCreateOn(SqliteConnection& connection, const FilesCompanion& values)
{
    // Both slots are required because together they name one version.
    const std::string& uuid = detail::requiredSlot(values.uuid, "FilesCompanion", "uuid");
    const int64_t version = detail::requiredSlot(values.versionId, "FilesCompanion", "versionId");
    if (auto id = detail::lookupId<File>(connection,
                                         "\"files\".\"uuid\" = ? AND \"files\".\"uuid\" IS NOT "
                                         "NULL AND \"files\".\"version_id\" = ?",
                                         {UUIDTypeConverter::toSql(uuid), version}))
        return *id;
    return insertValues(connection, values);
}

QCoro::Task<int64_t> FileDao::getOrCreate(FilesCompanion values)
{
    return detail::getOrCreateOnWorker(_db.executor(), std::move(values), &FileDao::getOrCreateOn);
}

QCoro::Task<int64_t> FileDao::insertFile(FilesCompanion values)
{
    return detail::insertOnWorker(_db.executor(), std::move(values));
}

QCoro::Task<void> FileDao::updateFile(std::string uuid, int64_t versionId,
                                      std::function<void()> onHeld)
{
    // Only the status slot is present, so the UPDATE sets that one column.
    const FilesCompanion values{.status = FileStatus::available};
    // Converted before the job is submitted, so a uuid the converter rejects fails in the caller.
    std::string stored = UUIDTypeConverter::toSql(uuid);
    // The companion tool takes a version whose row is not available for missing, so the mark
    // waits out a tool that holds the database for longer than the busy wait.
    QFuture<void> job = _db.executor().submitLasting(
        "marking version " + std::to_string(versionId) + " of file " + uuid + " available",
        [values, stored = std::move(stored), versionId](SqliteConnection& c) {
            // changed is the number of matching rows: 0 when that uuid and version are not stored,
            // which is not an error here.
            const int64_t changed = updateValues(
                c, values, "\"uuid\" = ? AND \"uuid\" IS NOT NULL AND \"version_id\" = ?",
                {stored, versionId});
            traceLine("file updated with id: " + std::to_string(changed));
        },
        std::move(onHeld));
    co_await job;
}

}  // namespace sorvan::db
