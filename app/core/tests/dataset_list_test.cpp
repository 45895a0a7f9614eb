// The dataset list's models without a display: merge and order of the list, the rows it shows,
// the poll window, the copy texts and the tile texts, the zone-dependent ones in UTC and in
// India (+05:30).
#include "app/core/browser_combo/dataset_copy_texts.h"
#include "app/core/browser_combo/dataset_tile_texts.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/measurement_list_loader.h"
#include "app/core/models/dataset_db.h"
#include "app/core/tests/records.h"

#include "testing/time_zone.h"

#include <gtest/gtest.h>

using namespace sorvan;
using namespace sorvan::app;
using namespace sorvan::app::testing;

namespace {

nlohmann::json remoteJson(const std::string& uuid, const std::string& collected,
                          nlohmann::json files = nlohmann::json::array())
{
    auto j = datasetJson("2024-03-05T10:00:00Z", std::move(files));
    j["uuid"] = uuid;
    j["name"] = "remote " + uuid.substr(0, 2);
    j["collected"] = collected;
    return j;
}

DatasetDB remote(const std::string& uuid, const std::string& collected)
{
    return DatasetDB::fromRemoteDataset(remoteDataset(remoteJson(uuid, collected)));
}

DatasetDB local(const std::string& uuid, const DateTime& collected, const DateTime& modified)
{
    auto row = localDataset(modified, {});
    row.dataset.uuid = uuid;
    row.dataset.collected = collected;
    return DatasetDB::fromLocalDataset(row);
}

std::vector<std::string> uuids(const DsListNotifier& list)
{
    std::vector<std::string> out;
    for (const auto& d : list.datasets()) {
        out.push_back(d.uuid());
    }
    return out;
}

std::string uuidOf(char c)
{
    return std::string(8, c) + "-0000-4000-8000-000000000000";
}

}  // namespace

// Pages from both sides in the order they arrive: one entry per uuid, newest first, equal dates
// by uuid; the entry held first is the merge's first argument.
TEST(DsListNotifier, MergesByUuidAndSortsNewestFirst)
{
    DsListNotifier list;
    int notified = 0;
    QObject::connect(&list, &DsListNotifier::changed, [&] { ++notified; });

    const std::string a = uuidOf('a'), b = uuidOf('b'), c = uuidOf('c'), d = uuidOf('d');
    list.addDatasets({remote(c, "2024-03-05T09:00:00Z"), remote(b, "2024-03-05T11:00:00Z"),
                      remote(a, "2024-03-05T09:00:00Z")});
    EXPECT_EQ(uuids(list), (std::vector<std::string>{b, a, c}));
    // The local page brings a copy of c modified later (its fields win) and d.
    list.addDatasets({local(c, DateTime::utc(2024, 3, 5, 9), DateTime::utc(2024, 3, 6)),
                      local(d, DateTime::utc(2024, 3, 5, 10), DateTime::utc(2024, 3, 5))});
    EXPECT_EQ(uuids(list), (std::vector<std::string>{b, d, a, c}));
    const DatasetDB* merged = list.find(c);
    ASSERT_TRUE(merged);
    EXPECT_TRUE(merged->isRemote() && merged->isLocal());
    EXPECT_EQ(merged->name(), "local name");
    EXPECT_TRUE(merged->remoteDataset() && merged->localDataset());
    // A repeat of a remote entry (a poll) changes nothing but still merges and notifies.
    list.addDatasets({remote(b, "2024-03-05T11:00:00Z")});
    EXPECT_EQ(uuids(list), (std::vector<std::string>{b, d, a, c}));
    list.addDatasets({});
    EXPECT_EQ(notified, 4);

    EXPECT_EQ(list.getLastDateRemote(), DateTime::parseIso("2024-03-05T11:00:00Z"));
    EXPECT_EQ(list.getLastDateLocal(), DateTime::utc(2024, 3, 5, 10));
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.getLastDateRemote(), std::nullopt);
    EXPECT_EQ(notified, 5);
}

// Batches as they come (an older page, a newer poll on top, a local copy that moves a held
// entry's date, repeats, duplicates within one batch) give what appending, merging by uuid and
// sorting the whole list gives; entries that a repeat leaves unchanged are the held ones.
TEST(DsListNotifier, BatchesGiveWhatAWholeMergeGives)
{
    const std::string a = uuidOf('a'), b = uuidOf('b'), c = uuidOf('c'), d = uuidOf('d'),
                      e = uuidOf('e'), f = uuidOf('f'), g = uuidOf('g');
    std::vector<std::vector<DatasetDB>> batches;
    batches.push_back({remote(d, "2024-03-05T10:00:00Z"), remote(c, "2024-03-05T09:00:00Z")});
    // An older page.
    batches.push_back({remote(b, "2024-03-05T08:00:00Z"), remote(a, "2024-03-05T07:00:00Z")});
    // A poll: two newer ones on top, repeats of held ones.
    batches.push_back({remote(f, "2024-03-05T12:00:00Z"), remote(e, "2024-03-05T11:00:00Z"),
                       remote(d, "2024-03-05T10:00:00Z"), remote(a, "2024-03-05T07:00:00Z")});
    // The local side: a copy of a, modified later and collected after everything, and g twice.
    batches.push_back({local(a, DateTime::utc(2024, 3, 5, 13), DateTime::utc(2024, 3, 6)),
                       local(g, DateTime::utc(2024, 3, 5, 9, 30), DateTime::utc(2024, 3, 4)),
                       remote(g, "2024-03-05T09:30:00Z")});
    batches.push_back({});

    DsListNotifier list;
    std::vector<DatasetDB> whole;
    for (auto& batch : batches) {
        std::vector<DatasetDB> copy = batch;
        const DatasetDB* heldD = list.find(d);
        const DatasetDB::FileList* heldFiles = heldD ? &heldD->files() : nullptr;
        list.addDatasets(std::move(batch));
        for (auto& x : copy) {
            whole.push_back(std::move(x));
        }
        whole = DsListNotifier::mergeDatasetList(std::move(whole));
        DsListNotifier::sortDateDesc(whole);
        ASSERT_EQ(list.datasets().size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            const DatasetDB& x = list.datasets()[i];
            EXPECT_EQ(x.uuid(), whole[i].uuid()) << i;
            EXPECT_EQ(x.name(), whole[i].name()) << i;
            EXPECT_EQ(x.collected(), whole[i].collected()) << i;
            EXPECT_EQ(x.isLocal(), whole[i].isLocal()) << i;
            EXPECT_EQ(x.isRemote(), whole[i].isRemote()) << i;
            EXPECT_EQ(list.find(x.uuid()), &x);
        }
        if (heldFiles) {
            EXPECT_EQ(&list.find(d)->files(), heldFiles);  // a repeat keeps the held entry
        }
    }
    EXPECT_EQ(uuids(list), (std::vector<std::string>{a, f, e, d, g, c, b}));
    EXPECT_TRUE(list.find(a)->isLocal() && list.find(a)->isRemote());
    EXPECT_EQ(list.find(uuidOf('z')), nullptr);
}

TEST(DsListNotifier, ReplaceKeepsThePositionOrFailsForAnUnknownUuid)
{
    DsListNotifier list;
    const std::string a = uuidOf('a'), b = uuidOf('b');
    list.addDatasets({remote(a, "2024-03-05T11:00:00Z"), remote(b, "2024-03-05T10:00:00Z")});
    int notified = 0;
    QObject::connect(&list, &DsListNotifier::changed, [&] { ++notified; });

    // Newer than a now, but it stays where it was.
    list.replaceDataset(remote(b, "2024-03-07T10:00:00Z"));
    EXPECT_EQ(uuids(list), (std::vector<std::string>{a, b}));
    EXPECT_EQ(list.datasets()[1].collected(), DateTime::parseIso("2024-03-07T10:00:00Z"));
    EXPECT_EQ(notified, 1);

    const std::string unknown = uuidOf('e');
    try {
        list.replaceDataset(remote(unknown, "2024-03-05T10:00:00Z"));
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot replace dataset bc uuid is not in list: " + unknown);
    }
    EXPECT_EQ(uuids(list), (std::vector<std::string>{a, b}));
    EXPECT_EQ(notified, 1);
}

TEST(DsListNotifier, RowsToDisplay)
{
    struct Case
    {
        int held, count;
        bool allLoaded;
        int shown;
    };
    for (const Case& c : {Case{0, 20, false, 0}, Case{40, 20, false, 20}, Case{40, 20, true, 40},
                          Case{15, 20, false, 15}, Case{40, 0, false, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.held << " held, count " << c.count);
        DsListNotifier list;
        std::vector<DatasetDB> entries;
        for (int i = 0; i < c.held; ++i) {
            char uuid[40];
            std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012d", i);
            entries.push_back(remote(uuid, "2024-03-05T10:00:00Z"));
        }
        list.addDatasets(std::move(entries));
        EXPECT_EQ(list.displayedCount(c.count, c.allLoaded), c.shown);
        EXPECT_EQ(int(list.getDatasetsToDisplay(c.count, c.allLoaded).size()), c.shown);
    }
}

// A poll starts at the newest shown date of its side, never before the selected day.
TEST(PollStartDate, NeverBeforeTheSelectedDay)
{
    for (const char* zone : {"UTC", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        testkit::TimeZone in(zone);
        const DateTime day = DateTime::local(2024, 3, 5);
        const DateTime inDay = DateTime::utc(2024, 3, 5, 12);
        const DateTime before = day.addMicroseconds(-3600'000'000LL);

        EXPECT_EQ(pollStartDate(false, inDay, day), inDay);
        EXPECT_EQ(pollStartDate(false, before, day), day.toUtc());
        EXPECT_EQ(pollStartDate(false, std::nullopt, day), day.toUtc());
        EXPECT_EQ(pollStartDate(true, std::nullopt, day), day.toUtc());
        EXPECT_EQ(pollStartDate(false, inDay, std::nullopt), inDay);
        EXPECT_EQ(pollStartDate(false, std::nullopt, std::nullopt), std::nullopt);
        // An empty list without a day asks from 1 January 1900, local midnight, as UTC.
        const auto start = pollStartDate(true, std::nullopt, std::nullopt);
        ASSERT_TRUE(start);
        EXPECT_TRUE(start->isUtc());
        const DateTimeFields f = start->toLocal().fields();
        EXPECT_EQ((std::vector<int>{f.year, f.month, f.day, f.hour, f.minute}),
                  (std::vector<int>{1900, 1, 1, 0, 0}));
        // Every start the service gets is UTC.
        EXPECT_TRUE(pollStartDate(false, DateTime::local(2024, 3, 5, 13), std::nullopt)->isUtc());
    }
}

namespace {

const char* kOrlemUuid = "d5000000-0000-4000-8000-0000000000a1";

DatasetDB withDataFile(const std::string& generator)
{
    auto file = fileJson(kFileUuid, 1, "2024-03-05T10:00:00Z");
    file["file_generator"] = generator;
    auto j = remoteJson(kOrlemUuid, "2024-03-05T10:00:00Z", nlohmann::json::array({file}));
    DatasetDB d = DatasetDB::fromRemoteDataset(remoteDataset(j));
    d.mergeLocalRemoteFileList();
    return d;
}

}  // namespace

TEST(DatasetCopyTexts, EntriesAndDetailsOfARemoteOnlyDataset)
{
    const DatasetDB d = DatasetDB::fromRemoteDataset(
        remoteDataset(datasetJson("2024-03-06T08:30:00.000250Z", nlohmann::json::array())));
    const auto entries = copyMenuEntries(d);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].label, "UUID");
    EXPECT_EQ(entries[0].text, QString("d5000000-0000-4000-8000-000000000001"));
    // The merged record's alternative uid, though no local record holds it.
    EXPECT_EQ(entries[1].label, "Alt UUID");
    EXPECT_EQ(entries[1].text, QString("M1"));
    EXPECT_EQ(entries[2].label, "Dataset details");
    EXPECT_EQ(entries[3].label, "Python Import");
    const QString details =
        "dataset: {\n"
        "  Name: remote name\n"
        "  UUID: d5000000-0000-4000-8000-000000000001\n"
        "  Alternative UID: M1\n"
        "  Collected: 2024-03-05 10:00:00.000Z\n"
        "  Modified: 2024-03-06 08:30:00.000250Z\n"
        "  Scope: A\n"
        "  Creator: ann\n"
        "  Description: remote description\n"
        "  Ranking: 0\n"
        "  Synchronized: N/A\n"
        "  Is Remote: Yes\n"
        "  Is Local: No\n"
        "}";
    // Values held in UTC read the same in every zone.
    for (const char* zone : {"UTC", "Asia/Kolkata"}) {
        testkit::TimeZone in(zone);
        EXPECT_EQ(datasetDetailsToString(d), details) << zone;
    }
    EXPECT_EQ(entries[2].text, details);
    EXPECT_EQ(entries[3].text,
              QString("from sorvan.dataset.dataset import dataset\n"
                      "dsq = dataset(\"d5000000-0000-4000-8000-000000000001\")\n"));
    EXPECT_EQ(copyResultMessage(entries[0].text), "Copied to Clipboard");
    EXPECT_EQ(copyResultMessage(std::nullopt), "Value is null, nothing to copy.");
}

// A local-only dataset without alternative uid and description; its modification time after a
// favourite toggle is local and is written in the local zone, without "Z".
TEST(DatasetCopyTexts, LocalDatasetWithoutOptionalFields)
{
    auto row = localDataset(DateTime::utc(2024, 3, 5, 10), {});
    row.dataset.altUid = std::nullopt;
    row.dataset.description = std::nullopt;
    DatasetDB::Changes changes;
    changes.modified = DateTime::fromMicrosecondsSinceEpoch(
        DateTime::utc(2024, 3, 7, 22, 15, 1, 20).microsecondsSinceEpoch(), false);
    const DatasetDB d = DatasetDB::fromLocalDataset(row).copyWith(changes);
    for (const auto& [zone, modified] : {std::pair{"UTC", "2024-03-07 22:15:01.020"},
                                         {"Asia/Kolkata", "2024-03-08 03:45:01.020"}}) {
        testkit::TimeZone in(zone);
        EXPECT_EQ(datasetDetailsToString(d),
                  QString("dataset: {\n"
                          "  Name: local name\n"
                          "  UUID: d5000000-0000-4000-8000-000000000001\n"
                          "  Alternative UID: N/A\n"
                          "  Collected: 2024-03-05 10:00:00.000Z\n"
                          "  Modified: ") +
                      modified +
                      "\n"
                      "  Scope: A\n"
                      "  Creator: ann\n"
                      "  Description: N/A\n"
                      "  Ranking: 1\n"
                      "  Synchronized: N/A\n"
                      "  Is Remote: No\n"
                      "  Is Local: Yes\n"
                      "}")
            << zone;
    }
    const auto entries = copyMenuEntries(d);
    EXPECT_EQ(entries[1].text, std::nullopt);
    EXPECT_EQ(copyResultMessage(entries[1].text), "Value is null, nothing to copy.");
}

TEST(DatasetCopyTexts, PythonSnippetByGeneratorAndUuidCheck)
{
    EXPECT_EQ(pythonImportSnippet(withDataFile("orlem")),
              QString("from sorvan.dataset.dataset import dataset\n"
                      "dsq = dataset(\"d5000000-0000-4000-8000-0000000000a1\")\n"
                      "dsx = dsq['measured_data_ol'].xarray \n"
                      "dsx\n"));
    EXPECT_EQ(pythonImportSnippet(withDataFile("sweeper")),
              QString("from sorvan.dataset.dataset import dataset\n"
                      "dsq = dataset(\"d5000000-0000-4000-8000-0000000000a1\")\n"));

    struct Case
    {
        const char* uuid;
        bool accepted;
    };
    for (const Case& c : {Case{"d5000000-0000-4000-8000-0000000000a1", true},
                          Case{"D5000000-0000-4000-8000-0000000000A1", true},
                          Case{"d5000000-0000-4000-8000-0000000000a", false},
                          Case{"d5000000x0000-4000-8000-0000000000a1", false},
                          Case{"\") ; import os #-4000-8000-0000000000", false}, Case{"", false}}) {
        EXPECT_EQ(isUuidText(c.uuid), c.accepted) << c.uuid;
    }
    auto row = localDataset(DateTime::utc(2024, 3, 5, 10), {});
    row.dataset.uuid = "\"); import os; (\"";
    EXPECT_EQ(pythonImportSnippet(DatasetDB::fromLocalDataset(row)), std::nullopt);
}

TEST(DatasetTileTexts, AttributeLineAndLocalDate)
{
    auto j = datasetJson("2024-03-05T10:00:00Z", nlohmann::json::array());
    j["collected"] = "2024-03-05T20:45:09.999Z";
    j["attributes"] = {{"sample", "S1"}, {"Bias", "2V"}, {"cooldown", "c7"}};
    const DatasetDB d = DatasetDB::fromRemoteDataset(remoteDataset(j));

    QuerySelectionNotifier::AttributeMap none;
    // Key order by character code: upper case first.
    EXPECT_EQ(tileAttributeLine(d, none), "2V, c7, S1");
    QuerySelectionNotifier::AttributeMap filter;
    filter.set("sample", {"S1", "S2"});
    filter.set("Bias", {"2V"});
    EXPECT_EQ(tileAttributeLine(d, filter), "c7");
    // No remote record: no line, whatever the local attributes.
    EXPECT_EQ(tileAttributeLine(DatasetDB::fromLocalDataset(localDataset(DateTime(), {})), none),
              "");

    for (const auto& [zone, text] :
         {std::pair{"UTC", "2024-03-05 20:45:09"}, {"Asia/Kolkata", "2024-03-06 02:15:09"}}) {
        testkit::TimeZone in(zone);
        const DatasetTileTexts t = datasetTileTexts(d, filter);
        EXPECT_EQ(t.collected, text) << zone;
        EXPECT_EQ(t.name, "remote name");
        EXPECT_EQ(t.attributeLine, "c7");
    }
}
