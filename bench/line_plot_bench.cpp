// One repaint of a 1,000,000-point line plot at 1000 x 400 px, unzoomed and zoomed and panned,
// against the floor: one plain pass that reads every point and writes one value per pixel
// column.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "array/base/generators.h"
#include "plotting/core/plots/line_plot_state.h"
#include "plotting/widgets/plots/painter/line_plot_painter.h"

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;

namespace {

constexpr std::int64_t kPoints = 1'000'000;
constexpr int kWidth = 1000;
constexpr int kHeight = 400;

// A sweep like the demo data: two sines with noise, and a gap of NaN.
struct LongLine
{
    plot::LinePlotState state;

    LongLine()
    {
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0.0, 0.05);
        std::vector<double> t(kPoints), v(kPoints);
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
};

plot::PlotTextStyles styles()
{
    plot::PlotTextStyles s;
    s.text = QColor(0xe6, 0xe1, 0xe5);
    return s;
}

void repaint(benchmark::State& bench, const plot::ViewTransform& transform)
{
    const plot::LineData& data = *LongLine::get().state.lineData;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    plot::LineLayer layer;
    const plot::PlotTextStyles s = styles();
    for (auto _ : bench) {
        image.fill(QColor(0x1c, 0x1b, 0x1f));
        QPainter painter(&image);
        plot::paintLinePlot(painter, QSizeF(kWidth, kHeight), 1.0, data, transform, s, layer);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    bench.SetItemsProcessed(bench.iterations() * kPoints);
}

void BM_LinePlotRepaint(benchmark::State& bench)
{
    repaint(bench, plot::ViewTransform());
}

void BM_LinePlotRepaintZoomedPanned(benchmark::State& bench)
{
    plot::ViewTransform t;
    t.setScaleX(8.0);
    t.setScaleY(1.5);
    t.setTranslateX(-3500.0);
    t.setTranslateY(-100.0);
    repaint(bench, t);
}

// The thinning alone, with what it keeps of the line.
void BM_LineGeometry(benchmark::State& bench)
{
    const plot::LineData& data = *LongLine::get().state.lineData;
    const plot::PixelMapping m = data.mapping(QSizeF(kWidth, kHeight), plot::ViewTransform());
    plot::LineGeometryWorkspace workspace;
    for (auto _ : bench) {
        const plot::LineGeometry& g =
            plot::lineGeometry(data.xValues(), data.yValues(), m, kWidth, kHeight, {}, workspace);
        benchmark::DoNotOptimize(g.points.data());
    }
    const plot::LineGeometry& g = workspace.geometry;
    bench.counters["points"] = static_cast<double>(g.points.size());
    bench.counters["dots"] = static_cast<double>(g.dots.size());
    bench.counters["runs"] = static_cast<double>(g.dotRuns.size());
}
void BM_ColumnFloor(benchmark::State& bench)
{
    const plot::LineData& data = *LongLine::get().state.lineData;
    const std::span<const double> x = data.xValues();
    const std::span<const double> y = data.yValues();
    std::vector<double> column(kWidth);
    const double ax = kWidth / data.dx();
    const double bx = -data.xMin() * ax;
    for (auto _ : bench) {
        std::fill(column.begin(), column.end(), -HUGE_VAL);
        for (std::size_t k = 0; k < x.size(); ++k) {
            const auto c = static_cast<std::size_t>(
                std::clamp(ax * x[k] + bx, 0.0, static_cast<double>(kWidth - 1)));
            column[c] = std::max(column[c], y[k]);
        }
        benchmark::DoNotOptimize(column.data());
    }
    bench.SetItemsProcessed(bench.iterations() * kPoints);
}

}  // namespace

BENCHMARK(BM_LinePlotRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinePlotRepaintZoomedPanned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnFloor)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
