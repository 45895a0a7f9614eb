#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "local_db/database_executor.h"
#include "local_db/table.h"

namespace sorvan::db {

class DatasetDao;
class ScopeDao;
class FileDao;
class DatasetDIDDao;

// The stored user version is newer than anything this program can upgrade from.
class SchemaVersionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Prints "open connection called" and gives the lazily opened connection to
// getSqlDir() + "brannoc_db.sql". Nothing is touched until the first statement.
std::shared_ptr<DatabaseExecutor> openConnection();
// The same connection kind on another file (tools and benchmarks).
std::shared_ptr<DatabaseExecutor> openConnectionAt(std::string filePath);

// The local database shared with the companion tool. The application derives
// its one process-wide object from this class.
class SorvanDb
{
public:
    static constexpr int schemaVersion = 1;
    static constexpr std::string_view alembicRevision = "4000a8b9703a";
    static constexpr std::string_view fileName = "brannoc_db.sql";

    // Nothing is opened or created here; the first statement opens the file.
    explicit SorvanDb(std::shared_ptr<DatabaseExecutor> executor);
    virtual ~SorvanDb();
    SorvanDb(const SorvanDb&) = delete;
    SorvanDb& operator=(const SorvanDb&) = delete;

    const TableRef& schemas() const { return _tables[0]; }
    const TableRef& scopes() const { return _tables[1]; }
    const TableRef& datasets() const { return _tables[2]; }
    const TableRef& datasetAttrs() const { return _tables[3]; }
    const TableRef& files() const { return _tables[4]; }
    const TableRef& dsAttrLinks() const { return _tables[5]; }
    const TableRef& users() const { return _tables[6]; }
    const TableRef& tokens() const { return _tables[7]; }
    const TableRef& scopeUserLinks() const { return _tables[8]; }
    const TableRef& alembicVersions() const { return _tables[9]; }
    const TableRef& syncSources() const { return _tables[10]; }
    const TableRef& orlemSyncDatas() const { return _tables[11]; }
    // The twelve tables in creation order.
    const std::vector<TableRef>& allSchemaEntities() const { return _tables; }

    DatasetDao& datasetDao();
    ScopeDao& scopeDao();
    FileDao& fileDao();
    DatasetDIDDao& datasetDIDDao();

    DatabaseExecutor& executor() const { return *_executor; }

    // Writes the revision into "alembic_version" when that table is empty.
    // Runs on every opening; there is no need to call it elsewhere.
    QCoro::Task<void> addAelmbicVersionNumber();

    // The opening steps, run on the worker right after the file is opened:
    // create missing tables for user version 0, refuse versions it cannot
    // upgrade from, switch foreign keys on, stamp the revision, set the version.
    static void migrate(SqliteConnection& connection);
    static void stampRevision(SqliteConnection& connection);

private:
    std::shared_ptr<DatabaseExecutor> _executor;
    std::vector<TableRef> _tables;
    std::unique_ptr<DatasetDao> _datasetDao;
    std::unique_ptr<ScopeDao> _scopeDao;
    std::unique_ptr<FileDao> _fileDao;
    std::unique_ptr<DatasetDIDDao> _datasetDIDDao;
};

}  // namespace sorvan::db
