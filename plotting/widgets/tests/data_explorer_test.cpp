// The data explorer on a file written by the project's writer: tiles in order with their plots
// or their error, the grid at several widths, and the graph's round trips (roles, FFT, reset, a
// slice slider), its side menu and its clipboard copy; a tile that goes while its data are read.
// On a file of 300 tiles: only the tiles in view are made and built, later ones when scrolled to,
// every tile's data accounted for; spinners out of view stand still, and a batch of arrivals
// does not lay the grid out.

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "common/bounded_text.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/widgets/axis_selection/axis_menu.h"
#include "plotting/widgets/axis_selection/elements/axis_selection_botton.h"
#include "plotting/widgets/axis_selection/elements/axis_sliders.h"
#include "plotting/widgets/axis_selection/elements/menu_slider.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/data_explorer/tile_grid.h"
#include "plotting/widgets/graph_widget/graph_toolbar.h"
#include "plotting/widgets/graph_widget/graph_widget.h"
#include "plotting/widgets/graph_widget/loading_indicator.h"
#include "plotting/widgets/graph_widget/plot_clipboard.h"
#include "plotting/widgets/plot_icons.h"
#include "plotting/widgets/plots/color_map.h"
#include "plotting/widgets/plots/gestures/plot_zoom_pan_area.h"
#include "plotting/widgets/plots/line_plot.h"
#include "plotting/widgets/plots/pcolor.h"
#include "testing/explorer_shown.h"
#include "testing/h5_thread_gate.h"
#include "testing/pool_hold.h"
#include "testing/recording_clipboard.h"
#include "testing/wait_bounds.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;
namespace testkit = sorvan::testkit;
using plot::AxisState;

namespace {

// The fixture's tiles: the other datasets in name order, then the "RAW" one; "plain" has no
// dimension scales and gets no tile.
enum Tile { cube, line, map, noUnits, shortScale, rawCounts, tileCount };

using sorvan::testkit::RecordingClipboard;

struct ExplorerFixture
{
    std::unique_ptr<QWidget> window;
    std::unique_ptr<plot::DataExplorer> explorer;

    // Inside a window of that size, as a host holds it (a window may not get as narrow as a
    // child).
    ExplorerFixture(const QString& path, QSize size)
        : window(std::make_unique<QWidget>()),
          explorer(std::make_unique<plot::DataExplorer>(path, window.get()))
    {
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(size);
        explorer->setGeometry(QRect(QPoint(0, 0), size));
        window->show();
    }

    bool ready()
    {
        return QTest::qWaitFor([&] { return explorer->isReady(); }, 10000);
    }

    plot::GraphWidget* tile(int index) const { return explorer->tiles().at(index)->graphWidget(); }

    // The tile's graph once its data are there.
    plot::detail::GraphWidget* graph(int index) const
    {
        plot::GraphWidget* t = tile(index);
        if (!QTest::qWaitFor([t] { return !t->isLoading(); }, 10000)) {
            return nullptr;
        }
        return t->graph();
    }
};

// The many-tile fixture: 300 datasets of 16 values, every tenth (9, 19, ...) a map, every fiftieth
// (0, 50, ...) without "units".
constexpr std::size_t kManyTiles = 300;


// The timer events the loading spinners get: their turns.
class SpinnerTurns : public QObject
{
public:
    SpinnerTurns() { QCoreApplication::instance()->installEventFilter(this); }
    ~SpinnerTurns() override { QCoreApplication::instance()->removeEventFilter(this); }
    int of(const QObject* spinner) const
    {
        const auto it = _turns.find(spinner);
        return it == _turns.end() ? 0 : it->second;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Timer && qobject_cast<plot::LoadingSpinner*>(object)) {
            ++_turns[object];
        }
        return false;
    }

private:
    std::map<const QObject*, int> _turns;
};

// The tiles of the explorer's grid in its scroll area's view, by the grid's geometry.
plot::ExplorerGrid::Range tilesInView(const plot::DataExplorer& explorer)
{
    const QWidget* view = explorer.scrollArea()->viewport();
    const int top = explorer.scrollArea()->verticalScrollBar()->value();
    return plot::explorerGrid(view->width())
        .tilesIn(top, top + view->height(), explorer.tileData().size());
}

plot::AxisSelectionBotton* roleButton(plot::detail::GraphWidget* graph, std::size_t axis,
                                      AxisState role)
{
    return graph->axisMenu()->items().at(axis)->dropDown()->button(role);
}

// Waits until the graph's current plot shows its data.
bool plotShown(plot::detail::GraphWidget* graph)
{
    return QTest::qWaitFor(
        [graph] {
            if (plot::PColor* p = graph->pColor()) {
                return p->hasImage();
            }
            plot::LinePlot* l = graph->linePlot();
            return l != nullptr && !l->isLoading();
        },
        5000);
}

void setView(const plot::SharedTransform& t, double sx, double tx, double sy, double ty)
{
    t->setScaleX(sx);
    t->setTranslateX(tx);
    t->setScaleY(sy);
    t->setTranslateY(ty);
}

bool hasView(const plot::SharedTransform& t, double sx, double tx, double sy, double ty)
{
    return t->scaleX() == sx && t->translateX() == tx && t->scaleY() == sy && t->translateY() == ty;
}

}  // namespace

class DataExplorerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QString _fixture;
    QString _many;

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // The clipboard copy goes to the runtime folder: this test's own.
        QVERIFY(QDir().mkpath(_dir.filePath(QStringLiteral("run"))));
        QFile::setPermissions(_dir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_dir.filePath(QStringLiteral("run"))));
        _fixture = _dir.filePath(QStringLiteral("explorer.h5"));
        _many = _dir.filePath(QStringLiteral("many.h5"));
        // Written while nothing else calls the library.
        plot::H5Thread::instance().runAndWait([&] {
            sorvan::h5w::writeFixture("explorer", _fixture.toStdString());
            sorvan::h5w::writeManyTiles(_many.toStdString(), kManyTiles, 16, 50);
        });
    }

    void cleanup() { plot::setPlotClipboard(nullptr); }

    // Reads given up because a stuck read held the library say so, and are read again once it
    // returns, without a restart: the tiles of a file listed before, and a file opened while it
    // held the library, which could not even be listed.
    void readsGivenUpWhileTheLibraryWasHeldAreReadAgain()
    {
        plot::H5Thread& thread = plot::H5Thread::instance();
        const std::chrono::milliseconds usual = thread.timeLimit();
        // Released at the latest when the test ends, so that no later test waits behind it.
        struct Stuck
        {
            std::promise<void> release;
            std::shared_future<void> released = release.get_future().share();
            bool done = false;
            void end()
            {
                if (!done) {
                    done = true;
                    release.set_value();
                }
            }
            ~Stuck() { end(); }
        } stuck;
        std::optional<ExplorerFixture> listed;
        {
            // The listing, then the short limit and the stuck read, run ahead of the tiles'
            // reads that the listing queues.
            testkit::H5ThreadGate gate;
            listed.emplace(_fixture, QSize{1300, 1500});
            thread.post([&thread] { thread.setTimeLimit(std::chrono::milliseconds(200)); },
                        plot::H5Thread::Priority::urgent);
            thread.post([released = stuck.released] { released.wait(); },
                        plot::H5Thread::Priority::urgent, [](std::exception_ptr) {});
        }
        QTRY_VERIFY_WITH_TIMEOUT(thread.libraryHeld(), 30000);
        thread.setTimeLimit(usual);
        QVERIFY(listed->ready());
        QVERIFY(listed->explorer->setupError().isEmpty());
        const QString again = QStringLiteral("read again as soon as the library is free");
        QTRY_VERIFY_WITH_TIMEOUT(!listed->tile(cube)->isLoading(), 30000);
        QVERIFY2(listed->tile(cube)->errorText().contains(again),
                 qPrintable(listed->tile(cube)->errorText()));
        ExplorerFixture later(_fixture, {1300, 1500});
        QVERIFY(later.ready());
        QVERIFY2(later.explorer->setupError().contains(again),
                 qPrintable(later.explorer->setupError()));

        stuck.end();
        const auto plotted = [](ExplorerFixture& f, int index) {
            return f.explorer->isReady() && f.explorer->setupError().isEmpty() &&
                   f.explorer->tiles().size() > std::size_t(index) &&
                   f.explorer->tiles()[index] != nullptr && f.tile(index)->graph() != nullptr;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(plotted(*listed, cube), "the tile held was not read again",
                                  30000);
        QTRY_VERIFY_WITH_TIMEOUT(plotted(*listed, map), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(plotted(later, cube), "the file held was not listed again",
                                  30000);
        QVERIFY(!thread.libraryHeld());
    }

    void tilesInOrderWithTheirPlotOrError()
    {
        ExplorerFixture f(_fixture, {1300, 1500});
        QVERIFY(f.ready());
        QVERIFY(f.explorer->setupError().isEmpty());
        QStringList names;
        for (const plot::DisplayWidgetData& d : f.explorer->tileData()) {
            names << QString::fromStdString(d.datasetName);
        }
        QCOMPARE(names,
                 (QStringList{"cube", "line", "map", "no_units", "short_scale", "RAW_counts"}));
        QCOMPARE(int(f.explorer->tiles().size()), int(tileCount));

        // Two and three plotted axes start as a colour mesh, one as a line.
        for (int t : {cube, map}) {
            plot::detail::GraphWidget* g = f.graph(t);
            QVERIFY(g != nullptr);
            QVERIFY2(g->pColor() != nullptr, qPrintable(names[t]));
            QVERIFY(plotShown(g));
        }
        for (int t : {line, rawCounts}) {
            plot::detail::GraphWidget* g = f.graph(t);
            QVERIFY(g != nullptr);
            QVERIFY2(g->linePlot() != nullptr, qPrintable(names[t]));
            QVERIFY(plotShown(g));
        }
        QCOMPARE(f.graph(map)->axisMenu()->title(), QStringLiteral("Power"));

        // The dataset without "units" shows why, in place of the spinner.
        QVERIFY(f.graph(noUnits) == nullptr);
        QVERIFY(!f.tile(noUnits)->isLoading());
        QVERIFY(f.tile(noUnits)->errorText().contains("has no attribute units."));

        // A scale shorter than its data: the line over the common part.
        plot::detail::GraphWidget* drift = f.graph(shortScale);
        QVERIFY(drift != nullptr && drift->linePlot() != nullptr);
        QVERIFY(plotShown(drift));
        QVERIFY(drift->linePlot()->errorText().isEmpty());
    }

    // Every tile's data are accounted for, but only the tiles in view are made and get their
    // graphs; tiles scrolled to later show theirs (or their error), and those that left the view
    // keep theirs.
    void manyTilesBuildOnlyWhatIsInView()
    {
        ExplorerFixture f(_many, {1300, 1000});
        QSignalSpy settled(f.explorer.get(), &plot::DataExplorer::tilesSettled);
        QVERIFY(f.ready());
        QCOMPARE(f.explorer->tiles().size(), kManyTiles);
        QVERIFY(settled.count() == 1 || settled.wait(30000));
        QCOMPARE(f.explorer->settledTiles(), kManyTiles);

        const plot::ExplorerGrid::Range view = tilesInView(*f.explorer);
        QCOMPARE(view.first, std::size_t(0));
        QVERIFY(view.last >= 4 && view.last <= 8);
        qsizetype graphs = 0;
        for (std::size_t i = view.first; i < view.last; ++i) {
            QVERIFY(f.explorer->tiles()[i] != nullptr);
            QVERIFY(QTest::qWaitFor([&] { return !f.tile(int(i))->isLoading(); }, 10000));
            graphs += f.tile(int(i))->graph() != nullptr ? 1 : 0;
        }
        QVERIFY(f.tile(0)->errorText().contains("has no attribute units."));
        QCOMPARE(graphs, qsizetype(view.last - view.first - 1));
        // Nothing else was made: no graph, menu or plot beyond those in view.
        QCOMPARE(f.explorer->findChildren<plot::detail::GraphWidget*>().size(), graphs);
        QCOMPARE(f.explorer->findChildren<plot::AxisMenu*>().size(), graphs);
        QCOMPARE(f.explorer->findChildren<plot::LinePlot*>().size() +
                     f.explorer->findChildren<plot::PColor*>().size(),
                 graphs);
        for (std::size_t i = view.last; i < kManyTiles; ++i) {
            QVERIFY2(f.explorer->tiles()[i] == nullptr, qPrintable(QString::number(i)));
        }

        // Far down: a map with its plot, and a tile that failed.
        plot::GraphWidget* first = f.tile(1);
        plot::detail::GraphWidget* firstGraph = first->graph();
        QVERIFY(f.explorer->scrollToTile(209) != nullptr);
        plot::detail::GraphWidget* map = f.graph(209);
        QVERIFY(map != nullptr && map->pColor() != nullptr);
        QVERIFY(plotShown(map));
        QCOMPARE(map->axisMenu()->title(), QStringLiteral("Signal 209"));
        QVERIFY(f.explorer->scrollToTile(250) != nullptr);
        QTRY_VERIFY(!f.tile(250)->isLoading());
        QVERIFY(f.tile(250)->errorText().contains("has no attribute units."));
        // Those that left the view are hidden and keep their graphs, those without one went;
        // back up, they show again, the failed one with its error.
        QVERIFY(!f.explorer->tiles()[209]->isVisible());
        QCOMPARE(f.tile(209)->graph(), map);
        QVERIFY(!f.explorer->tiles()[1]->isVisible());
        QCOMPARE(first->graph(), firstGraph);
        QVERIFY(f.explorer->tiles()[0] == nullptr);
        // A new width moves the tiles that are left, those out of view too.
        f.window->resize(1900, 1000);
        f.explorer->setGeometry(QRect(0, 0, 1900, 1000));
        const auto wide = [&] {
            return plot::explorerGrid(f.explorer->scrollArea()->viewport()->width());
        };
        QTRY_COMPARE(wide().columns, 3);
        QTRY_COMPARE(f.explorer->tileSize().size(), wide().tileSize);
        QCOMPARE(f.explorer->tiles()[209]->geometry(),
                 QRect(wide().tilePosition(209), wide().tileSize));
        QCOMPARE(wide().tilePosition(209).y(), 25 + 69 * 470);
        f.window->resize(1300, 1000);
        f.explorer->setGeometry(QRect(0, 0, 1300, 1000));
        QTRY_COMPARE(wide().columns, 2);
        f.explorer->scrollArea()->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(f.explorer->tiles()[1]->isVisible());
        QCOMPARE(first->graph(), firstGraph);
        QTRY_VERIFY(f.explorer->tiles()[0] != nullptr && !f.tile(0)->isLoading());
        QVERIFY(f.tile(0)->errorText().contains("has no attribute units."));
    }

    // Tiles that a new size brings into view build their graphs as those of the first show do;
    // only a scroll, which passes over tiles, makes the graphs wait for the view to rest.
    void onlyAScrollWaitsForTheViewToRest()
    {
        ExplorerFixture f(_many, {1300, 500});
        QSignalSpy settled(f.explorer.get(), &plot::DataExplorer::tilesSettled);
        QVERIFY(f.ready());
        QVERIFY(settled.count() == 1 || settled.wait(30000));
        const std::size_t shown = tilesInView(*f.explorer).last;
        const int moves = plot::GraphWidget::viewMoves();
        f.window->resize(1300, 1400);
        f.explorer->setGeometry(QRect(0, 0, 1300, 1400));
        QTRY_VERIFY(tilesInView(*f.explorer).last > shown);
        const std::size_t last = tilesInView(*f.explorer).last - 1;
        QTRY_VERIFY(f.explorer->tiles()[last] != nullptr);
        QTRY_VERIFY(!f.tile(int(last))->isLoading());
        QCOMPARE(plot::GraphWidget::viewMoves(), moves);
        // The premise: a scroll does count.
        f.explorer->scrollArea()->verticalScrollBar()->setValue(3000);
        QTRY_VERIFY(plot::GraphWidget::viewMoves() > moves);
    }

    // While the reads wait, only the spinners in view turn (tiles that left the view went);
    // then all 300 results arrive while the window's thread is busy, and their batch moves no
    // tile of the grid.
    void spinnersInViewTurnAndArrivalsLeaveTheGridAlone()
    {
        sorvan::testkit::H5ThreadGate listing(plot::H5Thread::Priority::normal, true);
        ExplorerFixture f(_many, {1300, 1000});
        // Posted before the listing runs, so the reads it posts queue behind this.
        sorvan::testkit::H5ThreadGate reads(plot::H5Thread::Priority::normal);
        listing.open();
        QVERIFY(f.ready());
        QCOMPARE(f.explorer->settledTiles(), std::size_t(0));
        // Past two rows: the first row's tiles were made and are out of view now.
        QScrollBar* bar = f.explorer->scrollArea()->verticalScrollBar();
        bar->setValue(2 * 470 + 10);
        const plot::ExplorerGrid::Range view = tilesInView(*f.explorer);
        QCOMPARE(view.first, std::size_t(4));
        QTRY_VERIFY(f.explorer->tiles()[view.last - 1] != nullptr &&
                    f.explorer->tiles()[view.last - 1]->isVisible());
        // Left the view without a graph: gone, spinner and all.
        QVERIFY(f.explorer->tiles()[0] == nullptr);

        SpinnerTurns turns;
        const QList<plot::LoadingSpinner*> spinners =
            f.explorer->findChildren<plot::LoadingSpinner*>();
        // The spinners in view do turn.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (std::size_t i = view.first; i < view.last; ++i) {
                    const auto* s = f.explorer->tiles()[i]->findChild<plot::LoadingSpinner*>();
                    if (s == nullptr || turns.of(s) < 5) {
                        return false;
                    }
                }
                return true;
            },
            10000));
        int turning = 0;
        for (const plot::LoadingSpinner* s : spinners) {
            if (turns.of(s) > 0) {
                ++turning;
                QVERIFY(s->isVisible());
            }
        }
        QCOMPARE(turning, int(view.last - view.first));

        const int passes = f.explorer->grid()->layoutPasses();
        const std::size_t placements = f.explorer->grid()->placements();
        reads.open();
        const auto allRead = [&] {
            for (const plot::DisplayWidgetData& d : f.explorer->tileData()) {
                if (!d.graphData.isFinished()) {
                    return false;
                }
            }
            return true;
        };
        // The window's thread waits for every read, so their results come as one batch.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!allRead() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        QVERIFY(allRead());
        QTRY_COMPARE_WITH_TIMEOUT(f.explorer->settledTiles(), kManyTiles, 10000);
        // The tiles in view built their graphs from the batch...
        for (std::size_t i = view.first; i < view.last; ++i) {
            QVERIFY(QTest::qWaitFor([&] { return !f.tile(int(i))->isLoading(); }, 10000));
        }
        QVERIFY(f.tile(int(view.first) + 1)->graph() != nullptr);
        // ...and no tile of the grid moved for it.
        QCOMPARE(f.explorer->grid()->layoutPasses(), passes);
        QCOMPARE(f.explorer->grid()->placements(), placements);
    }

    void setupFailureShowsItsMessage()
    {
        ExplorerFixture f(_dir.filePath("no_such_file.h5"), {800, 600});
        QSignalSpy failed(f.explorer.get(), &plot::DataExplorer::setupFailed);
        QVERIFY(f.ready());
        QVERIFY(f.explorer->tiles().empty());
        // The host hears the message once, the same the explorer shows.
        QCOMPARE(failed.count(), 1);
        const QString message = failed.first().first().toString();
        QVERIFY2(message.startsWith("The file could not be read"), qPrintable(message));
        QCOMPARE(f.explorer->setupError(), message);
    }

    // Whatever fails a tile's data, a lack of memory is said in words, never as the
    // exception's name.
    void aLackOfMemoryReachesATileInWords()
    {
        QPromise<plot::GraphData> data;
        data.start();
        plot::TileSize size;
        plot::GraphWidget tile(data.future(), &size);
        tile.resize(size.size());
        tile.show();
        data.setException(std::make_exception_ptr(std::bad_alloc()));
        data.finish();
        QTRY_VERIFY_WITH_TIMEOUT(!tile.errorText().isEmpty(), 30000);
        QVERIFY2(!tile.errorText().contains("bad_alloc"), qPrintable(tile.errorText()));
        QVERIFY2(tile.errorText().contains("not enough memory"), qPrintable(tile.errorText()));
    }

    // A file's names and units of 100,000 characters reach the labels, titles and tool tips
    // cut to a bounded text: the menu's title and axis names, the axis strips' titles, the
    // colour bar's title and the slider labels.
    void longTextsAreBounded()
    {
        const QString path = _dir.filePath(QStringLiteral("long_texts.h5"));
        plot::H5Thread::instance().runAndWait(
            [&] { sorvan::h5w::writeLongTexts(path.toStdString(), 100000); });
        ExplorerFixture f(path, {1300, 900});
        QVERIFY(f.ready());
        QCOMPARE(int(f.explorer->tiles().size()), 2);
        // A bounded text, or one that carries it after a few characters (a number, a prefix).
        const auto bounded = [](const QString& text, const char* start, qsizetype more = 0) {
            return text.size() <= sorvan::kShownTextLength + more &&
                   text.left(20).contains(QLatin1String(start)) && text.endsWith(QChar(0x2026));
        };
        // Tiles: line, map.
        plot::detail::GraphWidget* map = f.graph(1);
        QVERIFY(map != nullptr && map->pColor() != nullptr);
        QVERIFY(plotShown(map));
        map->toggleMenu();
        plot::AxisMenu* menu = map->axisMenu();
        QVERIFY2(bounded(menu->title(), "Power abcdefghij"), qPrintable(menu->title().left(40)));
        // Axis 0 is the frequency (its unit long), axis 1 the time (its name long).
        QCOMPARE(menu->items().at(0)->label()->toolTip(), QStringLiteral("Frequency"));
        QVERIFY(bounded(menu->items().at(1)->label()->toolTip(), "Time abcdefghij"));
        QVERIFY(menu->items().at(1)->label()->text().size() <= sorvan::kShownTextLength);
        const plot::PColorState& mesh = map->pColor()->state();
        QVERIFY(bounded(mesh.xAxisData->unit, "Hz abcdefghij", 1));
        QVERIFY(bounded(mesh.yAxisData->name, "Time abcdefghij"));
        QVERIFY(bounded(mesh.cBarData->name(), "Power abcdefghij"));
        // The frequency axis sliced: its label carries the unit.
        QTest::mouseClick(roleButton(map, 0, AxisState::slice), Qt::LeftButton);
        plot::SliceSlider* slice = menu->items().at(0)->sliceSlider();
        QVERIFY(bounded(slice->labelText(), "1000.0 Hz abcdefghij", 7));

        plot::detail::GraphWidget* line = f.graph(0);
        QVERIFY(line != nullptr && line->linePlot() != nullptr);
        QVERIFY(plotShown(line));
        QVERIFY(bounded(line->linePlot()->state().xAxisData->unit, "Hz abcdefghij", 1));
        QCOMPARE(line->axisMenu()->title(), QStringLiteral("Signal"));
    }

    // Attributes and values of kinds the explorer cannot use: each tile says in words what is
    // wrong and names its dataset, never an exception's class.
    void oddKindsAreSaidInWordsOnTheirTiles()
    {
        const QString path = _dir.filePath(QStringLiteral("odd_attributes.h5"));
        plot::H5Thread::instance().runAndWait(
            [&] { sorvan::h5w::writeFixture("odd_attributes", path.toStdString()); });
        ExplorerFixture f(path, {1300, 900});
        QVERIFY(f.ready());
        const std::vector<plot::DisplayWidgetData>& data = f.explorer->tileData();
        QCOMPARE(data.size(), std::size_t(23));
        const QString heading = QStringLiteral("The data could not be loaded.\n");
        for (std::size_t i = 0; i < data.size(); ++i) {
            const QString name = QString::fromStdString(data[i].datasetName);
            QVERIFY(f.explorer->scrollToTile(i) != nullptr);
            plot::GraphWidget* tile = f.tile(int(i));
            QVERIFY2(QTest::qWaitFor([&] { return !tile->isLoading(); }, testkit::kSlowWorkWaitMs),
                     qPrintable(name));
            if (name == QLatin1String("fine")) {
                QVERIFY(tile->graph() != nullptr);
                continue;
            }
            const QString text = tile->errorText();
            QVERIFY2(text.startsWith(heading) && text.size() > heading.size() + name.size(),
                     qPrintable(text));
            QVERIFY2(text.contains(name), qPrintable(text));
            for (const char* word :
                 {"Exception", "std::", "bad_alloc", "out_of_range", "bad_variant", "what()"}) {
                QVERIFY2(!text.contains(QLatin1String(word)), qPrintable(text));
            }
            QCOMPARE(tile->errorToolTip(), text);
            if (name == QLatin1String("dl_float")) {
                QCOMPARE(text, heading +
                                   "DIMENSION_LIST of dl_float is a 1 x 2 array of floats, "
                                   "not a list of references.");
            }
        }
    }

    // A virtual dataset behind a user block added after writing, with 4-byte lengths, plots;
    // one whose list of mappings runs past its heap collection says in words that its layout
    // could not be read (the library, asked to open it, would copy from beyond the collection),
    // and the tile beside it plots. (A list of 100 mappings has a collection of its own, so the
    // damage hides none of the other tiles' attributes.)
    void virtualLayoutsPlotOrSayTheirLayoutCouldNotBeRead()
    {
        const QString moved = _dir.filePath(QStringLiteral("moved_virtual.h5"));
        const QString damaged = _dir.filePath(QStringLiteral("damaged_virtual.h5"));
        plot::H5Thread::instance().runAndWait([&] {
            sorvan::h5w::LayoutForm form;
            form.lengthSize = 4;
            sorvan::h5w::writeLayoutMappings(moved.toStdString(), form, 10);
            sorvan::h5w::addUserBlock(moved.toStdString(), 512);
            sorvan::h5w::writeLayoutMappings(damaged.toStdString(), {}, 100);
            sorvan::h5w::damageMappingList(damaged.toStdString(), 100);
        });
        for (const QString& path : {moved, damaged}) {
            ExplorerFixture f(path, {1300, 900});
            QVERIFY(f.ready());
            const std::vector<plot::DisplayWidgetData>& data = f.explorer->tileData();
            QCOMPARE(data.size(), std::size_t(2));
            for (std::size_t i = 0; i < data.size(); ++i) {
                const std::string& name = data[i].datasetName;
                QVERIFY(f.explorer->scrollToTile(i) != nullptr);
                plot::GraphWidget* tile = f.tile(int(i));
                QVERIFY2(QTest::qWaitFor([&] { return !tile->isLoading(); },
                                         testkit::kSlowWorkWaitMs),
                         name.c_str());
                if (path == damaged && name == "v") {
                    QVERIFY2(tile->errorText().contains(QLatin1String(
                                 "is a virtual dataset whose layout could not be read")),
                             qPrintable(tile->errorText()));
                    continue;
                }
                QVERIFY2(tile->graph() != nullptr, qPrintable(tile->errorText()));
                QVERIFY2(plotShown(tile->graph()), name.c_str());
            }
        }
    }

    // Names of 5,000 characters and a path of 2,400: every message keeps its reason within
    // kShownTextLength, the name or path cut in the middle, and shows whole in its tool tip; no
    // message makes the window wider than the same messages with short names do.
    void longNamesKeepTheReasonAndNeverWidenTheWindow()
    {
        const QString longNames = _dir.filePath(QStringLiteral("long_names.h5"));
        const QString shortNames = _dir.filePath(QStringLiteral("short_names.h5"));
        plot::H5Thread::instance().runAndWait([&] {
            sorvan::h5w::writeLongNames(longNames.toStdString(), 5000);
            sorvan::h5w::writeLongNames(shortNames.toStdString(), 1);
        });
        // Files that are no HDF5 files, at a long path and at a short one.
        QString folder = _dir.path();
        for (int i = 0; i < 12; ++i) {
            folder += QLatin1Char('/') + QString(199, QLatin1Char('a' + i));
        }
        QVERIFY(QDir().mkpath(folder));
        const QString longPath = folder + QStringLiteral("/data.h5");
        const QString shortPath = _dir.filePath(QStringLiteral("data.h5"));
        QVERIFY(longPath.size() > 2400);
        for (const QString& p : {longPath, shortPath}) {
            QFile bad(p);
            QVERIFY(bad.open(QIODevice::WriteOnly));
            bad.write("not an HDF5 file");
        }

        // The explorer as its host holds it: filling a window's layout.
        struct Hosted
        {
            QWidget window;
            plot::DataExplorer* explorer;
            explicit Hosted(const QString& file) : explorer(new plot::DataExplorer(file, &window))
            {
                auto* layout = new QVBoxLayout(&window);
                layout->addWidget(explorer);
                window.setAttribute(Qt::WA_DontShowOnScreen);
                window.resize(1300, 900);
                window.show();
            }
            bool shown()
            {
                return QTest::qWaitFor(
                    [&] {
                        return explorer->isReady() && (!explorer->setupError().isEmpty() ||
                                                       testkit::explorerShown(*explorer));
                    },
                    testkit::kSlowWorkWaitMs);
            }
            QString tileText(std::size_t i) const
            {
                return explorer->tiles().at(i)->graphWidget()->errorText();
            }
            QString tileTip(std::size_t i) const
            {
                return explorer->tiles().at(i)->graphWidget()->errorToolTip();
            }
        };
        const QChar cut(0x2026);
        Hosted tiles(longNames);
        Hosted shortTiles(shortNames);
        QVERIFY(tiles.shown() && shortTiles.shown());
        QCOMPARE(tiles.explorer->tileData().size(), std::size_t(4));
        // Tiles: the V's, the W's, the X's, the Y's.
        const struct
        {
            QString start;
            QString reason;
        } expected[] = {
            {QStringLiteral("DIMENSION_LIST of VVVV"),
             QStringLiteral("VVVV has 2 entries for 1 dimensions.")},
            {QStringLiteral("The scale SSSS"), QStringLiteral("WWWW has no attribute units.")},
            {QStringLiteral("the dataset XXXX"),
             QStringLiteral("XXXX is too large to read (1125899906842624 elements, at most "
                            "2147483647)")},
            {QStringLiteral("the dataset YYYY"),
             QStringLiteral("ZZZZ, so it cannot be read; the file may be damaged")},
        };
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            const QString text = tiles.tileText(i);
            const QString reason = text.section(QLatin1Char('\n'), 1);
            QVERIFY2(text.size() <= sorvan::kShownTextLength,
                     qPrintable(QString::number(text.size())));
            QVERIFY2(reason.startsWith(expected[i].start) && reason.endsWith(expected[i].reason),
                     qPrintable(reason));
            QVERIFY(reason.contains(cut));
            const QString tip = tiles.tileTip(i);
            QVERIFY(tip.size() > text.size() && tip.size() <= sorvan::kShownMessageLength + 40);
            QVERIFY2(tip.endsWith(expected[i].reason), qPrintable(tip.right(80)));
            QCOMPARE(shortTiles.tileText(i).count(cut), 0);
        }
        QCOMPARE(tiles.window.minimumSizeHint(), shortTiles.window.minimumSizeHint());

        Hosted setup(longPath);
        Hosted shortSetup(shortPath);
        QVERIFY(setup.shown() && shortSetup.shown());
        const QString message = setup.explorer->setupError();
        QVERIFY2(message.size() <= sorvan::kShownTextLength, qPrintable(message));
        QVERIFY2(message.startsWith(QStringLiteral("The file could not be read: the file could not "
                                                   "be opened: ") +
                                    _dir.path()),
                 qPrintable(message));
        // The library's words on why end it.
        const QString why = QStringLiteral(" (the HDF5 library says: file signature not found)");
        QVERIFY2(message.endsWith(QStringLiteral("lll/data.h5") + why) && message.contains(cut),
                 qPrintable(message));
        QCOMPARE(shortSetup.explorer->setupError(),
                 QStringLiteral("The file could not be read: the file could not be opened: ") +
                     shortPath + why);
        const QString tip = setup.explorer->setupErrorToolTip();
        QVERIFY(tip.size() > message.size() && tip.size() <= sorvan::kShownMessageLength);
        QVERIFY(tip.endsWith(QStringLiteral("/data.h5") + why));
        QCOMPARE(setup.window.minimumSizeHint(), shortSetup.window.minimumSizeHint());
    }

    void gridFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tileWidth");
        QTest::addColumn<QList<QPoint>>("positions");
        // Tall enough that no vertical scroll bar takes width away.
        QTest::newRow("1890: 3 columns")
            << 1890 << 600
            << QList<QPoint>{{25, 25}, {645, 25}, {1265, 25}, {25, 495}, {645, 495}, {1265, 495}};
        QTest::newRow("1200: 2 columns")
            << 1200 << 565
            << QList<QPoint>{{25, 25}, {610, 25}, {25, 495}, {610, 495}, {25, 965}, {610, 965}};
        QTest::newRow("500: 1 column")
            << 500 << 450
            << QList<QPoint>{{25, 25}, {25, 495}, {25, 965}, {25, 1435}, {25, 1905}, {25, 2375}};
        // A first layout narrower than the padding: empty tiles, never negative ones.
        QTest::newRow("30: empty tiles")
            << 30 << 0
            << QList<QPoint>{{25, 25}, {25, 495}, {25, 965}, {25, 1435}, {25, 1905}, {25, 2375}};
    }
    void gridFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, tileWidth);
        QFETCH(QList<QPoint>, positions);
        ExplorerFixture f(_fixture, {width, 2900});
        QVERIFY(f.ready());
        // The graphs are there too, so that they also get the tiny size.
        QVERIFY(f.graph(map) != nullptr);
        QTRY_COMPARE(f.explorer->tileSize().size(), QSize(tileWidth, 450));
        for (int i = 0; i < tileCount; ++i) {
            const QWidget* tile = f.explorer->tiles()[i];
            QCOMPARE(tile->geometry(), QRect(positions[i], QSize(tileWidth, 450)));
        }
        QCOMPARE(f.graph(map)->plotSize(), QSize(tileWidth, 410));
    }

    void rolesSwitchedAndBackRestoreTheView()
    {
        ExplorerFixture f(_fixture, {1300, 1500});
        QVERIFY(f.ready());
        plot::detail::GraphWidget* g = f.graph(map);
        QVERIFY(g != nullptr && plotShown(g));
        const std::shared_ptr<plot::PlotJobRunner> meshRunner = g->streamMgr();
        setView(g->pColor()->zoomPanArea()->transform(), 2.0, -30.0, 3.0, -40.0);

        // y to slice: a line plot over x, on a new runner; the mesh's runner is closed.
        roleButton(g, 1, AxisState::slice)->press();
        QVERIFY(g->linePlot() != nullptr);
        QVERIFY(g->streamMgr() != meshRunner);
        QVERIFY(meshRunner->stream().isClosed());
        QVERIFY(!g->streamMgr()->stream().isClosed());
        QVERIFY(plotShown(g));
        QVERIFY(g->linePlot()->zoomPanArea()->transform()->isIdentity());
        setView(g->linePlot()->zoomPanArea()->transform(), 5.0, -7.0, 1.5, 2.0);

        // Back to y: the mesh again, with its zoom.
        roleButton(g, 1, AxisState::yAxis)->press();
        QVERIFY(g->pColor() != nullptr);
        QVERIFY(plotShown(g));
        QVERIFY(hasView(g->pColor()->zoomPanArea()->transform(), 2.0, -30.0, 3.0, -40.0));

        // And the line plot's zoom on the way back.
        roleButton(g, 1, AxisState::slice)->press();
        QVERIFY(g->linePlot() != nullptr);
        QVERIFY(hasView(g->linePlot()->zoomPanArea()->transform(), 5.0, -7.0, 1.5, 2.0));

        // Pressing the current role changes nothing.
        QWidget* before = g->graphWidget();
        roleButton(g, 1, AxisState::slice)->press();
        QCOMPARE(g->graphWidget(), before);
    }

    void fftToggledTwiceRestoresTheSettings()
    {
        ExplorerFixture f(_fixture, {1300, 1500});
        QVERIFY(f.ready());
        plot::detail::GraphWidget* g = f.graph(line);
        QVERIFY(g != nullptr && plotShown(g));
        setView(g->linePlot()->zoomPanArea()->transform(), 4.0, -12.0, 2.0, 6.0);

        g->toolbar()->fftButton()->click();
        QVERIFY(g->model().fftView());
        QVERIFY(plotShown(g));
        QVERIFY(g->linePlot()->zoomPanArea()->transform()->isIdentity());
        setView(g->linePlot()->zoomPanArea()->transform(), 1.5, 3.0, 1.0, 0.0);

        g->toolbar()->fftButton()->click();
        QVERIFY(!g->model().fftView());
        QVERIFY(plotShown(g));
        QVERIFY(hasView(g->linePlot()->zoomPanArea()->transform(), 4.0, -12.0, 2.0, 6.0));

        g->toolbar()->fftButton()->click();
        QVERIFY(hasView(g->linePlot()->zoomPanArea()->transform(), 1.5, 3.0, 1.0, 0.0));
    }

    void resetRestoresTheDefaultMapLimitsAndView()
    {
        ExplorerFixture f(_fixture, {1300, 1500});
        QVERIFY(f.ready());
        plot::detail::GraphWidget* g = f.graph(map);
        QVERIFY(g != nullptr && plotShown(g));
        plot::PColor* edited = g->pColor();
        const plot::Settings2D defaults = plot::returnSettings2DDefault();
        edited->state().cBarData->setLimits({0.2, 0.7});
        edited->state().cBarData->provideNewHandles({{0.0, 0xFF000000}, {1.0, 0xFFFFFFFF}});
        setView(edited->zoomPanArea()->transform(), 3.0, -50.0, 2.0, -10.0);
        QVERIFY(edited->getSettings().settings2D().handles != defaults.handles);

        QSignalSpy replaced(g, &plot::detail::GraphWidget::plotReplaced);
        g->toolbar()->resetButton()->click();
        QCOMPARE(replaced.count(), 1);
        QVERIFY(g->pColor() != nullptr);
        QVERIFY(plotShown(g));
        const plot::PlotSettings shown = g->pColor()->getSettings();
        QCOMPARE(shown.settings2D().limits, (plot::ColourLimits{0.0, 1.0}));
        QVERIFY(shown.settings2D().handles == defaults.handles);
        QVERIFY(shown.imageTransfrom()->isIdentity());
    }

    void sliceSliderChangesOnlyTheData()
    {
        ExplorerFixture f(_fixture, {1300, 1500});
        QVERIFY(f.ready());
        plot::detail::GraphWidget* g = f.graph(cube);
        QVERIFY(g != nullptr && plotShown(g));
        // The height axis (the third) is averaged at first; a slice keeps the mesh.
        roleButton(g, 2, AxisState::slice)->press();
        plot::PColor* mesh = g->pColor();
        QVERIFY(mesh != nullptr && plotShown(g));
        const std::shared_ptr<plot::PlotJobRunner> runner = g->streamMgr();
        const QImage atFirst = mesh->colorMap()->grab().toImage();

        g->toggleMenu();
        plot::SliceSlider* slider = g->axisMenu()->items().at(2)->sliceSlider();
        QTRY_VERIFY(slider->isVisible());
        QSignalSpy updated(mesh, &plot::PColor::plotUpdated);
        plot::MenuSlider* track = slider->slider();
        QTest::mouseClick(track, Qt::LeftButton, {},
                          QPoint(int(track->positionOf(track->maximum())), track->height() / 2));
        QCOMPARE(g->model().axisMenuData().items().at(2).sliceSliderData.index, 2);
        QVERIFY(updated.wait(3000) || updated.count() > 0);
        QCOMPARE(g->pColor(), mesh);
        QCOMPARE(g->streamMgr(), runner);
        QCOMPARE(slider->labelText(), QStringLiteral("1.0 m"));
        QTRY_VERIFY(mesh->colorMap()->grab().toImage() != atFirst);
    }

    void sideMenuSlidesInAndNarrowsThePlot()
    {
        ExplorerFixture f(_fixture, {1890, 1500});
        QVERIFY(f.ready());
        plot::detail::GraphWidget* g = f.graph(map);
        QVERIFY(g != nullptr);
        QCOMPARE(g->graphWidget()->geometry(), QRect(0, 0, 600, 410));
        QVERIFY(!g->sidePanel()->isVisible());

        g->toolbar()->settingsButton()->click();
        QVERIFY(g->showMenu());
        QTRY_COMPARE(g->graphWidget()->geometry(), QRect(160, 0, 440, 410));
        QTRY_COMPARE(g->sidePanel()->pos(), QPoint(0, 0));
        QCOMPARE(g->sidePanel()->width(), 160);

        g->toolbar()->settingsButton()->click();
        QVERIFY(!g->showMenu());
        QTRY_COMPARE(g->graphWidget()->geometry(), QRect(0, 0, 600, 410));
        QTRY_VERIFY(!g->sidePanel()->isVisible());
    }

    void oneAxisHasNoSliceOrAverage()
    {
        ExplorerFixture f(_fixture, {1300, 1500});
        QVERIFY(f.ready());
        plot::detail::GraphWidget* g = f.graph(line);
        QVERIFY(g != nullptr);
        QVERIFY(roleButton(g, 0, AxisState::xAxis)->isEnabled());
        QVERIFY(roleButton(g, 0, AxisState::yAxis)->isEnabled());
        QVERIFY(!roleButton(g, 0, AxisState::slice)->isEnabled());
        QVERIFY(!roleButton(g, 0, AxisState::average)->isEnabled());
        // y on the only axis: still a line plot, a new one (the kind of descriptor changed).
        QWidget* before = g->graphWidget();
        roleButton(g, 0, AxisState::yAxis)->press();
        QVERIFY(g->linePlot() != nullptr);
        QVERIFY(g->graphWidget() != before);
        QVERIFY(plotShown(g));
    }

    void saveImage_data()
    {
        QTest::addColumn<bool>("takesFiles");
        QTest::addColumn<QString>("snackBar");
        QTest::newRow("file list") << true << "Graph copied to clipboard.";
        QTest::newRow("manual mode") << false << "Graph copied to clipboard (manual mode).";
    }
    void saveImage()
    {
        QFETCH(bool, takesFiles);
        QFETCH(QString, snackBar);
        auto clipboard = std::make_shared<RecordingClipboard>(takesFiles);
        plot::setPlotClipboard(clipboard);
        ExplorerFixture f(_fixture, {1300, 1500});
        QVERIFY(f.ready());
        plot::detail::GraphWidget* g = f.graph(map);
        QVERIFY(g != nullptr && plotShown(g));
        QSignalSpy snack(f.explorer.get(), &plot::DataExplorer::snackBarRequested);
        const QString path = QDir(_dir.path()).filePath("run/image.png");
        QFile::remove(path);

        g->toolbar()->imageButton()->click();
        QCOMPARE(snack.count(), 1);
        QCOMPARE(snack[0][0].toString(), snackBar);
        QCOMPARE(snack[0][1].toInt(), 1000);
        const QImage saved(path);
        QVERIFY(!saved.isNull());
        QCOMPARE(saved.size(), g->pColor()->repaintBoundary()->size());
        QCOMPARE(clipboard->files, QStringList{path});
        QCOMPARE(clipboard->text, takesFiles ? QString() : path);

        // A second save replaces the same file, here with the line plot's picture.
        roleButton(g, 1, AxisState::slice)->press();
        QVERIFY(plotShown(g));
        g->toolbar()->imageButton()->click();
        QCOMPARE(snack.count(), 2);
        QCOMPARE(QImage(path).size(), g->linePlot()->repaintBoundary()->size());
    }

    // A save the folder refuses is told for long enough to read the sentence (4 s and 60 ms a
    // character, at most 15 s), not the second of a confirmation.
    void aRefusedSaveIsShownLongEnoughToRead()
    {
        auto clipboard = std::make_shared<RecordingClipboard>(true);
        plot::setPlotClipboard(clipboard);
        const QString run = _dir.filePath(QStringLiteral("run"));
        const auto own = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QFile::setPermissions(run, own | QFile::ReadOther | QFile::ExeOther);
        ExplorerFixture f(_fixture, {1300, 1500});
        QVERIFY(f.ready());
        plot::detail::GraphWidget* g = f.graph(map);
        QVERIFY(g != nullptr && plotShown(g));
        QSignalSpy snack(f.explorer.get(), &plot::DataExplorer::snackBarRequested);
        g->toolbar()->imageButton()->click();
        QFile::setPermissions(run, own);
        QCOMPARE(snack.count(), 1);
        const QString text = snack[0][0].toString();
        QCOMPARE(text, QStringLiteral("Graph could not be saved: ") + run +
                           QStringLiteral(" is open to other users (mode 0705)"));
        // 4 s and 60 ms for each of its characters; the sentence is short of the 15 s cap.
        const int characters = int(text.size());
        QVERIFY2(characters < 183, qPrintable(text));
        QCOMPARE(snack[0][1].toInt(), 4000 + 60 * characters);
        QCOMPARE(clipboard->files, QStringList());
    }

    void systemClipboardHoldsTheFileUrl()
    {
        plot::SystemPlotClipboard system;
        const QString path = QDir(_dir.path()).filePath("run/image.png");
        QCOMPARE(plot::copyPlotImage(QByteArrayLiteral("png"), system),
                 QStringLiteral("Graph copied to clipboard."));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data != nullptr);
        QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
        QVERIFY(data->formats().contains("text/uri-list"));
    }

    void tileThatGoesWhileReadingStopsItsWork()
    {
        // Gone before its file was even listed.
        {
            ExplorerFixture f(_fixture, {1300, 1500});
        }
        // Gone with the tiles made and their reads queued or running: the reads end, their
        // results go nowhere and every runner made so far is closed.
        std::vector<std::shared_ptr<plot::PlotJobRunner>> runners;
        {
            ExplorerFixture f(_fixture, {1300, 1500});
            QVERIFY(f.ready());
            plot::detail::GraphWidget* g = f.graph(cube);
            QVERIFY(g != nullptr);
            runners.push_back(g->streamMgr());
            // A job whose result is still on its way when the tile goes.
            roleButton(g, 2, AxisState::slice)->press();
            runners.push_back(g->streamMgr());
        }
        plot::H5Thread::instance().runAndWait([] {});
        // The job's reduction has ended and what it handed back has come through, to nowhere.
        QVERIFY(plot::plotWorkers().waitForDone(60000));
        QVERIFY(testkit::drainPostedEvents());
        for (const auto& runner : runners) {
            QVERIFY(runner->stream().isClosed());
        }
    }
};

QTEST_MAIN(DataExplorerTest)
#include "data_explorer_test.moc"
