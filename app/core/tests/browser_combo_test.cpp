// The browser page's rules without widgets: the opened datasets with their 20-tab limit and
// close rules, the tab strip's wheel and scroll rules, the panel widths, the file chips' groups
// and the plots panel's header time.
#include "app/core/browser_combo/file_groups.h"
#include "app/core/browser_combo/opened_datasets_notifier.h"
#include "app/core/browser_combo/panel_widths.h"
#include "app/core/browser_combo/plots_panel_texts.h"
#include "app/core/browser_combo/tab_strip_rules.h"
#include "app/core/models/dataset_db.h"
#include "app/core/models/file_db.h"
#include "app/core/tests/records.h"
#include "testing/time_zone.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace sorvan;
using namespace sorvan::app;
namespace tk = sorvan::app::testing;

namespace {

// Builds a uuid-shaped text whose last group is n padded to twelve digits, so each dataset number
// gives its own uuid and a later `uuidOf(1)` matches the entry that `entry(1)` made.
std::string uuidOf(int n)
{
    // Forty bytes hold the 36 characters of the uuid and the terminator, as long as n has at most
    // twelve digits.
    char buf[40];
    std::snprintf(buf, sizeof buf, "d7000000-0000-4000-8000-%012d", n);
    return buf;
}

// A local-only record whose first time argument is minute n of a fixed hour, so numbers up to 21
// stay valid minutes; the name "dataset n" is what `tabs` and `currentName` compare against.
DatasetDB dataset(int n)
{
    auto local = tk::localDataset(DateTime::utc(2024, 3, 5, 10, n), {});
    local.dataset.uuid = uuidOf(n);
    local.dataset.name = "dataset " + std::to_string(n);
    return DatasetDB::fromLocalDataset(local);
}

// The content object is optional; the tests pass a QObject and then check, after `deleteLaterNow`,
// whether the notifier had it deleted.
OpenedDatasetPtr entry(int n, QObject* content = nullptr)
{
    return std::make_shared<OpenedDataset>(dataset(n), content);
}

// The dataset numbers of the tabs, left to right.
std::vector<std::string> tabs(const OpenedDatasetsNotifier& n)
{
    std::vector<std::string> names;
    for (const auto& e : n.openedDatasets()) {
        names.push_back(e->dataset().name());
    }
    return names;
}

std::string currentName(const OpenedDatasetsNotifier& n)
{
    // "none" stands for no current entry, so every expectation compares one string.
    return n.currentViewDataset() ? n.currentViewDataset()->dataset().name() : "none";
}

void deleteLaterNow()
{
    // No event loop runs in these tests, so objects given to deleteLater live on until their
    // DeferredDelete events are sent here; without this call a QPointer would not yet be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class OpenedDatasets : public ::testing::Test
{
protected:
    // Signals and deleteLater need a QCoreApplication; it is made once for the whole suite, and
    // argc and argv are static because the application keeps references to them for its whole
    // life.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "browser_combo_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            static QCoreApplication app(argc, argv);
        }
    }
};

}  // namespace

// Twenty entries fill the limit; the 21st pushes out the front entry, which is the oldest one
// added, becomes the current tab, and has the dropped entry's content deleted.
TEST_F(OpenedDatasets, TwentyFirstOpenDropsTheOldestAndItsContent)
{
    OpenedDatasetsNotifier n;
    // The QPointer turns null once the notifier's deferred delete of this object runs.
    QPointer<QObject> firstContent = new QObject;
    n.addNewDataset(entry(1, firstContent));
    for (int i = 2; i <= 20; ++i) {
        n.addNewDataset(entry(i));
    }
    ASSERT_EQ(n.openedDatasets().size(), 20u);
    n.addNewDataset(entry(21));
    ASSERT_EQ(n.openedDatasets().size(), 20u);
    EXPECT_EQ(n.openedDatasets().front()->dataset().name(), "dataset 2");
    EXPECT_EQ(n.openedDatasets().back()->dataset().name(), "dataset 21");
    EXPECT_EQ(currentName(n), "dataset 21");
    // The dropped uuid no longer resolves to an open entry.
    EXPECT_EQ(n.getDatasetIfOpened(uuidOf(1)), nullptr);
    deleteLaterNow();
    EXPECT_TRUE(firstContent.isNull());
}

// Opening uuid 1 again returns the held entry, leaves the tab order alone, makes it current and
// deletes the new entry's content instead of the old one's.
TEST_F(OpenedDatasets, ReopeningKeepsTheTabAndDropsTheNewEntry)
{
    OpenedDatasetsNotifier n;
    QPointer<QObject> kept = new QObject;
    const OpenedDatasetPtr first = n.addNewDataset(entry(1, kept));
    n.addNewDataset(entry(2));
    // Adding dataset 2 made it current, so the live tab is not the selected one.
    EXPECT_FALSE(n.liveTabSelected());

    QPointer<QObject> dropped = new QObject;
    int notified = 0;
    // Connected only after the setup, so the count holds just the emissions of the reopening.
    QObject::connect(&n, &OpenedDatasetsNotifier::changed, [&] { ++notified; });
    const OpenedDatasetPtr used = n.addNewDataset(entry(1, dropped));
    EXPECT_EQ(used, first);
    EXPECT_EQ(notified, 2);  // once as it becomes current, once at the end
    EXPECT_EQ(tabs(n), (std::vector<std::string>{"dataset 1", "dataset 2"}));
    EXPECT_EQ(n.currentViewDataset(), first);
    deleteLaterNow();
    EXPECT_TRUE(dropped.isNull());
    EXPECT_FALSE(kept.isNull());
    // `getUUIDS` follows the tab order and holds uuid 1 only once.
    EXPECT_EQ(n.getUUIDS(), (std::vector<std::string>{uuidOf(1), uuidOf(2)}));
}

TEST_F(OpenedDatasets, CloseRules)
{
    struct Case
    {
        const char* what;
        int count;
        int current;  // 1-based dataset number
        int closed;
        const char* expected;
    };
    for (const Case& c : {
             Case{"the current last tab hands to its left neighbour", 3, 3, 3, "dataset 2"},
             Case{"the current middle tab hands to its right neighbour", 3, 2, 2, "dataset 3"},
             Case{"the current first tab hands to its right neighbour", 3, 1, 1, "dataset 2"},
             Case{"closing another tab keeps the current one", 3, 3, 1, "dataset 3"},
             Case{"closing a tab right of the current keeps it", 3, 1, 2, "dataset 1"},
             Case{"the only tab leaves none", 1, 1, 1, "none"},
         }) {
        // Labels any failure with the case's description, since all cases share one test.
        SCOPED_TRACE(c.what);
        // A fresh notifier for each case, so no tabs or current entry carry over.
        OpenedDatasetsNotifier n;
        std::vector<OpenedDatasetPtr> entries;
        for (int i = 1; i <= c.count; ++i) {
            entries.push_back(n.addNewDataset(entry(i)));
        }
        // `addNewDataset` leaves the last added entry current, so the case's current entry is set
        // explicitly.
        n.setCurrentViewDataset(entries[c.current - 1]);
        n.closeTab(entries[c.closed - 1]);
        EXPECT_EQ(currentName(n), c.expected);
        EXPECT_EQ(n.openedDatasets().size(), size_t(c.count - 1));
        // An index of -1 shows that the closed entry is no longer held.
        EXPECT_EQ(n.indexOf(entries[c.closed - 1]), -1);
    }
}

TEST_F(OpenedDatasets, RemovingAndCloseAll)
{
    OpenedDatasetsNotifier n;
    const auto a = n.addNewDataset(entry(1));
    const auto b = n.addNewDataset(entry(2));
    // Removing the current entry clears the current one; the live flag stays off.
    n.removeDataset(b);
    EXPECT_EQ(currentName(n), "none");
    EXPECT_FALSE(n.liveTabSelected());
    // The notifier throws when asked to make current an entry it no longer holds.
    EXPECT_THROW(n.setCurrentViewDataset(b), std::invalid_argument);
    n.setCurrentViewDataset(a);
    n.addNewDataset(entry(3));
    n.removeAllDatasets();
    EXPECT_TRUE(n.openedDatasets().empty());
    EXPECT_EQ(currentName(n), "none");
    EXPECT_FALSE(n.liveTabSelected());
    EXPECT_TRUE(n.getUUIDS().empty());
}

// Indexes are 0-based and -1 means no tab is left. {2,3,2,1}: closing the current last tab moves
// to its left neighbour. {1,3,1,1}: the right neighbour of the closed middle tab shifts into index
// 1. {0,3,2,1}: closing a tab left of the current one shifts the current one from 2 to 1.
// {2,3,0,0}: closing a tab to its right leaves it as it is.
TEST(TabStrip, CurrentAfterClosing)
{
    struct Case
    {
        int closed, count, current, expected;
    };
    for (const Case& c : {Case{0, 1, 0, -1}, Case{2, 3, 2, 1}, Case{1, 3, 1, 1}, Case{0, 3, 0, 0},
                          Case{0, 3, 2, 1}, Case{2, 3, 0, 0}, Case{1, 4, 3, 2}}) {
        EXPECT_EQ(tab_strip::currentAfterClosing(c.closed, c.count, c.current), c.expected)
            << "closed " << c.closed << " of " << c.count << ", current " << c.current;
    }
}

TEST(TabStrip, Wheel)
{
    struct Case
    {
        int current, count, delta, expected;
    };
    // A positive delta moves right and a negative one moves left, kept within 0..count-1. A zero
    // delta stays where it is, and with a single tab any delta stays at 0.
    for (const Case& c : {Case{0, 3, 120, 1}, Case{1, 3, -120, 0}, Case{2, 3, 120, 2},
                          Case{0, 3, -120, 0}, Case{1, 3, 0, 1}, Case{0, 1, 15, 0}}) {
        EXPECT_EQ(tab_strip::tabAfterWheel(c.current, c.count, c.delta), c.expected)
            << "current " << c.current << " delta " << c.delta;
    }
}

// The offset centres the tab in the strip's own width, within 0..n*100-w.
TEST(TabStrip, ScrollByTheStripsOwnWidth)
{
    struct Case
    {
        int index, count, stripWidth;
        std::optional<int> expected;
    };
    // Trace for {5,10,400}: the tab starts at 500, so 500 + 50 - 200 = 350, within 0..600. For
    // {19,20,333}: 1900 + 50 - 166 = 1784 is past 2000 - 333, so the offset is held at 1667.
    for (const Case& c : {
             Case{1, 3, 1200, std::nullopt},  // all fit: nothing moves
             Case{2, 5, 500, std::nullopt},   // exactly fit
             Case{0, 10, 400, 0},             // clamped at the start
             Case{5, 10, 400, 350},           // 500 - 200 + 50
             Case{9, 10, 400, 600},           // clamped at the end: 1000 - 400
             Case{7, 20, 1000, 250},          // 700 - 500 + 50
             Case{19, 20, 333, 1667},
         }) {
        EXPECT_EQ(tab_strip::scrollOffsetFor(c.index, c.count, c.stripWidth), c.expected)
            << "tab " << c.index << " of " << c.count << " in " << c.stripWidth;
    }
}

TEST(PanelWidths, ListPanel)
{
    using namespace panel_widths;
    // NaN stands for an unreadable stored width. The initial width treats it as no stored width
    // (260 in a window of 1000), and fitting turns it into the minimum.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // First start: a share of the window between 220 and 330; a stored width as stored.
    EXPECT_DOUBLE_EQ(initialListPanelWidth(std::nullopt, 1000), 260);
    EXPECT_DOUBLE_EQ(initialListPanelWidth(std::nullopt, 700), 220);
    EXPECT_DOUBLE_EQ(initialListPanelWidth(std::nullopt, 2000), 330);
    EXPECT_DOUBLE_EQ(initialListPanelWidth(900.0, 1000), 900);
    EXPECT_DOUBLE_EQ(initialListPanelWidth(nan, 1000), 260);

    struct Case
    {
        double width, page, expected;
    };
    // The width is held between 220 and 1000 and to at most page - 5 - 11 - 200. In a page of 400
    // that maximum would be 184, which is below the minimum, so 220 wins.
    for (const Case& c : {
             Case{900, 2000, 900},    // fits
             Case{5000, 2000, 1000},  // beyond the maximum
             Case{-40, 2000, 220},    // below the minimum
             Case{900, 1000, 784},    // the tab area keeps 200 (1000 - 5 - 11 - 200)
             Case{300, 1000, 300},
             Case{900, 400, 220},  // too narrow for both: the panel's minimum
             Case{nan, 1400, 220},
         }) {
        EXPECT_DOUBLE_EQ(fitListPanelWidth(c.width, c.page), c.expected)
            << c.width << " in a page of " << c.page;
    }
}

TEST(PanelWidths, JsonPanel)
{
    using namespace panel_widths;
    // The defaults and bounds: 400 when nothing is stored, otherwise the stored width as it is;
    // clamping keeps a width between 220 and 1000.
    EXPECT_DOUBLE_EQ(initialJsonPanelWidth(std::nullopt), 400);
    EXPECT_DOUBLE_EQ(initialJsonPanelWidth(640.0), 640);
    EXPECT_DOUBLE_EQ(clampJsonPanelWidth(100), 220);
    EXPECT_DOUBLE_EQ(clampJsonPanelWidth(1500), 1000);
    EXPECT_DOUBLE_EQ(clampJsonPanelWidth(333), 333);
    // Never wider than the plots panel leaves beside the 35-pixel handle.
    EXPECT_DOUBLE_EQ(shownJsonPanelWidth(400, 1200), 400);
    // The shown width is the smaller of the width and the plots width minus 35: 600 - 35 = 565.
    // With a plots width of 20 the difference is negative, so 0 is shown.
    EXPECT_DOUBLE_EQ(shownJsonPanelWidth(1000, 600), 565);
    EXPECT_DOUBLE_EQ(shownJsonPanelWidth(400, 20), 0);
}

namespace {

// A file record whose minute is its version id; only the uuid, the version and the name matter to
// the grouping below.
FileDBPtr version(const std::string& uuid, int versionId, const std::string& name)
{
    db::File f = tk::localFile(uuid, versionId, DateTime::utc(2024, 3, 5, 10, versionId));
    f.name = name;
    return FileDB::fromLocalFile(f);
}

}  // namespace

TEST(FileGroups, GroupedByFileSortedByVersion)
{
    const std::string a = "f7000000-0000-4000-8000-00000000000a";
    const std::string b = "f7000000-0000-4000-8000-00000000000b";
    // Groups follow the order in which each uuid first appears (a, then b); within a group the
    // versions are sorted by id, whatever their order in the input.
    const auto groups = groupFilesByUuid(
        {version(a, 3, "a3"), version(b, 1, "b1"), version(a, 1, "a1"), version(a, 2, "a2")});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].uuid, a);
    ASSERT_EQ(groups[0].versions.size(), 3u);
    EXPECT_EQ(groups[0].versions[0]->name(), "a1");
    EXPECT_EQ(groups[0].versions[1]->name(), "a2");
    EXPECT_EQ(groups[0].versions[2]->name(), "a3");
    EXPECT_EQ(groups[1].uuid, b);
    EXPECT_EQ(versionLabel(0), QStringLiteral("V0"));
    EXPECT_EQ(versionLabel(2), QStringLiteral("V2"));

    // The version is found by uuid and version id alone: a different name still finds group 0,
    // version 1, and an unknown version gives group -1.
    const auto where = findVersion(groups, *version(a, 2, "other name"));
    EXPECT_EQ(where.group, 0);
    EXPECT_EQ(where.version, 1);
    EXPECT_EQ(findVersion(groups, *version(b, 7, "b7")).group, -1);
    EXPECT_TRUE(groupFilesByUuid({}).empty());
}

// The header shows local time, as the list does: in zones east and west of UTC, in winter and
// in summer time, and across midnight both ways. The zone and the locale are set here, so the
// test holds whatever the environment's are.
TEST(PlotsPanelTexts, CollectedInLocalTime)
{
    struct Case
    {
        const char* zone;
        DateTime collected;
        const char* shown;
    };
    const Case cases[] = {
        {"Europe/Berlin", DateTime::utc(2024, 3, 5, 10, 0, 7), "Tue, 05-03-24 - 11:00:07"},
        {"Europe/Berlin", DateTime::utc(2024, 7, 31, 22, 30, 0), "Thu, 01-08-24 - 00:30:00"},
        {"America/New_York", DateTime::utc(2024, 3, 5, 10, 0, 7), "Tue, 05-03-24 - 05:00:07"},
        {"America/New_York", DateTime::utc(2024, 3, 5, 3, 0, 0), "Mon, 04-03-24 - 22:00:00"},
        {"America/New_York", DateTime::utc(2024, 7, 31, 22, 30, 0), "Wed, 31-07-24 - 18:30:00"},
    };
    // The default locale is saved so it can be restored after the loop. The C locale keeps the day
    // names in English whatever the environment's locale.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // The zone is held for one iteration. Berlin is UTC+1 in March (10:00 shows as 11:00) and
        // UTC+2 in summer (22:30 on 31 July shows as 00:30 on 1 August). New York is UTC-5 in
        // March (03:00 shows as 22:00 on the day before) and UTC-4 in summer.
        testkit::TimeZone in(c.zone);
        EXPECT_EQ(collectedHeaderText(c.collected), QString::fromLatin1(c.shown));
    }
    // Puts back the locale that was the default before the test, for the tests that follow.
    QLocale::setDefault(before);
}
