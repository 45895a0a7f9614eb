/*
 * Shared helpers for the local database tests: a single QCoreApplication, a blocking await for
 * QCoro tasks, a fixture that points LOCALAPPDATA at a fresh temporary folder, and builders for
 * scope, dataset, file and attribute companions with fixed values. The builders derive every uuid
 * from uuidOf, so a test can name a row by its family and number.
 */
#pragma once

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "local_db/companions.h"
#include "local_db/dataset_dao.h"
#include "local_db/sorvan_db.h"
#include "testing/run_task.h"

namespace sorvan::db::test {

inline QCoreApplication& app()
{
    // argc and argv are static because QCoreApplication keeps referring to them for its whole
    // life.
    static int argc = 1;
    static char name[] = "local_db_test";
    static char* argv[] = {name, nullptr};
    // Made on the first call only; later calls return the same instance.
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Runs a task to its end and rethrows its error, with the application made first.
template <class T>
T await(QCoro::Task<T>&& task)
{
    // Makes sure the application exists before the task runs.
    app();
    return sorvan::testkit::runBlocking(std::move(task));
}

// A fresh LOCALAPPDATA per test, removed afterwards.
class TempAppData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sorvan-localdb-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        setenv("LOCALAPPDATA", root.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // Where the database file lies under root, inside the sorvan/sql-app folder that getSqlDir
    // makes.
    std::string dbPath() const { return root + "/sorvan/sql-app/brannoc_db.sql"; }

    std::string root;
};

// uuid number n of a family; valid version 4, variant 8.
inline std::string uuidOf(int family, int n)
{
    char buf[40];
    // Example: uuidOf(2, 17) gives 00000002-0000-4000-8000-000000000011, with the family in the
    // first group and n in hex in the last.
    std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012x", family, n);
    return buf;
}

inline ScopesCompanion scopeValues(int n)
{
    return {.uuid = uuidOf(1, n),
            .created = DateTime::utc(2024, 1, 1, 9, 30),
            .modified = DateTime::utc(2024, 2, 3, 17, 45, 12, 250),
            .name = "scope " + std::to_string(n),
            .description = "a scope",
            .archived = false};
}

// Created a minute after collection and modified an hour after that.
inline DatasetsCompanion datasetValues(int n, DateTime collected)
{
    // The modified time, 3,660 s after collection, is one minute plus one hour.
    return {.uuid = uuidOf(2, n),
            .collected = collected,
            .created = collected.addMicroseconds(60'000'000),
            .modified = collected.addMicroseconds(3'660'000'000),
            .name = "run " + std::to_string(n),
            .creator = "tester",
            .keywords = std::vector<std::string>{"cold"},
            .ranking = int64_t(0),
            .synchronized = true};
}

inline FilesCompanion fileValues(int n, int version, DateTime when)
{
    return {.name = "data",
            .filename = "data_" + std::to_string(n) + ".h5",
            .uuid = uuidOf(3, n),
            .versionId = int64_t(version),
            .creator = "tester",
            .type = FileType::HDF5_NETCDF,
            .collected = when,
            .created = when.addMicroseconds(1'000'000),
            .modified = when.addMicroseconds(2'000'000),
            .size = int64_t(1024),
            .status = FileStatus::unavailable};
}

inline DatasetAttrsCompanion attrValues(std::string key, std::string value)
{
    return {.key = std::move(key), .value = std::move(value)};
}

}  // namespace sorvan::db::test
