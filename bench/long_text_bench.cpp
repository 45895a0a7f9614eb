// The data explorer on a file whose names and units are very long (h5_writer's long_texts: the
// values' long_name, a scale's long_name and a scale's units, each `length` characters):
//
//   long_text_bench [--benchmark_filter=...]
//
// One iteration opens the file in an explorer, waits for both plots to be painted, slides in
// every tile's side menu, shows the tool tips of the menu's title and axis names, slices an
// axis (its slider label carries the long unit) and resizes the window twice. Reported: the
// longest stall of the event loop in each of these phases and in all (the longest gap between
// two ticks of a 2 ms timer: how long the window could not react to anything), as the median
// over the iterations, the worst iteration's, and the whole time as the iteration's time.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QTimer>

#include "bench/bench_support.h"
#include "bench/qt_bench_support.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/widgets/axis_selection/axis_menu.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/graph_widget/graph_widget.h"
#include "plotting/widgets/plots/line_plot.h"
#include "plotting/widgets/plots/pcolor.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;

namespace {

using sorvan::benchkit::spinFor;
using sorvan::benchkit::waitFor;
using sorvan::benchkit::StallMeter;
using sorvan::benchkit::median;

// How long a step may take on a loaded machine (a million-character text).
constexpr int kWaitMs = 300000;

// How long the event loop runs after a step, so that what it posted (layouts, repaints) happens.
constexpr int kSettleMs = 50;

std::string fileFor(std::int64_t length)
{
    const std::string path = "/tmp/sorvan_long_texts_" + std::to_string(length) + ".h5";
    if (!std::filesystem::exists(path)) {
        plot::H5Thread::instance().runAndWait([&] { sorvan::h5w::writeLongTexts(path, length); });
    }
    return path;
}

bool painted(plot::detail::GraphWidget* g)
{
    if (g == nullptr) {
        return false;
    }
    if (plot::PColor* p = g->pColor()) {
        return p->hasImage();
    }
    return g->linePlot() != nullptr && !g->linePlot()->isLoading();
}

// The tool tip a user gets by resting the pointer on a label.
void showToolTip(QLabel* label)
{
    const QPoint at = label->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, label->mapToGlobal(at));
    QApplication::sendEvent(label, &help);
    spinFor(10);
}

void LongTexts(benchmark::State& state)
{
    const QString path = QString::fromStdString(fileFor(state.range(0)));
    // Per phase and iteration: open (until both plots are painted), menus (slid in, tool tips
    // shown), slice (a new plot), resize. The median over the iterations is reported, since a
    // busy machine can take the process off the processor for a while in any one of them.
    std::vector<double> phases[4];
    const auto took = [&](int phase, StallMeter& stalls) { phases[phase].push_back(stalls.phase()); };
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        StallMeter stalls;
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(1300, 900);
        auto* explorer = new plot::DataExplorer(path, &window);
        explorer->setGeometry(window.rect());
        window.show();
        if (!waitFor([&] { return explorer->isReady(); }, kWaitMs) || explorer->tiles().size() != 2) {
            state.SkipWithError("the tiles did not show");
            return;
        }
        auto graph = [&](std::size_t t) -> plot::detail::GraphWidget* {
            const plot::DisplayWidget* tile = explorer->tiles()[t];  // made once in view
            return tile != nullptr ? tile->graphWidget()->graph() : nullptr;
        };
        if (!waitFor([&] { return painted(graph(0)) && painted(graph(1)); }, kWaitMs)) {
            state.SkipWithError("the plots were not painted");
            return;
        }
        took(0, stalls);
        for (std::size_t t = 0; t < 2; ++t) {
            plot::detail::GraphWidget* g = graph(t);
            g->toggleMenu();
            spinFor(kSettleMs);
            plot::AxisMenu* menu = g->axisMenu();
            for (QLabel* label : menu->findChildren<QLabel*>()) {
                if (!label->toolTip().isEmpty()) {
                    showToolTip(label);
                }
            }
        }
        took(1, stalls);
        // The map's frequency axis (its unit long) sliced: a new plot and a slider label.
        plot::detail::GraphWidget* map = graph(1);
        map->model().axisMenuData().setRole(0, plot::AxisState::slice);
        map->axisUpdate();
        waitFor([&] { return painted(map); }, kWaitMs);
        spinFor(kSettleMs);
        took(2, stalls);
        window.resize(900, 700);
        explorer->setGeometry(window.rect());
        spinFor(kSettleMs);
        window.resize(1300, 900);
        explorer->setGeometry(window.rect());
        spinFor(kSettleMs);
        took(3, stalls);
        if (qEnvironmentVariableIsSet("LONG_TEXT_BENCH_TRACE")) {
            std::fprintf(stderr, "%lld: open %.1f menus %.1f slice %.1f resize %.1f ms\n",
                         static_cast<long long>(state.range(0)), phases[0].back(),
                         phases[1].back(), phases[2].back(), phases[3].back());
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    std::vector<double> worst(phases[0].size(), 0.0);
    for (const std::vector<double>& phase : phases) {
        for (std::size_t i = 0; i < phase.size(); ++i) {
            worst[i] = std::max(worst[i], phase[i]);
        }
    }
    state.counters["open_ms"] = median(phases[0]);
    state.counters["menus_ms"] = median(phases[1]);
    state.counters["slice_ms"] = median(phases[2]);
    state.counters["resize_ms"] = median(phases[3]);
    state.counters["stall_ms"] = median(worst);
    state.counters["worst_stall_ms"] = worst.empty() ? 0.0 : *std::max_element(worst.begin(), worst.end());
}

}  // namespace

BENCHMARK(LongTexts)
    ->Arg(16)
    ->Arg(300000)
    ->Arg(1000000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
