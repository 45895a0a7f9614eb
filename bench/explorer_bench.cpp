// The data explorer on a large file, in a shown window (offscreen platform unless QT_QPA_PLATFORM
// says otherwise). One measurement per process:
//
//   explorer_bench [--file path.h5] [--slices N] [--recolours N]
//       a 4096 x 4096 float64 map over two scales and a 64 x 512 x 512 float64 cube
//       (256 MiB of values)
//   explorer_bench --map SIDE [--recolours N] [--slices N]
//       the map alone, SIDE x SIDE float64 values (the memory of one large image)
//   explorer_bench --line POINTS [--fill]
//       a line of POINTS float32 values over a float64 time scale; with --fill a chunked line
//       of which nothing is written (every value the fill value: a file of a few KB)
//   explorer_bench --first-picture [--file path.h5] [--pairs N]
//       the first picture of a 4096 x 4096 float32 map from the exec of a fresh process, beside
//       its floor, in all and step by step (first_picture.h)
//
// Beside the explorer, the HDF5 reader alone reads the same datasets: a part of what the
// explorer does, not a floor (--first-picture has one). Printed: the reader's time, the time
// until the tiles show, until each plot's first picture is painted on screen (a colour mesh's
// paint with an image; a long line's paint of the rendering made for its present view), the
// longest stall of the event loop beside the idle floor (the longest the meter sees with the
// window shown and idle), then for the first tile zoom and pan (until painted for the last
// view), for a map re-colours after a handle move and slice changes (until painted), and the
// peak resident memory above the resident size at the start, over the raw size of the values:
// as held (8 bytes a value) and as stored in the file. A sample of the map's painted image is
// checked against the colour rule applied to the values the reader read. Files are written
// first when they do not exist.
#include <hdf5.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include "bench/bench_support.h"
#include "bench/first_picture.h"
#include "bench/qt_bench_support.h"
#include "hdf5/attribute_mgr.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_group.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/core/plots/image_pixels.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/graph_widget/graph_widget.h"
#include "plotting/widgets/plots/color_map.h"
#include "plotting/widgets/plots/gestures/plot_zoom_pan_area.h"
#include "plotting/widgets/plots/line_plot.h"
#include "plotting/widgets/plots/painter/line_plot_painter.h"
#include "plotting/widgets/plots/pcolor.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;
namespace h5 = sorvan::h5;

namespace {

using sorvan::benchkit::channelStep;
using sorvan::benchkit::median;
using sorvan::benchkit::msSince;
using sorvan::benchkit::resetPeak;
using sorvan::benchkit::spinFor;
using sorvan::benchkit::StallMeter;
using sorvan::benchkit::statusMiB;
using sorvan::benchkit::waitFor;

// Counts the paints that show a plot's picture: a ColorMap's paint with an image, a long line's
// paint of the rendering for its present view; timed at their end (the filter delivers the
// event itself).
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(const QElapsedTimer& clock) : _clock(clock) {}

    // The longest paint of a picture.
    double longestPaintMs = 0.0;

    struct Paints
    {
        int count = 0;
        double firstMs = 0.0;
        double lastMs = 0.0;
    };
    Paints of(const QObject* widget) const
    {
        const auto it = _paints.find(widget);
        return it == _paints.end() ? Paints{} : it->second;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || _inside) {
            return false;
        }
        auto* map = qobject_cast<plot::ColorMap*>(object);
        auto* line = qobject_cast<plot::LinePlotPainter*>(object);
        if ((map == nullptr || !map->hasImage()) && line == nullptr) {
            return false;
        }
        _inside = true;
        const double start = msSince(_clock);
        object->event(event);
        longestPaintMs = std::max(longestPaintMs, msSince(_clock) - start);
        _inside = false;
        if (line != nullptr && !line->showsCurrentRendering()) {
            return true;
        }
        Paints& p = _paints[object];
        p.lastMs = msSince(_clock);
        if (p.count++ == 0) {
            p.firstMs = p.lastMs;
        }
        return true;
    }

private:
    const QElapsedTimer& _clock;
    std::map<const QObject*, Paints> _paints;
    bool _inside = false;
};

// What the floor read of the map keeps for the pixel check: a sample of values with their flat
// indices, and the span of all values.
struct MapSample
{
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    double lo = HUGE_VAL;
    double hi = -HUGE_VAL;
    std::vector<std::int64_t> index;
    std::vector<double> value;
};

struct Floor
{
    double ms = 0.0;
    // The values of the plotted datasets (not their scales), as held (8 bytes a value) and as
    // the file stores them; and their scales as held.
    double heldMiB = 0.0;
    double fileMiB = 0.0;
    double scalesMiB = 0.0;
    MapSample map;
};

constexpr double kMiB = 1024.0 * 1024.0;

// The bytes of one value of a dataset as the file stores it.
double storedBytes(const h5::H5Dataset& d)
{
    const hid_t type = H5Dget_type(d.datasetId());
    const double bytes = type < 0 ? 8.0 : static_cast<double>(H5Tget_size(type));
    if (type >= 0) {
        H5Tclose(type);
    }
    return bytes;
}

// The HDF5 reader alone: every root dataset with dimension scales, its values and its scales'.
Floor floorRead(const std::string& path)
{
    Floor floor;
    plot::H5Thread::instance().runAndWait([&] {
        const auto t0 = std::chrono::steady_clock::now();
        auto file = h5::H5File::open(path);
        h5::H5Group root = file->openGroup("/");
        for (const std::string& name : root.datasets()) {
            h5::H5Dataset d = root.dataset(name);
            if (!d.attr().contains("DIMENSION_LIST")) {
                continue;
            }
            const h5::AttrValue dims = d.attr()["DIMENSION_LIST"];
            for (const h5::AttrValue& dim : dims.list()) {
                floor.scalesMiB +=
                    static_cast<double>(dim.list().front().dataset()->getData().size()) * 8.0 /
                    kMiB;
            }
            const sorvan::nd::ndarray values = d.getData();
            const auto count = static_cast<double>(values.size());
            floor.heldMiB += count * 8.0 / kMiB;
            const auto t1 = std::chrono::steady_clock::now();
            floor.fileMiB += count * storedBytes(d) / kMiB;
            if (name == "map") {
                // Outside the timed read: the sample and the span for the check.
                MapSample& s = floor.map;
                s.rows = values.shapeRef()[0];
                s.cols = values.shapeRef()[1];
                std::vector<double> all = values.flat().toVector();
                for (double v : all) {
                    s.lo = std::min(s.lo, v);
                    s.hi = std::max(s.hi, v);
                }
                std::mt19937_64 random(5);
                std::uniform_int_distribution<std::int64_t> pick(0, values.size() - 1);
                s.index = {0, s.cols - 1, values.size() - s.cols, values.size() - 1};
                for (int k = 0; k < 20000; ++k) {
                    s.index.push_back(pick(random));
                }
                for (std::int64_t i : s.index) {
                    s.value.push_back(all[static_cast<std::size_t>(i)]);
                }
            }
            floor.ms -=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1)
                    .count();
        }
        floor.ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
    });
    return floor;
}

// Pixels of the painted map image that are not the colour rule's (data2color of the normalised
// value, or one channel step from it, as the colour table allows).
int mismatches(const QImage& image, const MapSample& s, const plot::HandleList& handles)
{
    if (image.width() != s.cols || image.height() != s.rows) {
        return static_cast<int>(s.index.size());
    }
    int wrong = 0;
    for (std::size_t k = 0; k < s.index.size(); ++k) {
        const std::int64_t row = s.index[k] / s.cols;
        const std::int64_t col = s.index[k] % s.cols;
        const double t = s.hi > s.lo ? (s.value[k] - s.lo) / (s.hi - s.lo) : 0.0;
        const plot::PixelWord expected = plot::data2color(t, handles);
        // The top image row is the last data row (the map's coordinates ascend).
        const auto* line = reinterpret_cast<const plot::PixelWord*>(
            image.constScanLine(static_cast<int>(s.rows - 1 - row)));
        if (channelStep(line[col], expected) > 1) {
            ++wrong;
        }
    }
    return wrong;
}

void wheel(QWidget* area, QPointF at, int delta)
{
    QWheelEvent event(at, area->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &event);
}

void mouse(QWidget* area, QEvent::Type type, QPointF at, Qt::MouseButton button,
           Qt::MouseButtons held)
{
    QMouseEvent event(type, at, area->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(area, &event);
}

// One measured step of the session: the longest stall while it ran, and the time until it was
// painted.
struct Step
{
    std::string what;
    double stallMs = 0.0;
    double untilPaintedMs = 0.0;
    int count = 0;
};

struct Session
{
    const QElapsedTimer& clock;
    StallMeter& stalls;
    PaintWatch& paints;
    std::vector<Step> steps{};
    double lastInput = 0.0;
    // New plot data asked for and not yet shown, and when they were.
    bool awaiting = false;
    double shownAt = 0.0;
    QMetaObject::Connection awaited{};

    // Marks an input just sent: the picture counts as painted for it once painted after this.
    void sent() { lastInput = msSince(clock); }

    // Marks new data asked of a plot (with a plotUpdated signal): the picture counts as painted
    // once painted after they are shown.
    template <typename Plot>
    void awaitData(Plot* plot)
    {
        awaiting = true;
        awaited = QObject::connect(plot, &Plot::plotUpdated, [this] {
            awaiting = false;
            shownAt = msSince(clock);
            QObject::disconnect(awaited);
        });
    }

    // Runs input (which sends the events of one gesture, calling sent() after each), then
    // waits until the watched widget (which may change meanwhile) has been painted after the
    // last of them (and after the data awaited were shown).
    template <typename Input, typename Watched>
    bool measure(const std::string& what, int count, Input input, Watched watched)
    {
        Step step{what, 0.0, 0.0, count};
        stalls.phase();
        shownAt = 0.0;
        input();
        const bool ok = waitFor(
            [&] {
                const QObject* now = watched();
                return !awaiting && now != nullptr && paints.of(now).count > 0 &&
                       paints.of(now).lastMs > std::max(lastInput, shownAt);
            },
            60000);
        QObject::disconnect(awaited);
        awaiting = false;
        step.untilPaintedMs = std::max(0.0, paints.of(watched()).lastMs - lastInput);
        step.stallMs = stalls.phase();
        steps.push_back(step);
        return ok;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (sorvan::benchkit::wantsFirstPicture(argc, argv)) {
        return sorvan::benchkit::firstPicture(argc, argv);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    QString file;
    int slices = 10;
    int recolours = 10;
    int steps = 10;
    std::int64_t side = 0;
    std::int64_t points = 0;
    bool fill = false;
    for (int i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--fill") {
            fill = true;
        } else if (args[i] == "--file" && hasValue) {
            file = args[++i];
        } else if (args[i] == "--slices" && hasValue) {
            slices = args[++i].toInt();
        } else if (args[i] == "--recolours" && hasValue) {
            recolours = args[++i].toInt();
        } else if (args[i] == "--steps" && hasValue) {
            steps = args[++i].toInt();
        } else if (args[i] == "--map" && hasValue) {
            side = args[++i].toLongLong();
        } else if (args[i] == "--line" && hasValue) {
            points = args[++i].toLongLong();
        }
    }
    if (file.isEmpty()) {
        file = side > 0     ? QStringLiteral("/tmp/sorvan_explorer_map_%1.h5").arg(side)
               : points > 0 ? QStringLiteral("/tmp/sorvan_explorer_line_%1%2.h5")
                                  .arg(points)
                                  .arg(fill ? "_fill" : "")
                            : QStringLiteral("/tmp/sorvan_explorer_bench.h5");
    }
    const std::size_t expectedTiles = side > 0 || points > 0 ? 1 : 2;
    if (!std::filesystem::exists(file.toStdString())) {
        std::printf("writing %s ...\n", qPrintable(file));
        plot::H5Thread::instance().runAndWait([&] {
            if (side > 0) {
                sorvan::h5w::writeExplorerMap(file.toStdString(), side);
            } else if (points > 0) {
                sorvan::h5w::writeExplorerLine(file.toStdString(), points, fill);
            } else {
                sorvan::h5w::writeExplorerBenchmark(file.toStdString());
            }
        });
    }

    // The floor first; its arrays are gone again before the explorer starts, and the peak is
    // counted afresh from here (both read the file from the page cache).
    const Floor floor = floorRead(file.toStdString());

    QElapsedTimer clock;
    PaintWatch paints(clock);
    app.installEventFilter(&paints);
    StallMeter stalls;
    // The meter's floor: the longest it sees with a window shown and nothing to do (on a busy
    // machine the timer itself comes late).
    double idleFloor = 0.0;
    {
        // With text on it, as the program's window has long shown when a file is opened (the
        // first text of a process loads its fonts).
        QLabel idle(QStringLiteral("idle"));
        idle.resize(1300, 900);
        idle.show();
        spinFor(200);
        stalls.phase();
        spinFor(2000);
        idleFloor = stalls.phase();
    }

    const bool peakReset = resetPeak(true);
    const double startMiB = statusMiB("VmRSS");
    stalls.phase();
    clock.start();
    plot::DataExplorer explorer(file);
    const double constructed = msSince(clock);
    explorer.resize(1300, 900);
    explorer.show();
    if (!waitFor([&] { return explorer.isReady(); }) || explorer.tiles().size() != expectedTiles) {
        std::fprintf(stderr, "the tiles did not show\n");
        return 1;
    }
    const double tiles = msSince(clock);

    std::vector<QString> names;
    for (std::size_t t = 0; t < expectedTiles; ++t) {
        names.push_back(QString::fromStdString(explorer.tileData()[t].datasetName));
    }
    auto graphOf = [&](std::size_t t) -> plot::detail::GraphWidget* {
        const plot::DisplayWidget* tile = explorer.tiles()[t];  // made once in view
        return tile != nullptr ? tile->graphWidget()->graph() : nullptr;
    };
    // What shows tile t's picture: its colour map, or its line's drawing area.
    auto pictureOf = [&](std::size_t t) -> const QObject* {
        plot::detail::GraphWidget* g = graphOf(t);
        if (g == nullptr) {
            return nullptr;
        }
        if (g->pColor() != nullptr) {
            return g->pColor()->colorMap();
        }
        if (g->linePlot() != nullptr) {
            return g->linePlot()->findChild<plot::LinePlotPainter*>();
        }
        return nullptr;
    };
    std::vector<double> firstPaint(expectedTiles, 0.0);
    if (!waitFor([&] {
            bool all = true;
            for (std::size_t t = 0; t < expectedTiles; ++t) {
                const QObject* picture = pictureOf(t);
                const PaintWatch::Paints p = picture ? paints.of(picture) : PaintWatch::Paints{};
                firstPaint[t] = p.firstMs;
                all = all && p.count > 0;
            }
            return all;
        })) {
        std::fprintf(stderr, "the plots were not painted\n");
        return 1;
    }
    const double openStall = stalls.phase();
    spinFor(300);
    stalls.phase();

    Session session{clock, stalls, paints};
    // Zoom and pan on the first tile: wheel notches and a drag, a user's 30 ms apart.
    plot::detail::GraphWidget* first = graphOf(0);
    auto areaOf = [](plot::detail::GraphWidget* g) -> QWidget* {
        return g->pColor() != nullptr ? static_cast<QWidget*>(g->pColor()->zoomPanArea())
                                      : static_cast<QWidget*>(g->linePlot()->zoomPanArea());
    };
    QWidget* area = areaOf(first);
    const QPointF centre(area->width() / 2.0, area->height() / 2.0);
    const bool zoomed = session.measure(
        "zoom (wheel notches)", steps,
        [&] {
            for (int k = 0; k < steps; ++k) {
                wheel(area, centre, 120);
                session.sent();
                spinFor(30);
            }
        },
        [&] { return pictureOf(0); });
    const bool panned = session.measure(
        "pan (drag steps)", steps,
        [&] {
            mouse(area, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
            for (int k = 1; k <= steps; ++k) {
                mouse(area, QEvent::MouseMove, centre + QPointF(8.0 * k, 3.0 * k), Qt::NoButton,
                      Qt::LeftButton);
                session.sent();
                spinFor(30);
            }
            mouse(area, QEvent::MouseButtonRelease, centre + QPointF(8.0 * steps, 3.0 * steps),
                  Qt::LeftButton, Qt::NoButton);
        },
        [&] { return pictureOf(0); });
    if (!zoomed || !panned) {
        std::fprintf(stderr, "zoom or pan was not painted\n");
        return 1;
    }

    // The painted map against the colour rule over the floor's values.
    const std::size_t mapTile = static_cast<std::size_t>(
        std::find(names.begin(), names.end(), QStringLiteral("map")) - names.begin());
    int wrong = 0;
    std::vector<double> recolourMs;
    if (mapTile < expectedTiles) {
        plot::PColor* mapPlot = graphOf(mapTile)->pColor();
        plot::ColorMap* map = mapPlot->colorMap();
        wrong = mismatches(map->image(), floor.map, mapPlot->state().cBarData->cBarHandles());

        // Re-colours of the map: a handle moved, as a drag on the bar does it, until painted.
        for (int k = 0; k < recolours; ++k) {
            bool shown = false;
            const QMetaObject::Connection c =
                QObject::connect(map, &plot::ColorMap::imageShown, [&] { shown = true; });
            const bool ok = session.measure(
                "re-colour (map)", 1,
                [&] {
                    mapPlot->state().cBarData->handleUpdate(2, {0.3 + 0.01 * k, 0xFFB73779});
                    session.sent();
                },
                [&]() -> const QObject* { return shown ? map : nullptr; });
            QObject::disconnect(c);
            if (!ok) {
                std::fprintf(stderr, "re-colour %d was not painted\n", k);
                return 1;
            }
            recolourMs.push_back(session.steps.back().untilPaintedMs);
        }

        // The map's y axis cut (a line of one row), the cut moved, then averaged over all rows.
        plot::detail::GraphWidget* g = graphOf(mapTile);
        if (side > 0 && slices > 0) {
            const bool cut = session.measure(
                "y cut: the line of one row", 1,
                [&] {
                    g->model().axisMenuData().setRole(1, plot::AxisState::slice);
                    g->axisUpdate();
                    session.awaitData(g->linePlot());
                    session.sent();
                },
                [&] { return pictureOf(mapTile); });
            plot::AxisMenuItemData& rows = g->model().axisMenuData().items().at(1);
            for (int k = 1; k <= slices && cut; ++k) {
                session.measure(
                    "slice change (map row)", 1,
                    [&] {
                        rows.sliceSliderData.setSliderValue(static_cast<double>(k * 97));
                        session.awaitData(g->linePlot());
                        g->axisUpdate();
                        session.sent();
                    },
                    [&] { return pictureOf(mapTile); });
            }
            session.measure(
                "y averaged over all rows", 1,
                [&] {
                    plot::LinePlot* before = g->linePlot();
                    g->model().axisMenuData().setRole(1, plot::AxisState::average);
                    g->axisUpdate();
                    session.awaitData(g->linePlot() != nullptr ? g->linePlot() : before);
                    session.sent();
                },
                [&] { return pictureOf(mapTile); });
        }
    }

    // The cube's frame axis (the third) cut, then the cut moved frame by frame.
    std::vector<double> sliceMs;
    const std::size_t cubeTile = mapTile == 0 ? 1 : 0;
    if (expectedTiles == 2) {
        plot::detail::GraphWidget* cube = graphOf(cubeTile);
        plot::AxisMenuItemData& frames = cube->model().axisMenuData().items().at(2);
        cube->model().axisMenuData().setRole(2, plot::AxisState::slice);
        cube->axisUpdate();
        for (int k = 1; k <= slices; ++k) {
            plot::PColor* mesh = cube->pColor();
            plot::ColorMap* map = mesh->colorMap();
            bool shown = false;
            const QMetaObject::Connection c =
                QObject::connect(mesh, &plot::PColor::imageShown, [&] { shown = true; });
            const bool ok = session.measure(
                "slice change (cube)", 1,
                [&] {
                    frames.sliceSliderData.setSliderValue(static_cast<double>(k));
                    cube->axisUpdate();
                    session.sent();
                },
                [&]() -> const QObject* { return shown ? map : nullptr; });
            QObject::disconnect(c);
            if (!ok || cube->pColor() != mesh) {
                std::fprintf(stderr, "slice %d was not painted on the same plot\n", k);
                return 1;
            }
            sliceMs.push_back(session.steps.back().untilPaintedMs);
        }
    }
    const double peakAbove = statusMiB("VmHWM") - startMiB;

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("load average                      %.2f %.2f %.2f (%d cores)\n", load[0], load[1],
                load[2], QThread::idealThreadCount());
    std::printf(
        "raw values                        %8.1f MiB as held (8 bytes a value), %.1f MiB "
        "in the file; their scales %.1f MiB as held\n",
        floor.heldMiB, floor.fileMiB, floor.scalesMiB);
    std::printf("the HDF5 reader alone             %8.1f ms (the same datasets and scales)\n",
                floor.ms);
    std::printf("explorer constructed              %8.1f ms\n", constructed);
    std::printf("tiles shown                       %8.1f ms\n", tiles);
    for (std::size_t t = 0; t < expectedTiles; ++t) {
        std::printf("first picture painted (%-6s)    %8.1f ms (%.2f x the reader alone)\n",
                    qPrintable(names[t]), firstPaint[t], firstPaint[t] / floor.ms);
    }
    std::printf("idle floor of the stall meter     %8.1f ms (window shown, nothing to do)\n",
                idleFloor);
    std::printf("longest stall, opening            %8.1f ms (%.1f above the idle floor)\n",
                openStall, openStall - idleFloor);
    // Each kind of step: its longest stall and its median and longest time until painted.
    std::map<std::string, std::vector<Step>> byKind;
    std::vector<std::string> order;
    for (const Step& s : session.steps) {
        if (byKind[s.what].empty()) {
            order.push_back(s.what);
        }
        byKind[s.what].push_back(s);
    }
    double worstAbove = openStall - idleFloor;
    for (const std::string& what : order) {
        const std::vector<Step>& all = byKind[what];
        double stall = 0.0;
        double longest = 0.0;
        std::vector<double> painted;
        for (const Step& s : all) {
            stall = std::max(stall, s.stallMs);
            longest = std::max(longest, s.untilPaintedMs);
            painted.push_back(s.untilPaintedMs);
        }
        worstAbove = std::max(worstAbove, stall - idleFloor);
        std::printf(
            "%-33s stall %6.1f ms (%.1f above the floor); painted %.1f ms after the "
            "last input (median of %zu; longest %.1f)\n",
            what.c_str(), stall, stall - idleFloor, median(painted), all.size(), longest);
    }
    std::printf("longest stall above the idle floor %7.1f ms (target 100)\n", worstAbove);
    std::printf("longest paint of a picture        %8.1f ms\n", paints.longestPaintMs);
    if (mapTile < expectedTiles) {
        std::printf("map pixels checked                %8zu (%d not the colour rule's)\n",
                    floor.map.index.size(), wrong);
    }
    if (!recolourMs.empty()) {
        std::printf("re-colour (map) median/max        %8.1f / %.1f ms (%zu, until painted)\n",
                    median(recolourMs), *std::max_element(recolourMs.begin(), recolourMs.end()),
                    recolourMs.size());
    }
    if (!sliceMs.empty()) {
        std::printf("slice change (cube) median/max    %8.1f / %.1f ms (%zu, until painted)\n",
                    median(sliceMs), *std::max_element(sliceMs.begin(), sliceMs.end()),
                    sliceMs.size());
    }
    std::printf(
        "peak memory above the start       %8.1f MiB (%.2f x the values as held, %.2f x "
        "their bytes in the file, target 2.5 x as held; %.1f MiB at the start%s)\n",
        peakAbove, peakAbove / floor.heldMiB, peakAbove / floor.fileMiB, startMiB,
        peakReset ? "" : "; peak not reset after the floor, figure too high");
    return wrong == 0 ? 0 : 1;
}
