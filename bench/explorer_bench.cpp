// The data explorer on a large file, in a shown window (offscreen platform unless QT_QPA_PLATFORM
// says otherwise). One measurement per process:
//
//   explorer_bench [--file path.h5] [--slices N] [--recolours N]
//       a 4096 x 4096 float64 map over two scales and a 64 x 512 x 512 float64 cube
//       (256 MiB of values)
//   explorer_bench --map SIDE [--recolours N]
//       the map alone, SIDE x SIDE float64 values (the memory of one large image)
//
// The floor is the HDF5 reader alone reading the same datasets (the explorer cannot show them
// sooner than it can read them). Printed: the floor, the time until the tiles show, until each
// plot's first image is painted on screen (the plot widget's first paint with an image, not the
// hand-over of the image), the longest stall of the event loop meanwhile, re-colours of the map
// after a handle move until painted, slice changes on the cube until painted, and the peak
// resident memory above the resident size at the start, over the raw size of the values. A
// sample of the map's painted image is checked against the colour rule applied to the values
// the floor read. Files are written first when they do not exist.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QStringList>
#include <QTimer>

#include "bench/bench_support.h"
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
#include "plotting/widgets/plots/pcolor.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;
namespace h5 = sorvan::h5;

namespace {

using sorvan::benchkit::statusMiB;
using sorvan::benchkit::resetPeak;
using sorvan::benchkit::waitFor;
using sorvan::benchkit::StallMeter;
using sorvan::benchkit::msSince;
using sorvan::benchkit::channelStep;
using sorvan::benchkit::median;

// Counts the paints of colour-mesh images: a paint event of a ColorMap that holds an image,
// timed at its end (the filter delivers the event itself).
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(const QElapsedTimer& clock) : _clock(clock) {}

    struct Paints
    {
        int count = 0;
        double firstMs = 0.0;
        double lastMs = 0.0;
    };
    Paints of(const plot::ColorMap* map) const
    {
        const auto it = _paints.find(map);
        return it == _paints.end() ? Paints{} : it->second;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || _inside) {
            return false;
        }
        auto* map = qobject_cast<plot::ColorMap*>(object);
        if (map == nullptr || !map->hasImage()) {
            return false;
        }
        _inside = true;
        object->event(event);
        _inside = false;
        Paints& p = _paints[map];
        p.lastMs = msSince(_clock);
        if (p.count++ == 0) {
            p.firstMs = p.lastMs;
        }
        return true;
    }

private:
    const QElapsedTimer& _clock;
    std::map<const plot::ColorMap*, Paints> _paints;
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
    double rawMiB = 0.0;
    MapSample map;
};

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
                (void)dim.list().front().dataset()->getData();
            }
            const sorvan::nd::ndarray values = d.getData();
            floor.rawMiB += static_cast<double>(values.size()) * 8.0 / (1024.0 * 1024.0);
            if (name != "map") {
                continue;
            }
            // Outside the timed read: the sample and the span for the check.
            const auto t1 = std::chrono::steady_clock::now();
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
            floor.ms -= std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now() - t1)
                            .count();
        }
        floor.ms += std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - t0)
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

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    QString file;
    int slices = 10;
    int recolours = 10;
    std::int64_t side = 0;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--file") {
            file = args[i + 1];
        } else if (args[i] == "--slices") {
            slices = args[i + 1].toInt();
        } else if (args[i] == "--recolours") {
            recolours = args[i + 1].toInt();
        } else if (args[i] == "--map") {
            side = args[i + 1].toLongLong();
        }
    }
    if (file.isEmpty()) {
        file = side > 0 ? QStringLiteral("/tmp/sorvan_explorer_map_%1.h5").arg(side)
                        : QStringLiteral("/tmp/sorvan_explorer_bench.h5");
    }
    const std::size_t expectedTiles = side > 0 ? 1 : 2;
    if (!std::filesystem::exists(file.toStdString())) {
        std::printf("writing %s ...\n", qPrintable(file));
        plot::H5Thread::instance().runAndWait([&] {
            if (side > 0) {
                sorvan::h5w::writeExplorerMap(file.toStdString(), side);
            } else {
                sorvan::h5w::writeExplorerBenchmark(file.toStdString());
            }
        });
    }

    // The floor first; its arrays are gone again before the explorer starts, and the peak is
    // counted afresh from here (both read the file from the page cache).
    const Floor floor = floorRead(file.toStdString());
    const bool peakReset = resetPeak();
    const double startMiB = statusMiB("VmRSS");

    QElapsedTimer clock;
    PaintWatch paints(clock);
    app.installEventFilter(&paints);
    StallMeter stalls;
    clock.start();
    plot::DataExplorer explorer(file);
    const double constructed = msSince(clock);
    explorer.resize(1300, 900);
    explorer.show();
    if (!waitFor([&] { return explorer.isReady(); }) ||
        explorer.tiles().size() != expectedTiles) {
        std::fprintf(stderr, "the tiles did not show\n");
        return 1;
    }
    const double tiles = msSince(clock);

    std::vector<QString> names;
    for (std::size_t t = 0; t < expectedTiles; ++t) {
        names.push_back(QString::fromStdString(explorer.tileData()[t].datasetName));
    }
    auto colorMapOf = [&](std::size_t t) -> plot::ColorMap* {
        plot::detail::GraphWidget* g = explorer.tiles()[t]->graphWidget()->graph();
        return g != nullptr && g->pColor() != nullptr ? g->pColor()->colorMap() : nullptr;
    };
    std::vector<double> firstPaint(expectedTiles, 0.0);
    if (!waitFor([&] {
            bool all = true;
            for (std::size_t t = 0; t < expectedTiles; ++t) {
                const plot::ColorMap* map = colorMapOf(t);
                const PaintWatch::Paints p = map ? paints.of(map) : PaintWatch::Paints{};
                firstPaint[t] = p.firstMs;
                all = all && p.count > 0;
            }
            return all;
        })) {
        std::fprintf(stderr, "the plots were not painted\n");
        return 1;
    }
    const double longestStall = stalls.longestMs();

    // The painted map against the colour rule over the floor's values.
    const std::size_t mapTile = static_cast<std::size_t>(
        std::find(names.begin(), names.end(), QStringLiteral("map")) - names.begin());
    if (mapTile >= expectedTiles) {
        std::fprintf(stderr, "no map tile\n");
        return 1;
    }
    plot::PColor* mapPlot = explorer.tiles()[mapTile]->graphWidget()->graph()->pColor();
    const int wrong = mismatches(colorMapOf(mapTile)->image(), floor.map,
                                 mapPlot->state().cBarData->cBarHandles());

    // Re-colours of the map: a handle moved, as a drag on the bar does it, until painted.
    std::vector<double> recolourMs;
    for (int k = 0; k < recolours; ++k) {
        plot::ColorMap* map = colorMapOf(mapTile);
        bool shown = false;
        const QMetaObject::Connection c =
            QObject::connect(map, &plot::ColorMap::imageShown, [&] { shown = true; });
        QElapsedTimer t;
        t.start();
        mapPlot->state().cBarData->handleUpdate(2, {0.3 + 0.01 * k, 0xFFB73779});
        const int paintedBefore = paints.of(map).count;
        const bool ok =
            waitFor([&] { return shown && paints.of(map).count > paintedBefore; }, 10000);
        QObject::disconnect(c);
        if (!ok) {
            std::fprintf(stderr, "re-colour %d was not painted\n", k);
            return 1;
        }
        recolourMs.push_back(msSince(t));
    }

    // The cube's frame axis (the third) cut, then the cut moved frame by frame.
    std::vector<double> sliceMs;
    const std::size_t cubeTile = mapTile == 0 ? 1 : 0;
    if (expectedTiles == 2) {
        plot::detail::GraphWidget* cube = explorer.tiles()[cubeTile]->graphWidget()->graph();
        plot::AxisMenuItemData& frames = cube->model().axisMenuData().items().at(2);
        cube->model().axisMenuData().setRole(2, plot::AxisState::slice);
        cube->axisUpdate();
        for (int k = 1; k <= slices; ++k) {
            plot::PColor* mesh = cube->pColor();
            plot::ColorMap* map = mesh->colorMap();
            bool shown = false;
            const QMetaObject::Connection c =
                QObject::connect(mesh, &plot::PColor::imageShown, [&] { shown = true; });
            QElapsedTimer t;
            t.start();
            frames.sliceSliderData.setSliderValue(static_cast<double>(k));
            const int paintedBefore = paints.of(map).count;
            cube->axisUpdate();
            const bool ok =
                waitFor([&] { return shown && paints.of(map).count > paintedBefore; }, 10000);
            QObject::disconnect(c);
            if (!ok || cube->pColor() != mesh) {
                std::fprintf(stderr, "slice %d was not painted on the same plot\n", k);
                return 1;
            }
            sliceMs.push_back(msSince(t));
        }
    }
    const double peakAbove = statusMiB("VmHWM") - startMiB;

    std::printf("raw values                        %8.1f MiB\n", floor.rawMiB);
    std::printf("floor: HDF5 reader alone          %8.1f ms (the same datasets and scales)\n",
                floor.ms);
    std::printf("explorer constructed              %8.1f ms\n", constructed);
    std::printf("tiles shown                       %8.1f ms\n", tiles);
    for (std::size_t t = 0; t < expectedTiles; ++t) {
        std::printf("first image painted (%-6s)      %8.1f ms (%.2f x floor)\n",
                    qPrintable(names[t]), firstPaint[t], firstPaint[t] / floor.ms);
    }
    std::printf("longest event-loop stall          %8.1f ms\n", longestStall);
    std::printf("map pixels checked                %8zu (%d not the colour rule's)\n",
                floor.map.index.size(), wrong);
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
    std::printf("peak memory above the start       %8.1f MiB (%.2f x raw; %.1f MiB at the "
                "start%s)\n",
                peakAbove, peakAbove / floor.rawMiB, startMiB,
                peakReset ? "" : "; peak not reset after the floor, figure too high");
    return wrong == 0 ? 0 : 1;
}
