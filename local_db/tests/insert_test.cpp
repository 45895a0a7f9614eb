/*
 * Tests the dataset insert path of SorvanDb against a temporary app-data folder. Each test builds
 * a bundle of dataset, scope, attributes and files, passes it through the DAO futures with await,
 * and checks row counts per table and what reads back. Stdout is captured around inserts because
 * the insert prints one line per dataset and another when it has to create the scope. Tests that
 * don't check that text still capture it so it stays out of the output. The cases are: idempotence
 * by uuid, sharing of attribute rows, all-or-nothing failure, inserts queued together on the
 * executor, getOrCreate leaving stored rows alone, and narrow updates.
 */
#include <gtest/gtest.h>

#include <QFuture>

#include "local_db/dataset_did_dao.h"
#include "local_db/file_dao.h"
#include "local_db/scope_dao.h"
#include "test_support.h"

using namespace sorvan;
using namespace sorvan::db;
using namespace sorvan::db::test;

namespace {

// Each test gets a fresh SorvanDb on its own connection inside the temporary app-data folder.
class InsertTest : public TempAppData
{
protected:
    void SetUp() override
    {
        TempAppData::SetUp();
        db = std::make_unique<SorvanDb>(openConnection());
    }
    void TearDown() override
    {
        // The database is released first, so its executor and connection are gone before the base
        // class tears down the folder.
        db.reset();
        TempAppData::TearDown();
    }

    // Runs COUNT(*) on the executor and awaits it. The table name is pasted into the SQL, not
    // bound, so only the fixed table names used by these tests belong here.
    int64_t count(const std::string& table)
    {
        return await(db->executor().run([table](SqliteConnection& c) {
            return std::get<int64_t>(
                c.query("SELECT COUNT(*) FROM \"" + table + "\"").row(0).at(0));
        }));
    }

    // The scope (scopeValues(1)) and the two attribute key/value pairs are the same for every n,
    // so bundles for different n share those rows. The three files come from fileValues(n, 0),
    // fileValues(n, 1) and fileValues(100 + n, 0), and bundles 1 to 3 add up to nine files without
    // collisions.
    DatasetScopeFileAttrCompanion newDataset(int n)
    {
        DatasetScopeFileAttrCompanion b;
        b.dataset = datasetValues(n, DateTime::utc(2024, 2, 1, 12, 0, 0, 0, n));
        b.dataset.altUid = std::optional<std::string>("A-" + std::to_string(n));
        b.scope = scopeValues(1);
        b.attrs = {attrValues("sample", "s1"), attrValues("temp", "cold")};
        b.files = {fileValues(n, 0, b.dataset.collected.value()),
                   fileValues(n, 1, b.dataset.collected.value()),
                   fileValues(100 + n, 0, b.dataset.collected.value())};
        return b;
    }

    std::unique_ptr<SorvanDb> db;
};

}  // namespace

TEST_F(InsertTest, NewDatasetWithScopeAttributesAndFiles)
{
    testing::internal::CaptureStdout();
    // On the first insert the scope does not exist yet, so stdout has the adding line followed by
    // the scope-not-found line.
    const int64_t id = await(db->datasetDao().addDatasetScopeFilesDIDs(newDataset(1)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "adding run 1\ndid not find scope with uuid: " + uuidOf(1, 1) + "\n");

    EXPECT_EQ(count("scopes"), 1);
    EXPECT_EQ(count("datasets"), 1);
    EXPECT_EQ(count("dataset_attr"), 2);
    EXPECT_EQ(count("ds_attr_link"), 2);
    EXPECT_EQ(count("files"), 3);

    const DatasetScopeFileAttr back = await(db->datasetDao().getDatasetById(id));
    // The search text read back is the dataset uuid, "run 1", the alt uid "A-1" and "cold"; the
    // attribute value "s1" does not appear in it.
    EXPECT_EQ(back.dataset.searchHelper, uuidOf(2, 1) + " run 1 A-1 cold");
    EXPECT_EQ(back.dataset.scopeId, back.scope.id);
    for (const auto& a : back.attrs)
        EXPECT_EQ(a.scopeId, back.scope.id);
    for (const auto& f : back.files) {
        EXPECT_EQ(f.datasetId, id);
        EXPECT_EQ(f.scopeId, back.scope.id);
    }

    // Idempotent by uuid: the same id, nothing written, no scope line.
    testing::internal::CaptureStdout();
    // The same uuid with an extra attribute returns the stored id. Nothing is written, not even
    // the extra attribute, and no scope line is printed because the scope is not looked up again.
    auto again = newDataset(1);
    again.attrs.push_back(attrValues("extra", "x"));
    EXPECT_EQ(await(db->datasetDao().addDatasetScopeFilesDIDs(again)), id);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "adding run 1\n");
    EXPECT_EQ(count("dataset_attr"), 2);
    EXPECT_EQ(count("files"), 3);
}

TEST_F(InsertTest, SharedAttributesAreLinkedNotCopied)
{
    testing::internal::CaptureStdout();
    // Datasets 1 and 2 in scope 1 reuse the same two attribute rows, and dataset 3 in scope 2 adds
    // two more. Totals: 2 scopes, 4 attributes, 3 × 2 = 6 links, 3 × 3 = 9 files.
    await(db->datasetDao().addDatasetScopeFilesDIDs(newDataset(1)));
    await(db->datasetDao().addDatasetScopeFilesDIDs(newDataset(2)));
    // The same key and value in another scope is a row of its own.
    auto other = newDataset(3);
    other.scope = scopeValues(2);
    await(db->datasetDao().addDatasetScopeFilesDIDs(other));
    // The captured text is thrown away; the call only ends the capture.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(count("scopes"), 2);
    EXPECT_EQ(count("dataset_attr"), 4);
    EXPECT_EQ(count("ds_attr_link"), 6);
    EXPECT_EQ(count("files"), 9);
}

TEST_F(InsertTest, FailurePartWayLeavesNothingAndARetryWritesEverything)
{
    auto broken = newDataset(1);
    broken.files[2].status = {};  // refused by NOT NULL after the dataset, links and two files
    testing::internal::CaptureStdout();
    // The dataset, links and first two files have already been written when the third file fails,
    // yet every table checked below is back at zero, so the whole insert is undone together.
    EXPECT_THROW(await(db->datasetDao().addDatasetScopeFilesDIDs(broken)), SqliteError);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "adding run 1\ndid not find scope with uuid: " + uuidOf(1, 1) + "\n");
    for (const char* table : {"scopes", "datasets", "dataset_attr", "ds_attr_link", "files"})
        EXPECT_EQ(count(table), 0) << table;

    // Invalid data before any SQL fails the same way.
    auto invalid = newDataset(1);
    // A missing size is caught by verification, which throws InvalidDataException instead of
    // SqliteError, and no dataset row is left.
    invalid.files[1].size = {};
    testing::internal::CaptureStdout();
    EXPECT_THROW(await(db->datasetDao().addDatasetScopeFilesDIDs(invalid)), InvalidDataException);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(count("datasets"), 0);

    testing::internal::CaptureStdout();
    // The retry after both failures writes the full bundle: one dataset, two links, three files.
    const int64_t id = await(db->datasetDao().addDatasetScopeFilesDIDs(newDataset(1)));
    testing::internal::GetCapturedStdout();
    EXPECT_GT(id, 0);
    EXPECT_EQ(count("datasets"), 1);
    EXPECT_EQ(count("ds_attr_link"), 2);
    EXPECT_EQ(count("files"), 3);
}

TEST_F(InsertTest, InsertionsStartedTogetherShareANewScopeAndAttribute)
{
    testing::internal::CaptureStdout();
    // Issued before either has run: both must find what the other created.
    QFuture<int64_t> a = db->executor().submit([b = newDataset(1)](SqliteConnection& c) {
        return DatasetDao::addDatasetScopeFilesDIDsOn(c, b);
    });
    auto t1 = db->datasetDao().addDatasetScopeFilesDIDs(newDataset(2));
    auto t2 = db->datasetDao().addDatasetScopeFilesDIDs(newDataset(3));
    // Assumes the scope created by the first insert gets id 1, since it is the first scope row in
    // an empty file.
    auto t3 = db->datasetDIDDao().getOrCreate(
        DatasetAttrsCompanion{.key = "temp", .value = "cold", .scopeId = int64_t(1)});
    EXPECT_GT(await(std::move(t1)), 0);
    EXPECT_GT(await(std::move(t2)), 0);
    EXPECT_GT(await(std::move(t3)), 0);
    // Waited on last; only its completion is required here, while its rows show up in the counts
    // of 3 datasets and 6 links.
    a.waitForFinished();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(count("scopes"), 1);
    EXPECT_EQ(count("datasets"), 3);
    EXPECT_EQ(count("dataset_attr"), 2);
    EXPECT_EQ(count("ds_attr_link"), 6);
}

TEST_F(InsertTest, GetOrCreateNeverChangesAStoredRow)
{
    testing::internal::CaptureStdout();
    const int64_t scope = await(db->scopeDao().getOrCreate(scopeValues(1)));
    auto renamed = scopeValues(1);
    renamed.name = std::string("renamed");
    // The renamed lookup returns the same id, and the single scope-not-found line shows the second
    // call found the stored row and did not write a new one.
    EXPECT_EQ(await(db->scopeDao().getOrCreate(renamed)), scope);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "did not find scope with uuid: " + uuidOf(1, 1) + "\n");

    auto dataset = datasetValues(1, DateTime::utc(2024, 1, 1));
    dataset.scopeId = scope;
    dataset.searchHelper = std::string("x");
    const int64_t ds = await(db->datasetDao().getOrCreate(dataset));
    EXPECT_EQ(await(db->datasetDao().getOrCreate(dataset)), ds);

    auto file = fileValues(1, 0, DateTime::utc(2024, 1, 1));
    file.scopeId = scope;
    file.datasetId = ds;
    const int64_t f0 = await(db->fileDao().getOrCreate(file));
    auto changed = file;
    changed.size = int64_t(1);
    // A changed size still finds the stored row for the same uuid and version. Version 1 counts as
    // a different row, and a plain insertFile of version 0 breaks UNIQUE (uuid, version_id),
    // leaving 2 files.
    EXPECT_EQ(await(db->fileDao().getOrCreate(changed)), f0);
    auto v1 = file;
    v1.versionId = int64_t(1);
    EXPECT_NE(await(db->fileDao().getOrCreate(v1)), f0);
    // A plain second insert of a stored version is the database's refusal.
    EXPECT_THROW(await(db->fileDao().insertFile(file)), SqliteError);
    EXPECT_EQ(count("files"), 2);

    // The same alternative id twice is refused; NULL ones may repeat.
    auto alt1 = datasetValues(2, DateTime::utc(2024, 1, 1));
    alt1.scopeId = scope;
    alt1.searchHelper = std::string("x");
    alt1.altUid = std::optional<std::string>("ALT");
    auto alt2 = datasetValues(3, DateTime::utc(2024, 1, 1));
    alt2.scopeId = scope;
    alt2.searchHelper = std::string("x");
    alt2.altUid = std::optional<std::string>("ALT");
    await(db->datasetDao().createDataset(alt1));
    EXPECT_THROW(await(db->datasetDao().createDataset(alt2)), SqliteError);
    alt2.altUid = std::optional<std::string>();
    // With altUid cleared the insert passes even though another row already has one, because a
    // UNIQUE column in SQLite accepts repeated NULLs.
    EXPECT_NO_THROW(await(db->datasetDao().createDataset(alt2)));
}

TEST_F(InsertTest, UpdatesTouchOnlyWhatTheyName)
{
    testing::internal::CaptureStdout();
    const int64_t id = await(db->datasetDao().addDatasetScopeFilesDIDs(newDataset(1)));
    testing::internal::GetCapturedStdout();
    const DatasetScopeFileAttr before = await(db->datasetDao().getDatasetById(id));

    // The clock is read before the update. The check below allows the stored modified time up to
    // 1000 µs before this reading.
    const DateTime callTime = DateTime::nowUtc();
    // updateDataset returns how many rows changed: 1 for the stored uuid, 0 for an unknown one.
    // Malformed text throws UuidFormatError.
    EXPECT_EQ(await(db->datasetDao().updateDataset(uuidOf(2, 1), {.ranking = int64_t(1)})), 1);
    EXPECT_EQ(await(db->datasetDao().updateDataset(uuidOf(2, 77), {.ranking = int64_t(1)})), 0);
    EXPECT_THROW(await(db->datasetDao().updateDataset("bad", {.ranking = int64_t(1)})),
                 UuidFormatError);
    const DatasetScopeFileAttr after = await(db->datasetDao().getDatasetById(id));
    EXPECT_EQ(after.dataset.ranking, 1);
    EXPECT_FALSE(after.dataset.modified.isBefore(callTime.addMicroseconds(-1000)));
    // Only ranking and modified may differ from the snapshot taken before the update; any other
    // changed column would fail the equality.
    Dataset expected = before.dataset;
    expected.ranking = 1;
    expected.modified = after.dataset.modified;
    EXPECT_EQ(after.dataset, expected);

    testing::internal::CaptureStdout();
    await(db->fileDao().updateFile(uuidOf(3, 1), 1));
    await(db->fileDao().updateFile(uuidOf(3, 55), 0));
    // The printed lines match the second argument passed in each call.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "file updated with id: 1\nfile updated with id: 0\n");
    const DatasetScopeFileAttr files = await(db->datasetDao().getDatasetById(id));
    // Afterwards only version 1 of uuidOf(3, 1) is available. Every other file of the dataset is
    // unavailable, version 0 of the same uuid included, and no local path is set on any of them.
    for (const File& f : files.files) {
        const bool target = f.uuid == uuidOf(3, 1) && f.versionId == 1;
        EXPECT_EQ(f.status, target ? FileStatus::available : FileStatus::unavailable);
        EXPECT_FALSE(f.localPath.has_value());
    }
}
