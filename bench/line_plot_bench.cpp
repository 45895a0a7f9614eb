// One repaint of a 1,000,000-point line plot at 1000 x 400 px, unzoomed and zoomed and panned,
// and the thinning alone, against the floor: one plain pass that reads every point and keeps
// the lowest and the highest value of each pixel column (what any thinning that draws the same
// pixels must at least find).
//
// Before the timings, the checks: the thinned drawing is rendered next to the unthinned one
// (every segment and every dot) and their pixels compared, by the measure and the bounds of the
// painter's test; and the thinned line's lowest and highest point in each pixel column are the
// floor's. The *OverFloor benchmarks run a repaint (or a thinning) and a floor pass in every
// iteration, so that a busy machine slows both alike: their "ratio" counter is the figure.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "array/base/generators.h"
#include "plotting/core/plots/line_plot_state.h"
#include "plotting/widgets/plot_style.h"
#include "plotting/widgets/plots/painter/line_plot_painter.h"
#include "testing/line_image_difference.h"

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;

namespace {

constexpr std::int64_t kPoints = 1'000'000;
constexpr int kWidth = 1000;
constexpr int kHeight = 400;

// A sweep like the demo data: two sines with noise, and a gap of NaN; in plain memory and in the
// plot's arrays.
struct LongLine
{
    plot::LinePlotState state;
    std::vector<double> t, v;

    LongLine() : t(kPoints), v(kPoints)
    {
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0.0, 0.05);
        for (std::int64_t k = 0; k < kPoints; ++k) {
            const double x = 10.0 * static_cast<double>(k) / static_cast<double>(kPoints - 1);
            t[static_cast<std::size_t>(k)] = x;
            v[static_cast<std::size_t>(k)] =
                2.0 * std::sin(x) + 0.5 * std::sin(40 * x) + noise(random);
        }
        std::fill(v.begin() + 600'000, v.begin() + 610'000, std::nan(""));
        nd::ndarray ta = nd::zeros({kPoints});
        nd::ndarray va = nd::zeros({kPoints});
        ta.flat().write(0, t);
        va.flat().write(0, v);
        state.updatePlot(plot::PlotData({ta, va}, {"Time", "Signal"}, {"s", "mV"}));
    }

    static LongLine& get()
    {
        static LongLine line;
        return line;
    }
    static const plot::LineData& data() { return *get().state.lineData; }
    static std::span<const double> x() { return get().t; }
    static std::span<const double> y() { return get().v; }
};

plot::PlotTextStyles styles()
{
    plot::PlotTextStyles s;
    s.text = QColor(0xe6, 0xe1, 0xe5);
    return s;
}

plot::ViewTransform zoomedPanned()
{
    plot::ViewTransform t;
    t.setScaleX(8.0);
    t.setScaleY(1.5);
    t.setTranslateX(-3500.0);
    t.setTranslateY(-100.0);
    return t;
}

// The preparation for one view, as the plot makes it off the window's thread: the points read
// from the arrays and thinned, and what is left rendered.
const QImage& prepareOnce(const plot::ViewTransform& transform, plot::LineLayer& layer)
{
    const plot::LineData& data = LongLine::data();
    const plot::LineGeometry& g =
        plot::lineGeometry(data, data.mapping(QSizeF(kWidth, kHeight), transform), kWidth, kHeight,
                           {}, layer.workspace());
    const QImage& image =
        layer.render(g, QSize(kWidth, kHeight), 1.0, plot::plotLineColour(), 1.0, 3.0);
    benchmark::DoNotOptimize(image.constBits());
    return image;
}

// A repaint, as the window's thread makes it: the grid and the frame, and the prepared picture.
void repaintOnce(QImage& image, const plot::ViewTransform& transform, const QImage& prepared)
{
    image.fill(QColor(0x1c, 0x1b, 0x1f));
    QPainter painter(&image);
    plot::paintLinePlotGrid(painter, QSizeF(kWidth, kHeight), LongLine::data(), transform,
                            styles());
    painter.setClipRect(QRectF(0.75, 0.75, kWidth - 1.5, kHeight - 1.5));
    painter.drawImage(QPointF(0, 0), prepared);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
}

// The floor: each point's pixel column, and the lowest and highest value in it; over plain
// memory, or over the arrays read a piece at a time as the preparation reads them.
struct MinMaxFloor
{
    std::vector<double> low = std::vector<double>(kWidth);
    std::vector<double> high = std::vector<double>(kWidth);
    std::vector<double> pieceX = std::vector<double>(std::size_t{1} << 16);
    std::vector<double> pieceY = std::vector<double>(std::size_t{1} << 16);

    void pass(const plot::PixelMapping& m)
    {
        std::fill(low.begin(), low.end(), HUGE_VAL);
        std::fill(high.begin(), high.end(), -HUGE_VAL);
        add(m, LongLine::x(), LongLine::y());
        benchmark::DoNotOptimize(low.data());
        benchmark::DoNotOptimize(high.data());
    }

    void passOverArrays(const plot::PixelMapping& m)
    {
        std::fill(low.begin(), low.end(), HUGE_VAL);
        std::fill(high.begin(), high.end(), -HUGE_VAL);
        const plot::LineData& data = LongLine::data();
        for (std::size_t first = 0; first < data.size(); first += pieceX.size()) {
            const std::size_t count = std::min(pieceX.size(), data.size() - first);
            const std::span<double> x(pieceX.data(), count), y(pieceY.data(), count);
            data.read(first, x, y);
            add(m, x, y);
        }
        benchmark::DoNotOptimize(low.data());
        benchmark::DoNotOptimize(high.data());
    }

private:
    void add(const plot::PixelMapping& m, std::span<const double> x, std::span<const double> y)
    {
        for (std::size_t k = 0; k < x.size(); ++k) {
            const auto c = static_cast<std::size_t>(
                std::clamp(m.ax * x[k] + m.bx, 0.0, static_cast<double>(kWidth - 1)));
            // A NaN fails both compares and changes nothing.
            low[c] = y[k] < low[c] ? y[k] : low[c];
            high[c] = y[k] > high[c] ? y[k] : high[c];
        }
    }
};

// ---- checks ----

QImage renderGeometry(const plot::ViewTransform& transform, bool decimate)
{
    const plot::LineData& data = LongLine::data();
    const QSize size(kWidth, kHeight);
    plot::LineGeometryOptions options;
    options.decimate = decimate;
    const plot::LineGeometry g = plot::lineGeometry(
        LongLine::x(), LongLine::y(), data.mapping(size, transform), kWidth, kHeight, options);
    plot::LineLayer layer;
    QImage out(size, QImage::Format_RGB32);
    out.fill(QColor(0x1c, 0x1b, 0x1f));
    QPainter p(&out);
    p.drawImage(0, 0, layer.render(g, size, 1.0, plot::plotLineColour(), 1.0, 3.0));
    return out;
}

// The painter test's measure (testing/line_image_difference.h): the share of pixels differing by
// more than a quarter of full scale in a channel, and the share drawn in one image and left in
// the other; and of the latter, those with no drawn pixel within one pixel in the other image.
bool drawsTheSamePixels(const char* label, const plot::ViewTransform& transform)
{
    const QImage a = renderGeometry(transform, false);
    const QImage b = renderGeometry(transform, true);
    if (qEnvironmentVariableIsSet("LINE_BENCH_DUMP")) {
        a.save(QStringLiteral("/tmp/line_bench_%1_unthinned.png").arg(label[0]));
        b.save(QStringLiteral("/tmp/line_bench_%1_thinned.png").arg(label[0]));
    }
    const sorvan::testkit::LineImageDifference d = sorvan::testkit::compareLineImages(
        a, b, qRgb(0x1c, 0x1b, 0x1f), plot::plotLineColour().rgb());
    const bool same = d.share < 0.015 && d.farFromInk == 0;
    std::printf("check %-15s thinned against unthinned: %.3f %% of the pixels differ, %.3f %% "
                "drawn in one and left in the other, %d of them more than a pixel from ink in "
                "the other: %s\n",
                label, 100.0 * d.share, 100.0 * d.drawnVersusLeft, d.farFromInk,
                same ? "same drawing" : "DIFFERENT DRAWING");
    return same;
}

// The thinned line's lowest and highest point per pixel column (polylines and dots) against the
// floor's, unzoomed (every point inside the area).
bool keepsTheColumnExtremes()
{
    const plot::LineData& data = LongLine::data();
    const plot::PixelMapping m = data.mapping(QSizeF(kWidth, kHeight), plot::ViewTransform());
    const plot::LineGeometry g =
        plot::lineGeometry(LongLine::x(), LongLine::y(), m, kWidth, kHeight, {});
    std::vector<double> low(kWidth, HUGE_VAL), high(kWidth, -HUGE_VAL);
    auto add = [&](const QPointF& p) {
        const auto c = static_cast<std::size_t>(std::clamp(p.x(), 0.0, kWidth - 1.0));
        low[c] = std::min(low[c], p.y());
        high[c] = std::max(high[c], p.y());
    };
    std::for_each(g.points.begin(), g.points.end(), add);
    std::for_each(g.dots.begin(), g.dots.end(), add);
    MinMaxFloor floor;
    floor.pass(m);
    int wrong = 0;
    for (int c = 0; c < kWidth; ++c) {
        if (floor.low[c] > floor.high[c]) {
            wrong += low[c] <= high[c] ? 1 : 0;
            continue;
        }
        // Larger values are higher up: the floor's highest value is the column's top pixel.
        const double top = m.y(floor.high[c]);
        const double bottom = m.y(floor.low[c]);
        wrong += std::abs(low[c] - top) > 1e-6 || std::abs(high[c] - bottom) > 1e-6 ? 1 : 0;
    }
    std::printf("check column extremes: %d of %d pixel columns differ from the floor's\n", wrong,
                kWidth);
    return wrong == 0;
}

// The points read from the arrays a piece at a time are thinned as in plain memory: the same
// polylines, dots and runs of dots.
bool readingInPiecesThinsTheSame(const char* label, const plot::ViewTransform& transform)
{
    const plot::LineData& data = LongLine::data();
    const plot::PixelMapping m = data.mapping(QSizeF(kWidth, kHeight), transform);
    plot::LineGeometryWorkspace plain, read;
    const plot::LineGeometry& a =
        plot::lineGeometry(LongLine::x(), LongLine::y(), m, kWidth, kHeight, {}, plain);
    const plot::LineGeometry& b = plot::lineGeometry(data, m, kWidth, kHeight, {}, read);
    bool same = a.points == b.points && a.starts == b.starts && a.dots == b.dots &&
                a.dotRuns.size() == b.dotRuns.size();
    for (std::size_t i = 0; same && i < a.dotRuns.size(); ++i) {
        same = a.dotRuns[i].from == b.dotRuns[i].from && a.dotRuns[i].to == b.dotRuns[i].to &&
               a.dotRuns[i].density == b.dotRuns[i].density;
    }
    std::printf("check %-15s thinning of the arrays read in pieces against plain memory: %s\n",
                label, same ? "the same geometry" : "DIFFERENT GEOMETRY");
    return same;
}

// ---- timings ----

void prepare(benchmark::State& bench, const plot::ViewTransform& transform)
{
    plot::LineLayer layer;
    for (auto _ : bench) {
        prepareOnce(transform, layer);
    }
    bench.SetItemsProcessed(bench.iterations() * kPoints);
}

void BM_LinePlotPrepare(benchmark::State& bench)
{
    prepare(bench, plot::ViewTransform());
}

void BM_LinePlotPrepareZoomedPanned(benchmark::State& bench)
{
    prepare(bench, zoomedPanned());
}

void repaint(benchmark::State& bench, const plot::ViewTransform& transform)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    plot::LineLayer layer;
    const QImage prepared = prepareOnce(transform, layer);
    for (auto _ : bench) {
        repaintOnce(image, transform, prepared);
    }
}

void BM_LinePlotRepaint(benchmark::State& bench)
{
    repaint(bench, plot::ViewTransform());
}

void BM_LinePlotRepaintZoomedPanned(benchmark::State& bench)
{
    repaint(bench, zoomedPanned());
}

// The thinning alone, with what it keeps of the line.
void BM_LineGeometry(benchmark::State& bench)
{
    const plot::LineData& data = LongLine::data();
    const plot::PixelMapping m = data.mapping(QSizeF(kWidth, kHeight), plot::ViewTransform());
    plot::LineGeometryWorkspace workspace;
    for (auto _ : bench) {
        const plot::LineGeometry& g =
            plot::lineGeometry(LongLine::x(), LongLine::y(), m, kWidth, kHeight, {}, workspace);
        benchmark::DoNotOptimize(g.points.data());
    }
    const plot::LineGeometry& g = workspace.geometry;
    bench.counters["points"] = static_cast<double>(g.points.size());
    bench.counters["dots"] = static_cast<double>(g.dots.size());
    bench.counters["runs"] = static_cast<double>(g.dotRuns.size());
}

void BM_MinMaxFloor(benchmark::State& bench)
{
    const plot::PixelMapping m =
        LongLine::data().mapping(QSizeF(kWidth, kHeight), plot::ViewTransform());
    MinMaxFloor floor;
    for (auto _ : bench) {
        floor.pass(m);
    }
    bench.SetItemsProcessed(bench.iterations() * kPoints);
}

// Work and floor one after the other in every iteration; "ratio" = work / floor. The floor
// reads plain memory, or the arrays as the preparation does.
template <typename Work>
void overFloor(benchmark::State& bench, const plot::ViewTransform& transform, bool overArrays,
               Work work)
{
    using Clock = std::chrono::steady_clock;
    const plot::PixelMapping m = LongLine::data().mapping(QSizeF(kWidth, kHeight), transform);
    MinMaxFloor floor;
    Clock::duration worked{}, plain{};
    for (auto _ : bench) {
        const auto t0 = Clock::now();
        work();
        const auto t1 = Clock::now();
        if (overArrays) {
            floor.passOverArrays(m);
        } else {
            floor.pass(m);
        }
        const auto t2 = Clock::now();
        worked += t1 - t0;
        plain += t2 - t1;
    }
    const auto ms = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() /
               static_cast<double>(bench.iterations());
    };
    bench.counters["work_ms"] = ms(worked);
    bench.counters["floor_ms"] = ms(plain);
    bench.counters["ratio"] = ms(worked) / ms(plain);
}

void BM_MinMaxFloorOverArrays(benchmark::State& bench)
{
    const plot::PixelMapping m =
        LongLine::data().mapping(QSizeF(kWidth, kHeight), plot::ViewTransform());
    MinMaxFloor floor;
    for (auto _ : bench) {
        floor.passOverArrays(m);
    }
    bench.SetItemsProcessed(bench.iterations() * kPoints);
}

void BM_PrepareOverFloor(benchmark::State& bench)
{
    plot::LineLayer layer;
    const plot::ViewTransform t;
    overFloor(bench, t, true, [&] { prepareOnce(t, layer); });
}

void BM_PrepareZoomedPannedOverFloor(benchmark::State& bench)
{
    plot::LineLayer layer;
    const plot::ViewTransform t = zoomedPanned();
    overFloor(bench, t, true, [&] { prepareOnce(t, layer); });
}

void BM_LineGeometryOverFloor(benchmark::State& bench)
{
    const plot::LineData& data = LongLine::data();
    const plot::ViewTransform t;
    const plot::PixelMapping m = data.mapping(QSizeF(kWidth, kHeight), t);
    plot::LineGeometryWorkspace workspace;
    overFloor(bench, t, false, [&] {
        const plot::LineGeometry& g =
            plot::lineGeometry(LongLine::x(), LongLine::y(), m, kWidth, kHeight, {}, workspace);
        benchmark::DoNotOptimize(g.points.data());
    });
}

// The axis ranges of new plot data, as the plot takes them from the line's two arrays: the
// lowest and the highest finite value of each; with an infinity among the values, found in a
// pass of their own.
void lineRanges(benchmark::State& bench, bool infinity)
{
    const plot::PlotData& shown = LongLine::get().state.plotData;
    std::vector<nd::ndarray> arrays = shown.arrays;
    if (infinity) {
        arrays[1] = nd::zeros({kPoints});
        std::vector<double> v = LongLine::get().v;
        v[kPoints / 2] = HUGE_VAL;
        arrays[1].flat().write(0, v);
    }
    for (auto _ : bench) {
        const plot::PlotData data(arrays, shown.names, shown.units);
        benchmark::DoNotOptimize(data.yRange);
    }
    bench.SetItemsProcessed(bench.iterations() * kPoints);
}

void BM_LineRanges(benchmark::State& bench)
{
    lineRanges(bench, false);
}

void BM_LineRangesWithAnInfinity(benchmark::State& bench)
{
    lineRanges(bench, true);
}

}  // namespace

BENCHMARK(BM_LinePlotPrepare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinePlotPrepareZoomedPanned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinePlotRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinePlotRepaintZoomedPanned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinMaxFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinMaxFloorOverArrays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareOverFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareZoomedPannedOverFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineGeometryOverFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineRanges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineRangesWithAnInfinity)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const bool same = drawsTheSamePixels("unzoomed", plot::ViewTransform()) &
                      drawsTheSamePixels("zoomed, panned", zoomedPanned()) &
                      keepsTheColumnExtremes() &
                      readingInPiecesThinsTheSame("unzoomed", plot::ViewTransform()) &
                      readingInPiecesThinsTheSame("zoomed, panned", zoomedPanned());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return same ? 0 : 1;
}
