// The data explorer on a large file: a 4096 x 4096 float64 map over two scales and a
// 64 x 512 x 512 float64 cube (256 MiB of values). One measurement per process:
//
//   explorer_bench [--file path.h5] [--slices N]
//
// Prints the time until the tiles show, until each first plot is painted, the longest stall of
// the event loop while that happens, the time of each slice change on the cube (until its new
// image is on screen) and the peak resident memory against the raw size of the values. The
// file is written first when it does not exist.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/graph_widget/graph_widget.h"
#include "plotting/widgets/plots/pcolor.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;

namespace {

constexpr double kRawMiB = (4096.0 * 4096.0 + 64.0 * 512.0 * 512.0) * 8.0 / (1024.0 * 1024.0);

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs the event loop until the condition holds; false after the time-out.
template <typename Condition>
bool waitFor(Condition condition, int milliseconds = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The longest time between two ticks of a 2 ms timer: how long the window could not react.
class StallMeter
{
public:
    StallMeter()
    {
        _clock.start();
        _timer.setInterval(2);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _longest = std::max(_longest, now - _last);
            _last = now;
        });
        _last = _clock.nsecsElapsed();
        _timer.start();
    }
    double longestMs() const { return static_cast<double>(_longest) / 1e6; }

private:
    QElapsedTimer _clock;
    QTimer _timer;
    qint64 _last = 0;
    qint64 _longest = 0;
};

double msSince(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    QString file = QStringLiteral("/tmp/sorvan_explorer_bench.h5");
    int slices = 10;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--file") {
            file = args[i + 1];
        } else if (args[i] == "--slices") {
            slices = args[i + 1].toInt();
        }
    }
    if (!std::filesystem::exists(file.toStdString())) {
        std::printf("writing %s ...\n", qPrintable(file));
        plot::H5Thread::instance().runAndWait(
            [&] { sorvan::h5w::writeExplorerBenchmark(file.toStdString()); });
    }
    const double before = peakMiB();

    QElapsedTimer clock;
    StallMeter stalls;
    clock.start();
    plot::DataExplorer explorer(file);
    const double constructed = msSince(clock);
    explorer.setAttribute(Qt::WA_DontShowOnScreen);
    explorer.resize(1300, 900);
    explorer.show();
    if (!waitFor([&] { return explorer.isReady(); }) || explorer.tiles().size() != 2) {
        std::fprintf(stderr, "the tiles did not show\n");
        return 1;
    }
    const double tiles = msSince(clock);

    // Tile order: cube, map.
    std::vector<double> firstPlot(2, 0.0);
    std::vector<QString> names;
    for (std::size_t t = 0; t < 2; ++t) {
        names.push_back(QString::fromStdString(explorer.tileData()[t].datasetName));
    }
    auto painted = [&](std::size_t t) {
        plot::detail::GraphWidget* g = explorer.tiles()[t]->graphWidget()->graph();
        return g != nullptr && g->pColor() != nullptr && g->pColor()->hasImage();
    };
    if (!waitFor([&] {
            for (std::size_t t = 0; t < 2; ++t) {
                if (firstPlot[t] == 0.0 && painted(t)) {
                    firstPlot[t] = msSince(clock);
                }
            }
            return firstPlot[0] > 0.0 && firstPlot[1] > 0.0;
        })) {
        std::fprintf(stderr, "the plots were not painted\n");
        return 1;
    }
    const double longestStall = stalls.longestMs();

    // The cube's frame axis (the third) cut, then the cut moved frame by frame.
    plot::detail::GraphWidget* cube = explorer.tiles()[0]->graphWidget()->graph();
    plot::AxisMenuItemData& frames = cube->model().axisMenuData().items().at(2);
    cube->model().axisMenuData().setRole(2, plot::AxisState::slice);
    cube->axisUpdate();
    std::vector<double> sliceMs;
    for (int k = 1; k <= slices; ++k) {
        plot::PColor* mesh = cube->pColor();
        bool shown = false;
        const QMetaObject::Connection c =
            QObject::connect(mesh, &plot::PColor::imageShown, [&] { shown = true; });
        QElapsedTimer t;
        t.start();
        frames.sliceSliderData.setSliderValue(static_cast<double>(k));
        cube->axisUpdate();
        const bool ok = waitFor([&] { return shown; }, 10000);
        QObject::disconnect(c);
        if (!ok || cube->pColor() != mesh) {
            std::fprintf(stderr, "slice %d was not shown on the same plot\n", k);
            return 1;
        }
        sliceMs.push_back(msSince(t));
    }
    std::sort(sliceMs.begin(), sliceMs.end());

    std::printf("raw values                      %8.1f MiB\n", kRawMiB);
    std::printf("explorer constructed            %8.1f ms\n", constructed);
    std::printf("tiles shown                     %8.1f ms\n", tiles);
    for (std::size_t t = 0; t < 2; ++t) {
        std::printf("first plot painted (%-6s)      %8.1f ms\n", qPrintable(names[t]),
                    firstPlot[t]);
    }
    std::printf("longest event-loop stall        %8.1f ms\n", longestStall);
    if (!sliceMs.empty()) {
        std::printf("slice change (cube) median/max  %8.1f / %.1f ms (%zu changes)\n",
                    sliceMs[sliceMs.size() / 2], sliceMs.back(), sliceMs.size());
    }
    std::printf("peak resident memory            %8.1f MiB (%.2f x raw; %.1f MiB before)\n",
                peakMiB(), peakMiB() / kRawMiB, before);
    return 0;
}
