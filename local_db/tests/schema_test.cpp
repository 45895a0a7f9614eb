/*
 * Checks the schema layer in three ways. The table declarations must rebuild the creation
 * statements in kStatements character for character. Verification of companion values must report
 * missing or overlong values in column order with fixed text. Opening a SorvanDb must wait for the
 * first statement, add only the missing tables, set user_version to 1, and write its revision only
 * into an empty revision table. Files from other programs are made with a Python script or the
 * sqlite3 shell, and inspect() reads any file back as tables in rowid order, user_version and
 * revision rows. The folder helpers and the data-home lookup are checked last.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "local_db/record.h"
#include "local_db/scope_dao.h"
#include "local_db/tables.h"
#include "local_db/utility/folders.h"
#include "test_support.h"

using namespace sorvan;
using namespace sorvan::db;
using namespace sorvan::db::test;

namespace {

// The creation statements exactly as the file format has them.
const std::vector<std::pair<std::string, std::string>> kStatements = {
    {"schemas",
     R"(CREATE TABLE IF NOT EXISTS "schemas" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "uuid" TEXT NOT NULL UNIQUE, "name" TEXT NOT NULL UNIQUE, "description" TEXT NOT NULL UNIQUE, "date" TEXT NOT NULL, "version" INTEGER NOT NULL, "schema" TEXT NOT NULL);)"},
    {"scopes",
     R"(CREATE TABLE IF NOT EXISTS "scopes" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "uuid" TEXT NOT NULL UNIQUE, "created" TEXT NOT NULL, "modified" TEXT NOT NULL, "name" TEXT NOT NULL, "description" TEXT NOT NULL, "archived" INTEGER NOT NULL CHECK ("archived" IN (0, 1)), "schema_id" INTEGER NULL REFERENCES schemas (id));)"},
    {"datasets",
     R"(CREATE TABLE IF NOT EXISTS "datasets" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "uuid" TEXT NOT NULL UNIQUE, "alt_uid" TEXT NULL UNIQUE, "collected" TEXT NOT NULL, "created" TEXT NOT NULL, "modified" TEXT NOT NULL, "name" TEXT NOT NULL, "scope_id" INTEGER NOT NULL REFERENCES scopes (id), "creator" TEXT NOT NULL, "description" TEXT NULL, "keywords" TEXT NOT NULL, "search_helper" TEXT NOT NULL, "ranking" INTEGER NOT NULL, "synchronized" INTEGER NOT NULL CHECK ("synchronized" IN (0, 1)));)"},
    {"dataset_attr",
     R"(CREATE TABLE IF NOT EXISTS "dataset_attr" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "key" TEXT NOT NULL, "value" TEXT NOT NULL, "scope_id" INTEGER NOT NULL REFERENCES scopes (id), UNIQUE ("key", "value", "scope_id"));)"},
    {"files",
     R"(CREATE TABLE IF NOT EXISTS "files" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "filename" TEXT NOT NULL, "file_generator" TEXT NULL, "uuid" TEXT NOT NULL, "version_id" INTEGER NOT NULL, "creator" TEXT NOT NULL, "type" TEXT NOT NULL, "scope_id" INTEGER NOT NULL REFERENCES scopes (id), "dataset_id" INTEGER NOT NULL REFERENCES datasets (id), "collected" TEXT NOT NULL, "created" TEXT NOT NULL, "modified" TEXT NOT NULL, "etag" TEXT NULL, "size" INTEGER NOT NULL, "status" TEXT NOT NULL, "local_path" TEXT NULL, "S3_link" TEXT NULL, "S3_validity" TEXT NULL, "last_accessed" TEXT NULL, UNIQUE ("uuid", "version_id"));)"},
    {"ds_attr_link",
     R"(CREATE TABLE IF NOT EXISTS "ds_attr_link" ("dataset_id" INTEGER NOT NULL REFERENCES datasets (id), "dataset_attr_id" INTEGER NOT NULL REFERENCES dataset_attr (id), UNIQUE ("dataset_id", "dataset_attr_id"));)"},
    {"users",
     R"(CREATE TABLE IF NOT EXISTS "users" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "username" TEXT NOT NULL UNIQUE, "firstname" TEXT NOT NULL, "lastname" TEXT NOT NULL, "email" TEXT NOT NULL UNIQUE, "password" TEXT NOT NULL, "created" TEXT NOT NULL, "modified" TEXT NOT NULL, "active" INTEGER NOT NULL DEFAULT 1 CHECK ("active" IN (0, 1)), "disable_on" TEXT NULL);)"},
    {"tokens",
     R"(CREATE TABLE IF NOT EXISTS "tokens" ("session_id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "token_id" INTEGER NOT NULL, "user_id" INTEGER NOT NULL REFERENCES users (id));)"},
    {"scope_user_links",
     R"(CREATE TABLE IF NOT EXISTS "scope_user_links" ("scope" INTEGER NOT NULL REFERENCES scopes (id), "user_id" INTEGER NOT NULL REFERENCES users (id), PRIMARY KEY ("scope", "user_id"));)"},
    {"alembic_version",
     R"(CREATE TABLE IF NOT EXISTS "alembic_version" ("version_num" TEXT NOT NULL, PRIMARY KEY ("version_num"));)"},
    {"sync_sources",
     R"(CREATE TABLE IF NOT EXISTS "sync_sources" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL UNIQUE, "type" INTEGER NOT NULL, "status" INTEGER NOT NULL, "items_synchronized" INTEGER NOT NULL, "items_total" INTEGER NOT NULL, "last_update" TEXT NOT NULL, "config_data" TEXT NOT NULL);)"},
    {"orlem_sync_datas",
     R"(CREATE TABLE IF NOT EXISTS "orlem_sync_datas" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "database_id" TEXT NOT NULL, "orlem_id" INTEGER NOT NULL, "collected" TEXT NULL, UNIQUE ("database_id", "orlem_id"));)"},
};

// SQLite keeps the statement without "IF NOT EXISTS" and the final ";".
std::string asStored(std::string statement)
{
    // find assumes the phrase is present, and every entry in kStatements has it. The trailing
    // space goes with it, and pop_back drops the ";". Example: CREATE TABLE IF NOT EXISTS "users"
    // (...); becomes CREATE TABLE "users" (...).
    const std::string ifNotExists = "IF NOT EXISTS ";
    statement.erase(statement.find(ifNotExists), ifNotExists.size());
    statement.pop_back();
    return statement;
}

// A snapshot of a file, taken before and after opening it so the two can be compared.
struct FileState
{
    std::vector<std::pair<std::string, std::string>> tables;  // name, sql in rowid order
    int64_t userVersion = 0;
    // Values from alembic_version in rowid order; empty when that table is missing or has no rows.
    std::vector<std::string> revisions;
};

FileState inspect(const std::string& path)
{
    // Opens the file directly, not through an executor, so it sees what is on disk once any
    // SorvanDb has closed.
    SqliteConnection c(path);
    FileState s;
    // The name filter leaves out SQLite's own tables, such as sqlite_sequence, which AUTOINCREMENT
    // creates.
    const ResultSet rows = c.query(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY rowid");
    for (size_t i = 0; i < rows.size(); ++i)
        s.tables.emplace_back(sqlValueText(rows.row(i).at(0)), sqlValueText(rows.row(i).at(1)));
    s.userVersion = std::get<int64_t>(c.query("PRAGMA user_version").row(0).at(0));
    for (const auto& [name, sql] : s.tables) {
        // alembic_version is queried only when it is listed, so a file without it gives empty
        // revisions instead of an error.
        if (name != "alembic_version")
            continue;
        const ResultSet r = c.query("SELECT version_num FROM alembic_version ORDER BY rowid");
        for (size_t i = 0; i < r.size(); ++i)
            s.revisions.push_back(sqlValueText(r.row(i).at(0)));
    }
    return s;
}

void runPython(const std::string& folder, const std::string& script)
{
    const char* python = std::getenv("SORVAN_PYTHON");
    const std::string scriptPath = folder + "/make_db.py";
    std::ofstream(scriptPath) << script;
    // Falls back to /usr/bin/python3 when SORVAN_PYTHON is unset. The script is written into the
    // test's root folder and run by the shell.
    const std::string cmd = std::string(python ? python : "/usr/bin/python3") + " " + scriptPath;
    // A fatal assertion inside a helper ends only this function, so the calling test goes on after
    // a failed script.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << script;
}

// Any statement, to make the database open.
void touch(SorvanDb& db)
{
    // The database file is opened and brought up to date on the first statement, so one limited
    // read is enough to trigger that.
    await(db.datasetDao().getDatasetScopeFileAttrs({.limit = 1}));
}

// Adds nothing; root, dbPath() and openConnection() come from TempAppData.
class SchemaTest : public TempAppData
{
};

}  // namespace

TEST(TableDeclarations, BuildTheCreationStatementsCharacterForCharacter)
{
    // The order counts: the fresh-file test expects the tables in this same order in
    // sqlite_master.
    ASSERT_EQ(allTableDefs().size(), kStatements.size());
    for (size_t i = 0; i < kStatements.size(); ++i) {
        EXPECT_EQ(allTableDefs()[i]->sqlName, kStatements[i].first);
        EXPECT_EQ(allTableDefs()[i]->createStatement(), kStatements[i].second);
    }
}

TEST(TableDeclarations, AliasedTablesDifferFromPlainOnes)
{
    const TableRef scopes(scopesTable());
    EXPECT_EQ(scopes, TableRef(scopesTable()));
    // An alias makes a reference unequal to the plain table, while two plain references to the
    // same table are equal and hash alike.
    EXPECT_FALSE(scopes == scopes.aliased("excluded"));
    EXPECT_EQ(scopes.aliased("excluded").aliasedName(), "excluded");
    EXPECT_EQ(scopes.hash(), TableRef(scopesTable()).hash());
}

TEST(Verification, ReportsMissingSlotsInColumnOrderWithTheValueSetText)
{
    // scopeId and searchHelper are filled in, so collected and ranking are the only required
    // values left missing.
    DatasetsCompanion values = datasetValues(1, DateTime::utc(2024, 1, 2));
    values.collected = {};
    values.ranking = {};
    values.scopeId = int64_t(1);
    values.searchHelper = std::string("x");
    try {
        // With true every required column must be present; the update case below passes false.
        verifyOrThrow(values, true);
        FAIL() << "verification passed";
    } catch (const InvalidDataException& e) {
        const std::string message = e.what();
        // rfind with position 0 tests for a prefix. The list at the end follows the datasets
        // column order, which puts collected before ranking.
        EXPECT_EQ(message.rfind("Sorry, DatasetsCompanion(id: Value.absent(), uuid: Value(", 0), 0u)
            << message;
        const std::string tail =
            " cannot be used for that because: \n"
            "\u2022 collected: This value was required, but isn't present\n"
            "\u2022 ranking: This value was required, but isn't present\n";
        ASSERT_GE(message.size(), tail.size());
        EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
    }
    // An update only checks what is present.
    EXPECT_TRUE(verify(DatasetsCompanion{.ranking = int64_t(1)}, false).empty());
    // Converter columns are left to the database.
    EXPECT_TRUE(verify(DatasetsCompanion{.collected = DateTime::utc(2024, 1, 1),
                                         .created = DateTime::utc(2024, 1, 1),
                                         .modified = DateTime::utc(2024, 1, 1),
                                         .name = "n",
                                         .scopeId = int64_t(1),
                                         .creator = "c",
                                         .searchHelper = "s",
                                         .ranking = int64_t(0),
                                         .synchronized = false},
                       true)
                    .empty());
}

TEST(Verification, FilesReportCreatorBeforeSize)
{
    FilesCompanion values = fileValues(1, 0, DateTime::utc(2024, 1, 1));
    values.scopeId = int64_t(1);
    values.datasetId = int64_t(1);
    values.creator = {};
    values.size = {};
    // creator and size are the 7th and 15th columns of files, so they come back in that order.
    const VerificationResult r = verify(values, true);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].first, "creator");
    EXPECT_EQ(r[1].first, "size");
}

TEST(Verification, RevisionTextAtMost32Characters)
{
    // 32 characters pass and 33 fail with the one message shown, keyed by the field name
    // versionNum.
    EXPECT_TRUE(verify(AlembicVersionsCompanion{.versionNum = std::string(32, 'a')}, true).empty());
    const VerificationResult r =
        verify(AlembicVersionsCompanion{.versionNum = std::string(33, 'a')}, true);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (std::pair<std::string, std::string>("versionNum",
                                                         "Must at most be 32 characters long.")));
}

TEST_F(SchemaTest, ConstructionTouchesNoFile)
{
    testing::internal::CaptureStdout();
    SorvanDb db(openConnection());
    // Construction prints its line but creates no sorvan folder, so the file appears only with the
    // first statement.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open connection called\n");
    EXPECT_FALSE(std::filesystem::exists(root + "/sorvan"));
}

TEST_F(SchemaTest, FreshFileHasTheTablesInOrderTheVersionAndTheRevision)
{
    {
        // The block closes the database before inspect() reads the file.
        SorvanDb db(openConnection());
        touch(db);
    }
    const FileState s = inspect(dbPath());
    ASSERT_EQ(s.tables.size(), kStatements.size());
    for (size_t i = 0; i < kStatements.size(); ++i) {
        EXPECT_EQ(s.tables[i].first, kStatements[i].first);
        // The stored text is the statement without "IF NOT EXISTS " and without the final ";".
        EXPECT_EQ(s.tables[i].second, asStored(kStatements[i].second));
    }
    EXPECT_EQ(s.userVersion, 1);
    EXPECT_EQ(s.revisions, std::vector<std::string>{"4000a8b9703a"});

    // A second start changes nothing.
    {
        SorvanDb db(openConnection());
        touch(db);
        // A second start plus an explicit call to add the revision leaves the tables and the
        // single revision row unchanged.
        await(db.addAelmbicVersionNumber());
    }
    const FileState again = inspect(dbPath());
    EXPECT_EQ(again.tables, s.tables);
    EXPECT_EQ(again.revisions, s.revisions);
}

TEST_F(SchemaTest, ForeignKeysAreOn)
{
    SorvanDb db(openConnection());
    // foreign_keys is a setting of each connection in SQLite, so it has to be read on the
    // executor's own connection.
    const int64_t fk = await(db.executor().run([](SqliteConnection& c) {
        return std::get<int64_t>(c.query("PRAGMA foreign_keys").row(0).at(0));
    }));
    EXPECT_EQ(fk, 1);
    // A dataset naming no scope is refused by the database.
    DatasetsCompanion values = datasetValues(1, DateTime::utc(2024, 1, 2));
    values.scopeId = int64_t(42);
    values.searchHelper = std::string("x");
    // The file has no scope 42, so only the foreign key can make this insert fail.
    EXPECT_THROW(await(db.datasetDao().createDataset(values)), SqliteError);
}

TEST_F(SchemaTest, FileOfAnotherProgramGetsOnlyWhatIsMissing)
{
    // The folder must exist before the script runs, because sqlite3.connect does not create
    // missing folders.
    std::filesystem::create_directories(root + "/sorvan/sql-app");
    // The script makes a scopes table with an extra colour column and no CHECK, an unrelated
    // table, and a revision table holding another revision.
    runPython(root, R"(import sqlite3
c = sqlite3.connect(")" +
                        dbPath() + R"(")
c.executescript('''
CREATE TABLE scopes (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL UNIQUE,
  created TEXT NOT NULL, modified TEXT NOT NULL, name TEXT NOT NULL, description TEXT NOT NULL,
  archived INTEGER NOT NULL, schema_id INTEGER, colour TEXT);
CREATE TABLE python_notes (id INTEGER PRIMARY KEY, note TEXT);
CREATE TABLE alembic_version (version_num VARCHAR(32) NOT NULL, CONSTRAINT alembic_version_pkc PRIMARY KEY (version_num));
INSERT INTO scopes (uuid, created, modified, name, description, archived, colour)
  VALUES ('000000010000400080000000000000aa', '2024-01-01 00:00:00.000', '2024-03-04 05:06:07.089', 'theirs', 'd', 0, 'red');
INSERT INTO python_notes (note) VALUES ('keep me');
INSERT INTO alembic_version VALUES ('1f2e3d4c5b6a');
''')
c.commit()
)");
    const FileState before = inspect(dbPath());
    {
        SorvanDb db(openConnection());
        touch(db);
    }
    const FileState after = inspect(dbPath());
    std::map<std::string, std::string> tables(after.tables.begin(), after.tables.end());
    for (const auto& [name, sql] : before.tables)
        EXPECT_EQ(tables[name], sql) << name;
    // Our tables are added except the two the file already has. Here 3 existing + 12 ours − 2 =
    // 13.
    EXPECT_EQ(tables.size(), before.tables.size() + kStatements.size() - 2);
    for (const auto& [name, statement] : kStatements) {
        if (name != "scopes" && name != "alembic_version") {
            EXPECT_EQ(tables[name], asStored(statement)) << name;
        }
    }
    // user_version is set to 1 on this file even though its revision table is left as it was.
    EXPECT_EQ(after.userVersion, 1);
    // Another revision stays alone: the tool's own migrations own that table.
    EXPECT_EQ(after.revisions, std::vector<std::string>{"1f2e3d4c5b6a"});

    SqliteConnection c(dbPath());
    // Existing rows and the extra column survive the open.
    EXPECT_EQ(sqlValueText(c.query("SELECT note FROM python_notes").row(0).at(0)), "keep me");
    EXPECT_EQ(sqlValueText(c.query("SELECT colour FROM scopes").row(0).at(0)), "red");

    // Their rows read through our layer.
    SorvanDb db(openConnection());
    // The lookup uuid has dashes and capitals while the stored text has neither, yet the existing
    // row's id 1 comes back.
    const int64_t id = await(db.scopeDao().getOrCreate(
        ScopesCompanion{.uuid = std::string("00000001-0000-4000-8000-0000000000AA")}));
    EXPECT_EQ(id, 1);
    const Scope theirs = readRecord<Scope>(
        c.query("SELECT " + prefixedSelectList(scopesTable()) + " FROM scopes").row(0), "scopes");
    // The stored text "... 00:00:00.000" reads as whole seconds, and ".089" reads as 89
    // milliseconds.
    EXPECT_EQ(theirs.created, DateTime::utc(2024, 1, 1));
    EXPECT_EQ(theirs.modified, DateTime::utc(2024, 3, 4, 5, 6, 7, 89));
    EXPECT_EQ(theirs.name, "theirs");
}

TEST_F(SchemaTest, EmptyRevisionTableOfAnotherProgramGetsOurs)
{
    // The folder is created up front for the same reason as in the previous test.
    std::filesystem::create_directories(root + "/sorvan/sql-app");
    runPython(root, R"(import sqlite3
c = sqlite3.connect(")" +
                        dbPath() + R"(")
c.execute('CREATE TABLE alembic_version (version_num VARCHAR(32) NOT NULL PRIMARY KEY)')
c.commit()
)");
    {
        SorvanDb db(openConnection());
        touch(db);
    }
    // Because the revision table is empty, our revision is written into it instead of being left
    // out.
    EXPECT_EQ(inspect(dbPath()).revisions, std::vector<std::string>{"4000a8b9703a"});
}

TEST_F(SchemaTest, NewerUserVersionIsRefusedAndNothingRuns)
{
    std::filesystem::create_directories(root + "/sorvan/sql-app");
    // Uses the sqlite3 shell from SORVAN_SQLITE3, or the one on the PATH, to write user_version 2,
    // which is above the 1 this code sets.
    const char* shell = std::getenv("SORVAN_SQLITE3");
    const std::string cmd = std::string(shell ? shell : "sqlite3") + " '" + dbPath() +
                            "' 'CREATE TABLE t (x INTEGER); PRAGMA user_version = 2;'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const FileState before = inspect(dbPath());
    {
        SorvanDb db(openConnection());
        // The refused version fails the first statement with SchemaVersionError, and the checks
        // below show no table was added and user_version stays 2.
        EXPECT_THROW(touch(db), SchemaVersionError);
        // Later statements fail the same way.
        EXPECT_THROW(await(db.scopeDao().getOrCreate(scopeValues(1))), SchemaVersionError);
    }
    const FileState after = inspect(dbPath());
    EXPECT_EQ(after.tables, before.tables);
    EXPECT_EQ(after.userVersion, 2);
}

TEST_F(SchemaTest, UnopenableFileFailsTheStatement)
{
    // A folder where the file should be.
    std::filesystem::create_directories(dbPath());
    SorvanDb db(openConnection());
    EXPECT_THROW(touch(db), SqliteError);
}

TEST_F(SchemaTest, FoldersAreCreatedOnEveryCall)
{
    const std::string logs = getLogDir();
    // Each call creates the folder when needed and returns its path with a trailing slash.
    EXPECT_EQ(logs, root + "/sorvan/logs/");
    EXPECT_TRUE(std::filesystem::is_directory(logs));
    EXPECT_EQ(getLogDir(), logs);
    std::filesystem::remove_all(root + "/sorvan");
    // After the whole tree is removed, the next call builds it again.
    EXPECT_EQ(getDataDir(), root + "/sorvan/data-app/");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/sorvan/data-app"));
    EXPECT_EQ(getSqlDir(), root + "/sorvan/sql-app/");

    // A file in the way is the file system's error.
    std::filesystem::remove_all(root + "/sorvan");
    std::ofstream(root + "/sorvan") << "x";
    // With a plain file at the sorvan path the folders can't be created, and the filesystem_error
    // passes through to the caller.
    EXPECT_THROW(getLogDir(), std::filesystem::filesystem_error);
}

TEST_F(SchemaTest, WithoutLocalAppDataTheXdgDataHomeIsUsed)
{
    // An empty LOCALAPPDATA counts as unset, so XDG_DATA_HOME is used.
    setenv("LOCALAPPDATA", "", 1);
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    EXPECT_EQ(getLocalAppData(), root + "/xdg");
    EXPECT_EQ(getSqlDir(), root + "/xdg/sorvan/sql-app/");
    unsetenv("LOCALAPPDATA");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", root.c_str(), 1);
    // With neither variable set, the data home is HOME followed by .local/share.
    EXPECT_EQ(getLocalAppData(), root + "/.local/share");
    // A relative XDG_DATA_HOME is not a data home.
    setenv("XDG_DATA_HOME", "relative/share", 1);
    EXPECT_EQ(getLocalAppData(), root + "/.local/share");
}

TEST_F(SchemaTest, AccountRowsWrittenByAnotherProgramRead)
{
    {
        SorvanDb db(openConnection());
        touch(db);
    }
    SqliteConnection c(dbPath());
    // Written with raw SQL, leaving active and disable_on to the column default and NULL.
    c.execute(
        "INSERT INTO users (username, firstname, lastname, email, password, created, modified) "
        "VALUES ('ann', 'Ann', 'Lee', 'ann@example.org', 'pw', '2024-01-02 03:04:05.000', "
        "'2024-01-02 03:04:05.123456')");
    const ResultSet rows = c.query("SELECT " + prefixedSelectList(usersTable()) + " FROM users");
    ASSERT_EQ(rows.size(), 1u);
    const User u = readRecord<User>(rows.row(0), "users");
    EXPECT_TRUE(u.active);  // the column's default
    EXPECT_FALSE(u.disableOn.has_value());
    // ".000" reads as whole seconds, and ".123456" reads as 123 ms and 456 µs.
    EXPECT_EQ(u.created, DateTime::utc(2024, 1, 2, 3, 4, 5));
    EXPECT_EQ(u.modified, DateTime::utc(2024, 1, 2, 3, 4, 5, 123, 456));
    // The text form of a user does not contain the password value.
    EXPECT_EQ(toText(u).find("pw"), std::string::npos);
}
