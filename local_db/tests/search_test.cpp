// The joined dataset search over a fixture of 61 datasets in two scopes.
// Runs under TZ=Europe/Berlin so that local and UTC days differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "test_support.h"

using namespace sorvan;
using namespace sorvan::db;
using namespace sorvan::db::test;

namespace {

// Checks the dataset search against a fixture of 61 datasets that is loaded once for the whole
// suite into a database under a fresh temporary LOCALAPPDATA. fixture() describes every dataset as
// plain numbers. bundleOf() turns one description into the rows that are inserted, and expected()
// filters and orders the same descriptions to give the names a query must return. Each test
// compares the names from a DatasetFilter search with that prediction, so the fixture rules and
// bundleOf must stay in step. The last test adds three datasets in a third scope to the shared
// database.
const std::string kScopeA = uuidOf(1, 1);
const std::string kScopeB = uuidOf(1, 2);
// Index i is collected (i / 3) hours plus (i / 3) · 7 microseconds after this, so indices 9 to 11
// share kBase + 3 h + 21 µs.
const DateTime kBase = DateTime::utc(2024, 5, 1, 8, 0, 0);

// Plain description of one fixture dataset; bundleOf builds the rows from it and the test
// predicates read it, so both sides see the same values.
struct Expect
{
    // Also picks the dataset uuid uuidOf(2, index) and the name "run index".
    int index;
    // Scope 1 (kScopeA) when true, otherwise scope 2.
    bool inA;
    DateTime collected;
    // Number of versions of the main file, each a separate file row with the same file uuid.
    int versions;
    // Adds one more file, numbered 1000 + index.
    bool secondFile;
    std::vector<std::pair<std::string, std::string>> attrs;
    int64_t ranking;
};

std::vector<Expect> fixture()
{
    std::vector<Expect> all;
    // Indices 0 to 44 go to scope A and 45 to 59 to scope B; index 60 below is also in B, which
    // gives 45 and 16.
    for (int i = 0; i < 60; ++i) {
        Expect e;
        e.index = i;
        e.inA = i < 45;
        // Groups of three share one collection time, so ties must not break paging.
        e.collected = kBase.addMicroseconds(int64_t(i / 3) * 3600 * 1000000 + (i / 3) * 7);
        // One to three versions, e.g. index 1 has 2.
        e.versions = i % 3 + 1;
        e.secondFile = i % 4 == 0;
        // Indices 5, 15, …, 55 carry sample twice and no temp. The rest carry sample s(i % 3) and
        // temp (hot for odd i), and those with i % 3 == 1 also carry site north.
        if (i % 10 == 5) {
            e.attrs = {{"sample", "s0"}, {"sample", "s1"}};  // two values of one key, no temp
        } else {
            e.attrs = {{"sample", "s" + std::to_string(i % 3)}, {"temp", i % 2 ? "hot" : "cold"}};
            if (i % 3 == 1)
                e.attrs.emplace_back("site", "north");
        }
        // Ranking 1 goes to 0, 5, …, 55: twelve datasets.
        e.ranking = i % 5 == 0 ? 1 : 0;
        all.push_back(e);
    }
    // No files and no attributes.
    all.push_back({60, false, kBase.addMicroseconds(-3600LL * 1000000), 0, false, {}, 0});
    // Dataset 60 is the oldest, so it ends every expected list.
    return all;
}

// Turns one description into the companion that addDatasetScopeFilesDIDs inserts: scope, dataset,
// files and attributes.
DatasetScopeFileAttrCompanion bundleOf(const Expect& e)
{
    DatasetScopeFileAttrCompanion b;
    b.scope = scopeValues(e.inA ? 1 : 2);
    b.dataset = datasetValues(e.index, e.collected);
    b.dataset.name = "run " + std::to_string(e.index);
    // Indices 0, 7, …, 56 (nine datasets) get the description that the search-word tests look for.
    if (e.index % 7 == 0)
        b.dataset.description = std::optional<std::string>("Alpha probe");
    // Even indices, dataset 60 included, get a keyword holding a quote and a semicolon.
    b.dataset.keywords =
        e.index % 2 ? std::vector<std::string>{"cold"} : std::vector<std::string>{"warm", "it's;x"};
    b.dataset.ranking = e.ranking;
    // Every version shares the file uuid uuidOf(3, index) and differs only in versionId.
    for (int v = 0; v < e.versions; ++v)
        b.files.push_back(fileValues(e.index, v, e.collected));
    if (e.secondFile)
        b.files.push_back(fileValues(1000 + e.index, 0, e.collected));
    for (const auto& [k, v] : e.attrs)
        b.attrs.push_back(attrValues(k, v));
    return b;
}

class SearchTest : public ::testing::Test
{
protected:
    // Runs once before all tests. The database is opened only after LOCALAPPDATA points into the
    // new folder, which getLocalAppData reads first, so the database files land there.
    static void SetUpTestSuite()
    {
        app();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sorvan-search-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so pattern then holds the created folder's path.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        setenv("LOCALAPPDATA", root.c_str(), 1);
        db = new SorvanDb(openConnection());
        // Output printed during the 61 inserts is captured and dropped.
        testing::internal::CaptureStdout();
        for (const Expect& e : fixture())
            await(db->datasetDao().addDatasetScopeFilesDIDs(bundleOf(e)));
        testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite()
    {
        // The database is closed before its folder is removed.
        delete db;
        std::filesystem::remove_all(root);
    }

    // Runs one filtered query to completion; an error from the task is rethrown here.
    static std::vector<DatasetScopeFileAttr> search(DatasetFilter f)
    {
        return await(db->datasetDao().getDatasetScopeFileAttrs(std::move(f)));
    }

    // Names of the fixture datasets that satisfy pred, newest first (ties: later insert first).
    template <class P>
    static std::vector<std::string> expected(P pred)
    {
        // Rebuilds the descriptions, keeps those that satisfy pred and orders them as the database
        // must.
        std::vector<Expect> all = fixture();
        std::vector<Expect> hits;
        std::copy_if(all.begin(), all.end(), std::back_inserter(hits), pred);
        // The order is total: equal times, as in each group of three, fall back to the higher
        // index, e.g. run 2, run 1, run 0 for group 0.
        std::stable_sort(hits.begin(), hits.end(), [](const Expect& a, const Expect& b) {
            if (a.collected.microsecondsSinceEpoch() != b.collected.microsecondsSinceEpoch())
                return a.collected.isAfter(b.collected);
            return a.index > b.index;
        });
        std::vector<std::string> names;
        for (const auto& e : hits)
            names.push_back("run " + std::to_string(e.index));
        return names;
    }

    static std::vector<std::string> names(const std::vector<DatasetScopeFileAttr>& results)
    {
        std::vector<std::string> out;
        for (const auto& r : results)
            out.push_back(r.dataset.name);
        return out;
    }

    // Exact key and value match against the description, used by the attribute predicates.
    static bool hasAttr(const Expect& e, const std::string& k, const std::string& v)
    {
        return std::find(e.attrs.begin(), e.attrs.end(), std::make_pair(k, v)) != e.attrs.end();
    }

    static inline std::string root;
    static inline SorvanDb* db = nullptr;
};

}  // namespace

TEST_F(SearchTest, ScopesSelectTheirDatasetsNewestFirst)
{
    // With no filter at all, all 61 datasets come back.
    EXPECT_EQ(names(search({})), expected([](const Expect&) { return true; }));
    EXPECT_EQ(names(search({.scopeUuids = std::vector{kScopeA}})),
              expected([](const Expect& e) { return e.inA; }));
    EXPECT_EQ(names(search({.scopeUuids = std::vector{kScopeA, kScopeB}})).size(), 61u);
    // An empty scope list matches no scope, unlike a filter with no scope list.
    EXPECT_TRUE(search({.scopeUuids = std::vector<std::string>{}}).empty());
    // A well-formed uuid that belongs to no scope gives nothing.
    EXPECT_TRUE(search({.scopeUuids = std::vector{uuidOf(1, 99)}}).empty());
    EXPECT_EQ(search({.limit = 5}).size(), 5u);
}

TEST_F(SearchTest, PagesAreDisjointAndComplete)
{
    // 61 rows give pages of 7 (eight full, then 5) and of 20 (three full, then 1); the loop stops
    // at the first short page.
    for (int64_t pageSize : {7, 20}) {
        std::vector<std::string> all;
        for (int64_t offset = 0;; offset += pageSize) {
            auto page = names(search({.scopeUuids = std::vector{kScopeA, kScopeB},
                                      .limit = pageSize,
                                      .offset = offset}));
            all.insert(all.end(), page.begin(), page.end());
            if (static_cast<int64_t>(page.size()) < pageSize)
                break;
        }
        // The concatenated pages must reproduce the full order, ties included, and the set check
        // below rules out repeats.
        EXPECT_EQ(all, expected([](const Expect&) { return true; })) << pageSize;
        EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 61u);
    }
}

TEST_F(SearchTest, DateBoundsAreStrict)
{
    // Both bounds sit exactly on a group's collection time, so a bound that included it would add
    // three datasets.
    const DateTime start = kBase.addMicroseconds(3LL * 3600 * 1000000 + 3 * 7);  // group 3
    const DateTime end = kBase.addMicroseconds(6LL * 3600 * 1000000 + 6 * 7);    // group 6
    auto inRange = [&](const Expect& e) {
        return e.collected.isAfter(start) && e.collected.isBefore(end);
    };
    EXPECT_EQ(names(search({.startDate = start, .endDate = end})), expected(inRange));
    // Only groups 4 and 5, indices 12 to 17, lie strictly between the bounds.
    EXPECT_EQ(names(search({.startDate = start, .endDate = end})).size(), 6u);
    // A local-time bound means the same instant.
    EXPECT_EQ(names(search({.startDate = start.toLocal()})),
              expected([&](const Expect& e) { return e.collected.isAfter(start); }));
}

TEST_F(SearchTest, UuidRankingAndSearchWords)
{
    // uuidOf(2, 17) is dataset 17, which lies in scope A.
    auto one = search({.uuid = uuidOf(2, 17)});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].dataset.name, "run 17");
    EXPECT_EQ(one[0].scope.uuid, kScopeA);
    EXPECT_TRUE(search({.uuid = uuidOf(2, 999)}).empty());
    // A string that is not in uuid form throws instead of matching nothing.
    EXPECT_THROW(search({.uuid = std::string("17")}), UuidFormatError);

    // Ranking 1 selects the twelve multiples of 5 below 60.
    EXPECT_EQ(names(search({.ranking = int64_t(1)})),
              expected([](const Expect& e) { return e.ranking == 1; }));

    const auto all = expected([](const Expect&) { return true; });
    // An empty or blank query filters nothing.
    EXPECT_EQ(names(search({.searchQuery = std::string("")})), all);
    EXPECT_EQ(names(search({.searchQuery = std::string(" ")})), all);
    auto alpha = [](const Expect& e) { return e.index % 7 == 0; };
    // Matching ignores case and word order, and a doubled space changes nothing; nine descriptions
    // hold the words.
    EXPECT_EQ(names(search({.searchQuery = std::string("ALPHA probe")})), expected(alpha));
    EXPECT_EQ(names(search({.searchQuery = std::string("probe  alpha")})), expected(alpha));
    // "%" and "_" are wildcards.
    EXPECT_EQ(names(search({.searchQuery = std::string("a%e")})), expected(alpha));
    // "r_n" fits "run" in every dataset name, so all 61 come back.
    EXPECT_EQ(names(search({.searchQuery = std::string("r_n")})), all);
    // Quotes and semicolons are plain text.
    EXPECT_EQ(names(search({.searchQuery = std::string("it's;x")})),
              expected([](const Expect& e) { return e.index % 2 == 0; }));
    // Text shaped like SQL is searched as words and matches nothing; the full count afterwards
    // shows the table is unchanged.
    EXPECT_TRUE(search({.searchQuery = std::string("\"'; DROP TABLE datasets; --")}).empty());
    EXPECT_EQ(search({}).size(), 61u);
}

TEST_F(SearchTest, AttributesNeedOneValueOfEveryKey)
{
    auto s0 = [](const Expect& e) { return hasAttr(e, "sample", "s0"); };
    // sample s0 is held by indices with i % 3 == 0 outside the 5, 15, … group, and by every index
    // of that group.
    EXPECT_EQ(names(search({.attributes = AttributeMap{{"sample", {"s0"}}}})), expected(s0));
    // Several values of one key are alternatives.
    EXPECT_EQ(names(search({.attributes = AttributeMap{{"sample", {"s0", "s2"}}}})),
              expected([](const Expect& e) {
                  return hasAttr(e, "sample", "s0") || hasAttr(e, "sample", "s2");
              }));
    // Two values of one key do not make up for a key that is not there.
    auto both = [](const Expect& e) {
        // Both keys must be met: one of the sample values and temp cold.
        return (hasAttr(e, "sample", "s0") || hasAttr(e, "sample", "s1")) &&
               hasAttr(e, "temp", "cold");
    };
    const auto twoKeys =
        names(search({.attributes = AttributeMap{{"sample", {"s0", "s1"}}, {"temp", {"cold"}}}}));
    EXPECT_EQ(twoKeys, expected(both));
    // Run 5 has sample s0 and s1 but no temp, so it must be absent.
    EXPECT_EQ(std::count(twoKeys.begin(), twoKeys.end(), "run 5"), 0);
    // A key named twice still counts as one key.
    EXPECT_EQ(names(search({.attributes = AttributeMap{{"sample", {"s0"}}, {"sample", {"s2"}}}})),
              expected([](const Expect& e) {
                  return hasAttr(e, "sample", "s0") || hasAttr(e, "sample", "s2");
              }));
    // A key with no accepted value matches nothing.
    EXPECT_TRUE(search({.attributes = AttributeMap{{"sample", {"s0"}}, {"temp", {}}}}).empty());
    // Attributes of other scopes do not count.
    EXPECT_EQ(names(search({.scopeUuids = std::vector{kScopeB},
                            .attributes = AttributeMap{{"site", {"north"}}}})),
              expected([](const Expect& e) { return !e.inA && hasAttr(e, "site", "north"); }));
    // Everything at once.
    EXPECT_EQ(names(search({.scopeUuids = std::vector{kScopeA},
                            .searchQuery = std::string("warm"),
                            .attributes = AttributeMap{{"temp", {"cold"}}},
                            .ranking = int64_t(1)})),
              expected([](const Expect& e) {
                  // Scope A, even index for "warm", temp cold and ranking 1 leave runs 0, 10, 20,
                  // 30 and 40.
                  return e.inA && e.index % 2 == 0 && hasAttr(e, "temp", "cold") && e.ranking == 1;
              }));
}

TEST_F(SearchTest, JoinedRowsRepeatFilesAndAttributes)
{
    // run 1: two versions of one file, three attributes.
    auto r = search({.uuid = uuidOf(2, 1)});
    ASSERT_EQ(r.size(), 1u);
    // Rows are joined, so each of run 1's 2 file rows repeats once per attribute, and each of its
    // 3 attributes repeats once per file: 2 × 3 = 6 in both lists.
    EXPECT_EQ(r[0].files.size(), 6u);
    EXPECT_EQ(r[0].attrs.size(), 6u);
    std::set<int64_t> versions;
    for (const auto& f : r[0].files) {
        versions.insert(f.versionId);
        EXPECT_EQ(f.datasetId, r[0].dataset.id);
        EXPECT_EQ(f.scopeId, r[0].scope.id);
    }
    // The repeated rows still cover exactly versions 0 and 1.
    EXPECT_EQ(versions, (std::set<int64_t>{0, 1}));

    // Dataset 60 has neither files nor attributes, yet it is still returned.
    auto lonely = search({.uuid = uuidOf(2, 60)});
    ASSERT_EQ(lonely.size(), 1u);
    EXPECT_TRUE(lonely[0].files.empty());
    EXPECT_TRUE(lonely[0].attrs.empty());

    // Lookup by row id returns the same dataset with the same repeated file rows.
    const DatasetScopeFileAttr byId = await(db->datasetDao().getDatasetById(r[0].dataset.id));
    EXPECT_EQ(byId.dataset, r[0].dataset);
    EXPECT_EQ(byId.files.size(), 6u);
    // An id with no row throws NoElementError.
    EXPECT_THROW(await(db->datasetDao().getDatasetById(123456)), NoElementError);
}

TEST_F(SearchTest, DaysAreLocalCalendarDaysLikeTheDayFilter)
{
    // Under Europe/Berlin (UTC+1 in winter): 03:00Z and 22:00Z are 2 January,
    // 23:30Z is already 3 January.
    const std::string scopeC = uuidOf(1, 3);
    testing::internal::CaptureStdout();
    // Dataset numbers 500 to 502 keep clear of the fixture's 0 to 60.
    int n = 500;
    for (DateTime t : {DateTime::utc(2024, 1, 2, 3), DateTime::utc(2024, 1, 2, 22),
                       DateTime::utc(2024, 1, 2, 23, 30)}) {
        DatasetScopeFileAttrCompanion b{datasetValues(n++, t), scopeValues(3), {}, {}};
        b.attrs = {attrValues("temp", "cold")};
        // Each dataset gets temp cold for the attribute-filtered day queries below.
        await(db->datasetDao().addDatasetScopeFilesDIDs(b));
    }
    testing::internal::GetCapturedStdout();

    // Days come back as local midnights in no relied-on order, hence the sort.
    auto days = await(db->datasetDao().getDistinctDates({}, std::vector{scopeC}));
    std::sort(days.begin(), days.end(), [](auto& a, auto& b) { return a.isBefore(b); });
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0], DateTime::local(2024, 1, 2));
    EXPECT_EQ(days[1], DateTime::local(2024, 1, 3));

    // The local day filter picks exactly the dataset that the 3 January mark stands for.
    const DateTime day = days[1];
    // From local midnight of 3 January to 24 hours later, only 23:30Z (00:30 local) lies strictly
    // inside.
    auto onDay = search({.scopeUuids = std::vector{scopeC},
                         .startDate = day,
                         .endDate = day.addMicroseconds(86400LL * 1000000)});
    ASSERT_EQ(onDay.size(), 1u);
    EXPECT_EQ(onDay[0].dataset.collected, DateTime::utc(2024, 1, 2, 23, 30));

    // No scope C dataset carries temp hot.
    EXPECT_EQ(
        await(db->datasetDao().getDistinctDates({{"temp", {"hot"}}}, std::vector{scopeC})).size(),
        0u);
    EXPECT_EQ(
        await(db->datasetDao().getDistinctDates({{"temp", {"cold"}}}, std::vector{scopeC})).size(),
        2u);
    // An empty scope list yields no days.
    EXPECT_TRUE(await(db->datasetDao().getDistinctDates({}, std::vector<std::string>{})).empty());
    // No scope list: every scope (the fixture adds its own days in May).
    EXPECT_GT(await(db->datasetDao().getDistinctDates({}, std::nullopt)).size(), 2u);
}
