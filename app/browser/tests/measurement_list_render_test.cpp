// The dataset list's tiles and footer in each of their states, and a loaded list, as images in
// both themes against references that were looked at and committed. Runs in UTC, so the dates
// read the same everywhere. SORVAN_UPDATE_REFERENCES=1 writes new references.

#include "app/browser/browser_combo/measurement_list.h"
#include "app/browser/tests/list_seed.h"
#include "app/core/api_client/local_db_manager.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/measurement_list_loader.h"
#include "app/core/browser_combo/opened_datasets_link.h"
#include "app/core/browser_combo/panel_widths.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "testing/app_test_env.h"
#include "testing/image_check.h"

#include <QPainter>
#include <QTest>

using namespace sorvan;
using namespace sorvan::app;
using namespace sorvan::app::testing;
using sorvan::testkit::runBlocking;

namespace {

// Tiles and footers painted one under the other, as the list paints its rows.
class RowColumn : public QWidget
{
public:
    // Painted top to bottom in this order, all tiles before any footer.
    std::vector<TileView> tiles;
    std::vector<FooterView> footers;

    // Asks the tile for its height from two things: whether an attribute line shows, and the note
    // its state gives, at the given width. paintEvent and contentHeight both use it, so the
    // captured size fits the painted rows exactly.
    static int heightOf(const TileView& t, int width)
    {
        return MeasurementListTile::tileHeight(!t.texts.attributeLine.isEmpty(), tileNote(t.state),
                                               width);
    }
    // Sums each tile's height and adds the fixed footer height once per footer. For example, two
    // footers add 2 * kFooterHeight. Passing the capture width keeps this equal to what paintEvent
    // lays out at that width.
    int contentHeight(int width) const
    {
        int h = 0;
        for (const auto& t : tiles) {
            h += heightOf(t, width);
        }
        return h + int(footers.size()) * MeasurementListTile::kFooterHeight;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Filling with the palette's window colour first gives any area below the last row the
        // theme's background.
        p.fillRect(rect(), palette().color(QPalette::Window));
        int y = 0;
        for (const auto& t : tiles) {
            // The height is taken at the widget's current width, the same width contentHeight was
            // asked for when the capture was sized.
            const int h = heightOf(t, width());
            MeasurementListTile::paintTile(p, QRect(0, y, width(), h), t, currentColorScheme());
            y += h;
        }
        for (const auto& f : footers) {
            MeasurementListTile::paintFooter(
                p, QRect(0, y, width(), MeasurementListTile::kFooterHeight), f,
                currentColorScheme());
            y += MeasurementListTile::kFooterHeight;
        }
    }
};

// Every other tile flag keeps its default, so each test row sets only the state it shows.
TileView tile(const QString& name, bool remote, bool local, const QString& attributes = {})
{
    TileView t;
    // Every tile gets the same collected text, so rows differ only in the state under test and the
    // images do not depend on a clock.
    t.texts = {name, QStringLiteral("2024-03-05 10:00:00"), attributes};
    t.isRemote = remote;
    t.isLocal = local;
    return t;
}

bool matches(QWidget& widget, QSize size, const QString& name)
{
    // The widget is rendered at the given size and compared with the reference of that name in the
    // browser test references folder.
    return testkit::checkImage(widget, size, QStringLiteral(SORVAN_BROWSER_TEST_REFERENCES), name);
}

}  // namespace

class MeasurementListRenderTest : public QObject
{
    Q_OBJECT
private:
    // Initialised and started in initTestCase, stopped in cleanupTestCase; it holds the service
    // the loaded list talks to.
    testkit::AppTestEnv _env;

private slots:
    void initTestCase()
    {
        // Set before any widget paints, so glyphs and sizes match the committed references.
        testkit::useFixedRendering();
        _env.init(QStringLiteral("list-render"), writeListSeed);
        _env.startService();
        // The list in loadedList asks the service for its datasets, so a user must be logged in.
        QVERIFY(testkit::loginSeedUser());
        // Writes the local rows the loaded list merges with the service's; runBlocking waits until
        // they are stored.
        runBlocking(LocalDbManager::instance().executor().run([](db::SqliteConnection& c) {
            testkit::insertLocalDatasets(c, seedScopes(), localDatasets());
        }));
    }
    void cleanupTestCase() { _env.stopService(); }

    // Each image test runs once per theme row, fetching the dark flag.
    void tileStates_data() { testkit::addThemeRows(); }
    void tileStates()
    {
        QFETCH(bool, dark);
        ThemeNotifier theme(dark);
        applyTheme(theme);
        RowColumn column;
        column.tiles.push_back(
            tile(QStringLiteral("only on the service"), true, false, QStringLiteral("P0, S1")));
        column.tiles.back().favourite = true;
        column.tiles.push_back(tile(QStringLiteral("cloud under the pointer"), true, false));
        // Only the mark is hovered here; the last tile hovers the whole card.
        column.tiles.back().hovered = TilePart::mark;
        column.tiles.push_back(
            tile(QStringLiteral("on both sides, open"), true, true, QStringLiteral("P1, S2")));
        column.tiles.back().opened = true;
        column.tiles.push_back(tile(QStringLiteral("the current tab's dataset"), true, true));
        column.tiles.back().opened = true;
        column.tiles.back().current = true;
        column.tiles.push_back(tile(QStringLiteral("only here"), false, true));
        // A progress of 0.4 is drawn as 40 %; the next tile is downloading with no progress set.
        column.tiles.push_back(tile(QStringLiteral("downloading, 40 %"), true, false));
        column.tiles.back().state.downloading = true;
        column.tiles.back().state.progress = 0.4;
        column.tiles.push_back(tile(QStringLiteral("synchronising"), true, false));
        column.tiles.back().state.downloading = true;
        column.tiles.push_back(
            tile(QStringLiteral("on disk, the database held"), true, false, QStringLiteral("P2")));
        // Full progress together with waitingForDatabase gives the tile a note, which tileNote
        // feeds into its height.
        column.tiles.back().state.downloading = true;
        column.tiles.back().state.progress = 1.0;
        column.tiles.back().state.waitingForDatabase = true;
        column.tiles.push_back(tile(QStringLiteral("download failed"), true, true));
        column.tiles.back().state.failure = QStringLiteral("Connection closed");
        column.tiles.push_back(tile(QStringLiteral("nowhere"), false, false));
        // Name and attributes longer than 300 pixels show how overflowing text is drawn.
        column.tiles.push_back(tile(QStringLiteral("a name far too long for the narrow list panel"),
                                    true, false,
                                    QStringLiteral("a value, another value, and yet another one")));
        column.tiles.back().hovered = TilePart::card;
        // Three footers: everything loaded, a failure with its retry hovered, and a default one.
        FooterView done;
        done.allLoaded = true;
        FooterView failed;
        failed.failure = QStringLiteral("503 Service Unavailable");
        failed.hovered = TilePart::retry;
        column.footers = {done, failed, FooterView()};
        // The capture is 300 wide and as tall as contentHeight(300), so no row is cut and no blank
        // space is added.
        QVERIFY(matches(column, {300, column.contentHeight(300)},
                        QStringLiteral("list_tiles_") + testkit::themeName(dark)));
    }

    // The note of a tile whose mark waits for the local database, at the list's narrowest:
    // broken into lines, none of them cut.
    void waitingNoteAtTheNarrowestPanel_data() { testkit::addThemeRows(); }
    void waitingNoteAtTheNarrowestPanel()
    {
        QFETCH(bool, dark);
        ThemeNotifier theme(dark);
        applyTheme(theme);
        RowColumn column;
        // One tile without an attribute line and one with, since the attribute line changes the
        // tile's height.
        for (const QString& attributes : {QString(), QStringLiteral("P0, S1")}) {
            column.tiles.push_back(tile(QStringLiteral("on disk"), true, false, attributes));
            column.tiles.back().state.downloading = true;
            column.tiles.back().state.progress = 1.0;
            column.tiles.back().state.waitingForDatabase = true;
        }
        const int narrowest = int(panel_widths::kListMin) - 15;  // less a scroll bar
        QVERIFY(matches(column, {narrowest, column.contentHeight(narrowest)},
                        QStringLiteral("list_tile_waiting_") + testkit::themeName(dark)));
    }

    // A list as the page shows it: the scope "Hearts" loaded (a dataset on both sides that is the
    // current tab's, one only here, one only on the service), everything loaded.
    void loadedList_data() { testkit::addThemeRows(); }
    void loadedList()
    {
        QFETCH(bool, dark);
        ThemeNotifier theme(dark);
        applyTheme(theme);
        // The scope is set before the list is built, so its first load is for that scope.
        QuerySelectionNotifier::instance().setScopeSilently(scopeRead(kFavourites));
        DsListNotifier datasets;
        Tabs tabs;
        // Marks the dataset on both sides as the current tab's, so its tile paints in that state.
        tabs.current = hearts(0).uuid;
        MeasurementList list(datasets);
        list.loader().setPollInterval(0);
        list.setOpenedDatasets(&tabs);
        // The image is taken only once both sides are loaded and no fetch runs.
        QTRY_VERIFY(list.loader().allLoaded() && !list.loader().isFetching());
        // Three entries, not four: the dataset on both sides is merged into one.
        QCOMPARE(datasets.datasets().size(), size_t(3));
        QVERIFY(
            matches(list, {300, 260}, QStringLiteral("list_loaded_") + testkit::themeName(dark)));
    }
};

// Builds the application and runs each private slot, data rows included.
QTEST_MAIN(MeasurementListRenderTest)
#include "measurement_list_render_test.moc"
