#include "local_db/sorvan_db.h"

#include "common/trace.h"
#include "local_db/dataset_dao.h"
#include "local_db/dataset_did_dao.h"
#include "local_db/file_dao.h"
#include "local_db/record.h"
#include "local_db/scope_dao.h"
#include "local_db/tables.h"
#include "local_db/utility/folders.h"

namespace sorvan::db {

std::shared_ptr<DatabaseExecutor> openConnection()
{
    traceLine("open connection called");
    // The folder is looked up when the file is opened, not now.
    return std::make_shared<DatabaseExecutor>(
        [] { return getSqlDir() + std::string(SorvanDb::fileName); });
}

std::shared_ptr<DatabaseExecutor> openConnectionAt(std::string filePath)
{
    // The path is moved into the capture and returned unchanged on each call.
    return std::make_shared<DatabaseExecutor>([path = std::move(filePath)] { return path; });
}

SorvanDb::SorvanDb(std::shared_ptr<DatabaseExecutor> executor) : _executor(std::move(executor))
{
    // Kept in allTableDefs() order, because the header's accessors index _tables 0 to 11.
    for (const TableDef* def : allTableDefs())
        _tables.emplace_back(*def);
    // Each DAO receives *this and is owned through a unique_ptr, so it lives exactly as long as
    // this object.
    _executor->setSetup(&SorvanDb::migrate);
}

SorvanDb::~SorvanDb() = default;

DatasetDao& SorvanDb::datasetDao()
{
    // The DAO is built on the first call and reused afterwards.
    if (!_datasetDao)
        _datasetDao = std::make_unique<DatasetDao>(*this);
    return *_datasetDao;
}

ScopeDao& SorvanDb::scopeDao()
{
    if (!_scopeDao)
        _scopeDao = std::make_unique<ScopeDao>(*this);
    return *_scopeDao;
}

FileDao& SorvanDb::fileDao()
{
    if (!_fileDao)
        _fileDao = std::make_unique<FileDao>(*this);
    return *_fileDao;
}

DatasetDIDDao& SorvanDb::datasetDIDDao()
{
    if (!_datasetDIDDao)
        _datasetDIDDao = std::make_unique<DatasetDIDDao>(*this);
    return *_datasetDIDDao;
}

QCoro::Task<void> SorvanDb::addAelmbicVersionNumber()
{
    auto job = _executor->submit([](SqliteConnection& c) { stampRevision(c); });
    co_await job;
}

void SorvanDb::stampRevision(SqliteConnection& connection)
{
    const AlembicVersionsCompanion values{.versionNum = std::string(alembicRevision)};
    // Runs the check first, so a failing check throws before any statement is sent.
    verifyOrThrow(values, true);
    // Only into an empty table: a file the companion tool has moved on keeps its revision.
    connection.run(
        "INSERT INTO \"alembic_version\" (\"version_num\") SELECT ? WHERE NOT EXISTS "
        "(SELECT 1 FROM \"alembic_version\")",
        {std::get<std::string>(toColumns(values).front().value)});
}

void SorvanDb::migrate(SqliteConnection& connection)
{
    // Yields one row holding one integer; a newly created file reads 0.
    const ResultSet version = connection.query("PRAGMA user_version");
    const int64_t stored = std::get<int64_t>(version.row(0).at(0));
    if (stored == 0) {
        // commit is reached only when every CREATE statement succeeded.
        Transaction tx(connection);
        for (const TableDef* def : allTableDefs())
            connection.execute(def->createStatement());
        tx.commit();
    } else if (stored != schemaVersion) {
        throw SchemaVersionError(
            "The schema version was raised without upgrade steps: the file has "
            "version " +
            std::to_string(stored) + ", this program knows " + std::to_string(schemaVersion) + ".");
    }
    connection.execute("PRAGMA foreign_keys = ON");
    stampRevision(connection);
    // Only a version-0 file reaches this point with a mismatch, so it goes from 0 to 1; a
    // version-1 file skips the write.
    if (stored != schemaVersion)
        connection.execute("PRAGMA user_version = " + std::to_string(schemaVersion));
}

}  // namespace sorvan::db
