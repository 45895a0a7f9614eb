/*
 * Checks how a dataset held on the service and the same dataset in the local database are combined
 * into one DatasetDB, how versions of a file from both sides are merged, how file types map
 * between the service, the local rows and FileDBType, and how service records become local rows
 * with planned file paths. The merge tests build their records with records.h and set modified
 * times a microsecond apart, so the tie rules are tested at that resolution. The mapping tests
 * point LOCALAPPDATA at a temporary folder per process in SetUp, so the data folder the paths are
 * checked against lies there and is removed in TearDown.
 */
#include "app/core/models/data_paths.h"
#include "app/core/models/dataset_db.h"
#include "app/core/models/dataset_utils.h"
#include "app/core/models/file_db_type.h"
#include "app/core/tests/records.h"
#include "testing/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace sorvan;
using namespace sorvan::app;
using namespace sorvan::app::testing;

namespace {

// The last argument, 500, matches the .000500 fraction of kRemoteModifiedText, so the parsed
// remote time and this DateTime are the same instant only if sub-millisecond digits are kept.
const DateTime kRemoteModified = DateTime::utc(2024, 3, 5, 12, 0, 0, 0, 500);
// Must stay the same instant as kRemoteModified, or the offsets in the cases below would no longer
// be measured from the remote time.
const std::string kRemoteModifiedText = "2024-03-05T12:00:00.000500Z";

}  // namespace

// The local copy wins only when its row is strictly newer, at microsecond resolution.
TEST(MergeTwoDatasets, LocalFieldsOnlyWhenStrictlyNewer)
{
    // Each case shifts the local modified time by localOffsetUs from the remote one and states
    // whether the local fields must end up in the merge.
    struct Case
    {
        const char* what;
        int64_t localOffsetUs;
        bool localWins;
    };
    for (const Case& c :
         {Case{"equal", 0, false}, Case{"one microsecond older", -1, false},
          Case{"one microsecond newer", 1, true}, Case{"one second newer", 1'000'000, true}}) {
        SCOPED_TRACE(c.what);
        // The remote dataset has no files, so only the dataset fields decide the outcome.
        const auto remote =
            remoteDataset(datasetJson(kRemoteModifiedText, nlohmann::json::array()));
        const auto local = localDataset(kRemoteModified.addMicroseconds(c.localOffsetUs), {});
        // Both argument orders are tried, so the result must not depend on which side is passed
        // first to mergeTwoDatasets.
        for (bool remoteHeld : {true, false}) {
            const DatasetDB r = DatasetDB::fromRemoteDataset(remote);
            const DatasetDB l = DatasetDB::fromLocalDataset(local);
            const DatasetDB m =
                remoteHeld ? DatasetDB::mergeTwoDatasets(r, l) : DatasetDB::mergeTwoDatasets(l, r);
            // The name and ranking differ between localDataset ("local name", 1) and datasetJson
            // ("remote name", 0), so they show which side won.
            EXPECT_EQ(m.name(), c.localWins ? "local name" : "remote name");
            EXPECT_EQ(m.ranking(), c.localWins ? 1 : 0);
            // Whichever side wins, the merged dataset keeps both records and reports itself as
            // both remote and local.
            EXPECT_TRUE(m.isRemote());
            EXPECT_TRUE(m.isLocal());
            ASSERT_TRUE(m.remoteDataset());
            ASSERT_TRUE(m.localDataset());
            // The local id 7 from localDataset must survive even when the remote fields win.
            EXPECT_EQ(m.localDataset()->dataset.id, 7);
        }
    }
}

TEST(MergeTwoDatasets, FromLocalAndRemote)
{
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the
    // invalid_argument; without the rethrow the outer check would fail.
    EXPECT_THROW(
        {
            try {
                DatasetDB::fromLocalAndRemote(std::nullopt, std::nullopt);
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(
                    e.what(),
                    "At least one of the two datasets needs to be non null. Both are null.");
                throw;
            }
        },
        std::invalid_argument);
    // With no remote record and a local dataset given no files, both file lists stay empty.
    const auto onlyLocal =
        DatasetDB::fromLocalAndRemote(localDataset(kRemoteModified, {}), std::nullopt);
    EXPECT_TRUE(onlyLocal.isLocal());
    EXPECT_FALSE(onlyLocal.isRemote());
    EXPECT_TRUE(onlyLocal.files().empty());
    EXPECT_TRUE(onlyLocal.getDataFiles().empty());
}

// Remote versions 1 and 2, local version 1 (repeated, as a joined read gives it): two versions,
// version 1 first; the JSON file of the service comes after.
TEST(MergeFileList, VersionsByUuidInFirstAppearance)
{
    // The remote list puts the JSON file and version 2 before version 1, yet the merged list must
    // have version 1 first and the JSON file last.
    const auto remote = remoteDataset(
        datasetJson(kRemoteModifiedText,
                    {fileJson(kJsonFileUuid, 1, "2024-03-05T10:00:00Z", "JSON", "meta.json"),
                     fileJson(kFileUuid, 2, "2024-03-05T10:00:00Z"),
                     fileJson(kFileUuid, 1, "2024-03-05T10:00:00.000001Z")}));
    // The last argument is one microsecond, the same instant as the remote version 1 record's
    // modified text, so that pair ties.
    const DateTime localModified = DateTime::utc(2024, 3, 5, 10, 0, 0, 0, 1);
    // Version 1 appears twice with the same values, and the merge must still yield a single entry
    // for it.
    const auto local = localDataset(kRemoteModified, {localFile(kFileUuid, 1, localModified),
                                                      localFile(kFileUuid, 1, localModified)});
    const DatasetDB m = DatasetDB::fromLocalAndRemote(local, remote);
    // Three entries: the merged version 1, version 2 from the service only, and the JSON file.
    ASSERT_EQ(m.files().size(), 3u);
    EXPECT_EQ(m.files()[0]->uuid(), kFileUuid);
    EXPECT_EQ(m.files()[0]->versionId(), 1);
    EXPECT_EQ(m.files()[1]->uuid(), kFileUuid);
    EXPECT_EQ(m.files()[1]->versionId(), 2);
    EXPECT_EQ(m.files()[2]->uuid(), kJsonFileUuid);
    // Version 1: equal modified -> the local side wins and carries the remote record.
    EXPECT_TRUE(m.files()[0]->localFile());
    EXPECT_TRUE(m.files()[0]->remoteFile());
    // Version 2 exists only on the service, so it carries no local record.
    EXPECT_FALSE(m.files()[1]->localFile());
    // getDataFiles leaves out the JSON-typed file, so two of the three remain.
    EXPECT_EQ(m.getDataFiles().size(), 2u);
    ASSERT_EQ(m.getJsonFiles().size(), 1u);
    EXPECT_EQ(m.getJsonFiles()[0]->type(), FileDBType::JSON);

    // The JSON file and version 2 have no local row, so both come back, in the order of the remote
    // list.
    const auto missing = DatasetDB::getMissingRemoteFiles(remote.files(), local.files);
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].uuid(), kJsonFileUuid);
    EXPECT_EQ(missing[1].versionId(), 2);
}

TEST(MergeFile, StrictlyLaterWinsTiesGoLocal)
{
    const auto remoteRecord = brannoc::FileRead::fromJson(
        brannoc::JsonValue(fileJson(kFileUuid, 1, "2024-03-05T10:00:00.000001Z")));
    // The same instant as the remote record's modified text, so the first block below is a tie.
    const DateTime t = DateTime::utc(2024, 3, 5, 10, 0, 0, 0, 1);
    {
        auto l = FileDB::fromLocalFile(localFile(kFileUuid, 1, t));
        auto r = FileDB::fromRemoteFile(remoteRecord);
        // On a tie the returned pointer is the local FileDB, which now also holds the remote
        // record.
        auto m = FileDB::mergeLocalRemoteFile(l, r);
        EXPECT_EQ(m, l);
        EXPECT_TRUE(m->remoteFile());
    }
    {
        // One microsecond older than the remote record, so the remote FileDB is returned and picks
        // up the local record.
        auto l = FileDB::fromLocalFile(localFile(kFileUuid, 1, t.addMicroseconds(-1)));
        auto r = FileDB::fromRemoteFile(remoteRecord);
        auto m = FileDB::mergeLocalRemoteFile(l, r);
        EXPECT_EQ(m, r);
        EXPECT_TRUE(m->localFile());
    }
    // Two null inputs throw rather than returning either side.
    EXPECT_THROW(FileDB::mergeLocalRemoteFile(nullptr, nullptr), std::invalid_argument);
}

TEST(CopyWith, KeepsTheSameFileList)
{
    const DatasetDB m = DatasetDB::fromLocalAndRemote(
        localDataset(kRemoteModified, {localFile(kFileUuid, 1, kRemoteModified)}), std::nullopt);
    DatasetDB::Changes c;
    c.ranking = 1;
    const DatasetDB changed = m.copyWith(c);
    EXPECT_EQ(changed.ranking(), 1);
    // copyWith changes only ranking here; the file list must still compare equal to the
    // original's.
    EXPECT_EQ(changed.fileList(), m.fileList());
}

TEST(FileTypes, SameNamedMembers)
{
    // The service member hDF5NETCDF maps to the local HDF5_NETCDF; the other checked members keep
    // the same name.
    EXPECT_EQ(TypeRemoteLocal::remote2LocalFileType(brannoc::FileType::TEXT), db::FileType::TEXT);
    EXPECT_EQ(TypeRemoteLocal::remote2LocalFileType(brannoc::FileType::hDF5NETCDF),
              db::FileType::HDF5_NETCDF);
    EXPECT_EQ(TypeDBConverter::parseFileTypeRemote(brannoc::FileType::TEXT), FileDBType::TEXT);
    EXPECT_EQ(TypeDBConverter::parseFileTypeLocal(db::FileType::HDF5), FileDBType::HDF5);
    EXPECT_EQ(toString(FileDBType::HDF5_NETCDF), "FileDBType.HDF5_NETCDF");
    // An out-of-range value throws invalid_argument from the service-to-local mapping but
    // runtime_error from the local parser.
    EXPECT_THROW(TypeRemoteLocal::remote2LocalFileType(static_cast<brannoc::FileType>(42)),
                 std::invalid_argument);
    EXPECT_THROW(TypeDBConverter::parseFileTypeLocal(static_cast<db::FileType>(42)),
                 std::runtime_error);
}

// Gives each test process its own LOCALAPPDATA below the temporary folder, named by process id, so
// parallel test processes do not share a data folder.
class MappingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The third argument of setenv, 1, overwrites any LOCALAPPDATA already set, so the paths
        // below always resolve under _root.
        _root = std::filesystem::temp_directory_path() /
                ("sorvan-mapping-test-" + std::to_string(::getpid()));
        ::setenv("LOCALAPPDATA", _root.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(_root); }
    // The trailing slash lets the expected paths be built by plain string concatenation.
    std::string dataDir() const { return (_root / "sorvan" / "data-app").string() + "/"; }
    std::filesystem::path _root;
};

TEST_F(MappingTest, DatasetBundleAndPlannedPaths)
{
    auto j =
        datasetJson(kRemoteModifiedText, {fileJson(kFileUuid, 3, "2024-03-05T10:00:00Z", "TEXT")});
    // A service record with one TEXT file, version 3, mapped to local companion rows.
    const auto bundle = DatasetUtils::remote2LocalDataset(remoteDataset(j));
    EXPECT_EQ(bundle.dataset.uuid.value(), kDatasetUuid);
    EXPECT_TRUE(bundle.dataset.synchronized.value());
    // The dataset id, the search helper and the file's scopeId stay unset in the companions.
    EXPECT_FALSE(bundle.dataset.id.present());
    EXPECT_FALSE(bundle.dataset.searchHelper.present());
    EXPECT_EQ(bundle.scope.name.value(), "A");
    ASSERT_EQ(bundle.attrs.size(), 1u);
    EXPECT_EQ(bundle.attrs[0].key.value(), "sample");
    ASSERT_EQ(bundle.files.size(), 1u);
    const db::FilesCompanion& f = bundle.files[0];
    EXPECT_EQ(f.status.value(), db::FileStatus::unavailable);
    EXPECT_EQ(f.type.value(), db::FileType::TEXT);
    // The planned path is the data folder, then scope, dataset, file uuid and version 3, ending in
    // the data.h5 filename from fileJson.
    EXPECT_EQ(*f.localPath.value(),
              dataDir() + kScopeUuid + "/" + kDatasetUuid + "/" + kFileUuid + "/3/data.h5");
    // S3_validity of 1.5 seconds in fileJson becomes 1500 milliseconds since the epoch.
    EXPECT_EQ(f.S3Validity.value()->millisecondsSinceEpoch(), 1500);
    EXPECT_FALSE(f.scopeId.present());

    // Both a missing attributes key and an empty object yield no attribute rows.
    j.erase("attributes");
    EXPECT_TRUE(DatasetUtils::remote2LocalDataset(remoteDataset(j)).attrs.empty());
    j["attributes"] = nlohmann::json::object();
    EXPECT_TRUE(DatasetUtils::remote2LocalDataset(remoteDataset(j)).attrs.empty());
}

TEST_F(MappingTest, HostilePartsAreRefusedBeforeAnythingIsMade)
{
    struct Case
    {
        std::string scope, dataset, file, name;
    };
    const std::string s = kScopeUuid, d = kDatasetUuid, f = kFileUuid;
    // Each case bends one part: a file name that climbs up, is a dot-dot or empty, or holds a
    // slash or backslash; a scope part that climbs out; a dataset part that is not a UUID; or a
    // file part with a dot-dot appended.
    for (const Case& c :
         {Case{s, d, f, "../../../escape.h5"}, Case{s, d, f, ".."}, Case{s, d, f, ""},
          Case{s, d, f, "a/b.h5"}, Case{s, d, f, "a\\b"}, Case{"../x", d, f, "n.h5"},
          Case{s, "not-a-uuid", f, "n.h5"}, Case{s, d, f + "/..", "n.h5"}}) {
        SCOPED_TRACE(c.name + " " + c.scope + " " + c.dataset + " " + c.file);
        EXPECT_THROW(DatasetUtils::makeFilePath(c.scope, c.dataset, c.file, 1, c.name),
                     UnsafePathError);
    }
    // No scope folder may exist after the refusals, so makeFilePath must check its parts before it
    // creates any folder.
    EXPECT_FALSE(std::filesystem::exists(_root / "sorvan" / "data-app" / kScopeUuid));
    // A space in an otherwise plain name is accepted.
    EXPECT_NO_THROW(DatasetUtils::makeFilePath(s, d, f, 1, "ok name.h5"));

    const std::string root = dataDir();
    // A path below root comes back unchanged.
    EXPECT_EQ(checkedDataPath(root, root + "a/b.h5"), root + "a/b.h5");
    EXPECT_THROW(checkedDataPath(root, root + "a/../../x"), UnsafePathError);
    EXPECT_THROW(checkedDataPath(root, "/etc/passwd"), UnsafePathError);
    // The root itself, a relative path and a path leaving root through dot-dots are all refused.
    EXPECT_THROW(checkedDataPath(root, root), UnsafePathError);
    EXPECT_THROW(checkedDataPath(root, "relative/x"), UnsafePathError);
    // A sibling folder whose name starts with the root's name is outside too, so the check cannot
    // be a plain string prefix match.
    EXPECT_THROW(checkedDataPath(root, root.substr(0, root.size() - 1) + "-evil/x"),
                 UnsafePathError);
}

TEST_F(MappingTest, RefusalsShowControlCharactersEscaped)
{
    struct Case
    {
        std::string name, shown;
    };
    for (const Case& c : {Case{std::string("a\0b.h5", 6), "a\\x00b.h5"},
                          Case{"line\nbreak\r.h5", "line\\nbreak\\r.h5"},
                          Case{"tab\t\x1b[31mred\x7f", "tab\\t\\x1b[31mred\\x7f"},
                          Case{"../next\xc2\x85line", "../next\\u0085line"},
                          Case{"back\\slash", "back\\\\slash"}}) {
        SCOPED_TRACE(c.shown);
        const std::string message = sorvan::testkit::messageOf(
            [&] { DatasetUtils::makeFilePath(kScopeUuid, kDatasetUuid, kFileUuid, 1, c.name); });
        EXPECT_EQ(message, "Refusing a file path with the file name \"" + c.shown + "\"");
    }
    // A refused uuid part is named as such in the message, with the same escaping.
    EXPECT_EQ(sorvan::testkit::messageOf([] {
                  DatasetUtils::makeFilePath(std::string("\n../x\0", 6), kDatasetUuid, kFileUuid, 1,
                                             "n.h5");
              }),
              "Refusing a file path with the uuid part \"\\n../x\\x00\"");
    // Paths outside the data folder are shown after the colon without quotes, still escaped.
    EXPECT_EQ(sorvan::testkit::messageOf([this] { checkedDataPath(dataDir(), "/etc/x\n"); }),
              "Refusing a path outside the data folder: /etc/x\\n");
    // Printable text of any script stays as it is.
    EXPECT_EQ(printableText("Größe µs ✓ \"q\""), "Größe µs ✓ \"q\"");
}

TEST(Validity, SecondsToMilliseconds)
{
    EXPECT_EQ(DatasetUtils::validityFromSeconds(1.5).millisecondsSinceEpoch(), 1500);
    // 1.0019 seconds gives 1001 milliseconds, so the fraction past the millisecond is dropped, not
    // rounded up.
    EXPECT_EQ(DatasetUtils::validityFromSeconds(1.0019).millisecondsSinceEpoch(), 1001);
    // One second past 8.64e12 throws out_of_range.
    EXPECT_THROW(DatasetUtils::validityFromSeconds(8.64e12 + 1), std::out_of_range);
}
