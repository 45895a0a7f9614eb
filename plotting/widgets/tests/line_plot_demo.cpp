// A line plot in a window, for looking at it: on a dataset of an HDF5 file or on a long made-up
// line. Not part of the program.
//
//   line_plot_demo <file.h5> <values> <coordinate,...> [--x I] [options]
//   line_plot_demo --synthetic N [options]
//
// Coordinates are given in the graph's index order (the dataset's last dimension first); index I
// (default 0) is plotted, every other dimension is cut at its middle. Options: --light,
// --size WxH, --zoom (zoomed in about the middle and panned), --menu (the plot's context menu
// open), --hover X,Y (the pointer at that position of the drawing area).

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>

#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "array/base/generators.h"
#include "plotting/core/graph_widget/plot_job_runner.h"
#include "plotting/core/plots/zoom_pan.h"
#include "plotting/widgets/plots/gestures/plot_zoom_pan_area.h"
#include "plotting/widgets/plots/line_plot.h"
#include "plotting/widgets/tests/demo_data.h"

namespace plot = sorvan::plot;
namespace nd = sorvan::nd;

namespace {

plot::GraphData syntheticGraph(std::int64_t n)
{
    // A fixed seed makes the made-up line the same on every run.
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<double> t(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; ++k) {
        // Dividing by n-1 needs n of at least 2, which main ensures before calling this; x runs
        // from 0 to 10.
        const double x = 10.0 * static_cast<double>(k) / static_cast<double>(n - 1);
        t[static_cast<std::size_t>(k)] = x;
        v[static_cast<std::size_t>(k)] = 2.0 * std::sin(x) + 0.5 * std::sin(7 * x) + noise(random);
    }
    // A run of NaN from 60 % of the way in, n/50+1 values long: for n = 1000, indices 600..620, 21
    // values.
    for (std::int64_t k = n * 6 / 10; k < n * 6 / 10 + n / 50 + 1; ++k) {
        v[static_cast<std::size_t>(k)] = std::nan("");
    }
    nd::ndarray ta = nd::zeros({n});
    nd::ndarray va = nd::zeros({n});
    ta.flat().write(0, t);
    va.flat().write(0, v);
    // The coordinate array comes first and the values last, the order main's descriptor loop
    // relies on.
    return plot::GraphData({ta, va}, {QStringLiteral("Time"), QStringLiteral("Signal")},
                           {QStringLiteral("s"), QStringLiteral("mV")});
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    // The program's own name is dropped, leaving only the options and positional arguments.
    args.removeFirst();
    bool light = false, zoom = false, menu = false;
    QSize size(1000, 480);
    int xIndex = 0;
    QPointF hover(-1, -1);
    std::int64_t synthetic = 0;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--light") {
            light = true;
        } else if (a == "--zoom") {
            zoom = true;
        } else if (a == "--menu") {
            menu = true;
        } else if (a == "--size" && i + 1 < args.size()) {
            const QStringList wh = args[++i].split('x');
            // "WxH" is split at 'x'; a missing or unreadable part gives 0.
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (a == "--x" && i + 1 < args.size()) {
            xIndex = args[++i].toInt();
        } else if (a == "--hover" && i + 1 < args.size()) {
            const QStringList xy = args[++i].split(',');
            hover = QPointF(xy.value(0).toDouble(), xy.value(1).toDouble());
        } else if (a == "--synthetic" && i + 1 < args.size()) {
            synthetic = args[++i].toLongLong();
        } else {
            positional << a;
        }
    }
    // A synthetic count below 2 counts as none, and then a file, a dataset and its coordinates
    // must all be given.
    if (synthetic < 2 && positional.size() < 3) {
        std::fprintf(stderr,
                     "usage: line_plot_demo <file.h5> <values> <coordinates> [options]\n"
                     "       line_plot_demo --synthetic N [options]\n");
        return 2;
    }

    // Dark unless --light, applied before any widget is built.
    sorvan::app::ThemeNotifier theme(!light);
    sorvan::app::applyTheme(theme);

    const plot::GraphData graph =
        synthetic >= 2
            ? syntheticGraph(synthetic)
            : plot::demo::readGraph(positional[0].toStdString(), positional[1].toStdString(),
                                    positional[2].split(','));
    plot::AxisDescriptorList descriptors;
    // One descriptor for each coordinate array; the last array holds the values.
    for (std::size_t i = 0; i + 1 < graph.arrays.size(); ++i) {
        if (static_cast<int>(i) == xIndex) {
            descriptors.emplace_back(plot::XAxis{});
        } else {
            // The graph's index order is the reverse of the dataset's dimensions: with two
            // coordinates, i = 0 reads shape[1] and i = 1 reads shape[0].
            const std::int64_t extent = graph.arrays.back().shape()[graph.arrays.size() - 2 - i];
            // A one-wide cut at the middle: extent 7 keeps index 3.
            descriptors.emplace_back(nd::Slice(extent / 2, extent / 2 + 1));
        }
    }

    auto runner = plot::makePlotJobRunner();
    // The plot reads results from the runner's stream, which the job launched below feeds.
    plot::LinePlot linePlot(runner->stream(), plot::PlotSettings(plot::returnSettings1DDefault()));
    linePlot.setWindowTitle(QStringLiteral("Line plot"));
    linePlot.resize(size);
    linePlot.move(20, 20);
    linePlot.show();
    QObject::connect(&linePlot, &plot::LinePlot::snackBarRequested,
                     [](const QString& text, int) { std::printf("%s\n", qPrintable(text)); });
    runner->launchNewJob(descriptors, graph);

    QObject::connect(&linePlot, &plot::LinePlot::plotUpdated, [&] {
        // The zoom, hover and menu wait 100 ms after each plotUpdated.
        QTimer::singleShot(100, &linePlot, [&] {
            plot::PlotZoomPanArea* area = linePlot.zoomPanArea();
            const QPointF centre(area->width() / 2.0, area->height() / 2.0);
            if (zoom) {
                // A zoom of 4 in x and 2.5 in y about the centre, then a pan left by 0.8 of the
                // area's width.
                area->updateZoom(centre, {4.0, 2.5});
                plot::ViewTransform& t = *area->transform();
                t.setTranslateX(t.translateX() - area->width() * 0.8);
                linePlot.panZoomUpdate();
            }
            // A hover of (-1, -1), the default, means no pointer; any x of 0 or more sends one
            // move event.
            if (hover.x() >= 0) {
                QMouseEvent move(QEvent::MouseMove, hover, area->mapToGlobal(hover), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(area, &move);
            }
            if (menu) {
                // The menu opens at the hover point when there is one, otherwise at the centre.
                const QPointF at = hover.x() >= 0 ? hover : centre;
                area->showContextMenu(area->mapToGlobal(at).toPoint());
            }
        });
    });
    return app.exec();
}
