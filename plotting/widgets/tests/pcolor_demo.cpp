// A colour-mesh plot in a window, for looking at it: on a dataset of an HDF5 file. Not part of
// the program.
//
//   pcolor_demo <file.h5> <values> <coordinate,...> [options]
//
// Coordinates are given in the graph's index order (the dataset's last dimension first); the
// first two are plotted (x, y), every further dimension is cut at its middle. Options: --light,
// --size WxH, --drag (the third handle dragged down the bar and the upper colour limit up),
// --menu (the colour-map menu open, its third row under the pointer), --picker (the colour
// picker of the second handle open), --zoom (zoomed in and panned), --hover X,Y (the pointer at
// that position of the image area).

#include <cstdio>
#include <memory>

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>

#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "plotting/core/colour_bar/cbar_geometry.h"
#include "plotting/core/graph_widget/plot_job_runner.h"
#include "plotting/widgets/colour_bar/color_bar_widget.h"
#include "plotting/widgets/colour_bar/gestures/cbar_gestures_detector.h"
#include "plotting/widgets/plots/gestures/plot_zoom_pan_area.h"
#include "plotting/widgets/plots/pcolor.h"
#include "plotting/widgets/tests/demo_data.h"

namespace plot = sorvan::plot;
namespace nd = sorvan::nd;

namespace {

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A bar position's y in the bar's pixels.
double barY(const QWidget* bar, double position)
{
    return plot::cbar::kBandInset + position * plot::cbar::bandLength(bar->height());
}

void dragOnBar(QWidget* bar, QPointF from, QPointF to)
{
    send(bar, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    send(bar, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int k = 1; k <= 10; ++k) {
        send(bar, QEvent::MouseMove, from + (to - from) * (k / 10.0), Qt::NoButton, Qt::LeftButton);
    }
    send(bar, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    bool light = false, drag = false, menu = false, picker = false, zoom = false;
    QSize size(1000, 600);
    QPointF hover(-1, -1);
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--light") {
            light = true;
        } else if (a == "--drag") {
            drag = true;
        } else if (a == "--menu") {
            menu = true;
        } else if (a == "--picker") {
            picker = true;
        } else if (a == "--zoom") {
            zoom = true;
        } else if (a == "--size" && i + 1 < args.size()) {
            const QStringList wh = args[++i].split('x');
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (a == "--hover" && i + 1 < args.size()) {
            const QStringList xy = args[++i].split(',');
            hover = QPointF(xy.value(0).toDouble(), xy.value(1).toDouble());
        } else {
            positional << a;
        }
    }
    if (positional.size() < 3 || positional[2].split(',').size() < 2) {
        std::fprintf(stderr, "usage: pcolor_demo <file.h5> <values> <x,y[,...]> [options]\n");
        return 2;
    }

    sorvan::app::ThemeNotifier theme(!light);
    sorvan::app::applyTheme(theme);

    const plot::GraphData graph = plot::demo::readGraph(
        positional[0].toStdString(), positional[1].toStdString(), positional[2].split(','));
    plot::AxisDescriptorList descriptors = {plot::XAxis{}, plot::YAxis{}};
    for (std::size_t i = 2; i + 1 < graph.arrays.size(); ++i) {
        const std::int64_t extent = graph.arrays.back().shape()[graph.arrays.size() - 2 - i];
        descriptors.emplace_back(nd::Slice(extent / 2, extent / 2 + 1));
    }

    auto runner = plot::makePlotJobRunner();
    auto settings = std::make_shared<plot::PlotSettings>(plot::returnSettings2DDefault());
    plot::PColor pcolor(runner->stream(), settings, size);
    pcolor.setWindowTitle(QStringLiteral("Colour mesh"));
    pcolor.move(20, 20);
    pcolor.show();
    QObject::connect(&pcolor, &plot::PColor::snackBarRequested,
                     [](const QString& text, int) { std::printf("%s\n", qPrintable(text)); });
    runner->launchNewJob(descriptors, graph);

    bool acted = false;
    QObject::connect(&pcolor, &plot::PColor::imageShown, [&] {
        if (acted) {
            return;
        }
        acted = true;
        QTimer::singleShot(150, &pcolor, [&] {
            QWidget* bar = pcolor.colorBar();
            plot::CBarGesturesDetector* gestures = pcolor.colorBar()->gestures();
            plot::PlotZoomPanArea* area = pcolor.zoomPanArea();
            if (zoom) {
                const QPointF centre(area->width() / 2.0, area->height() / 2.0);
                area->updateZoom(centre, {2.5, 2.5});
                plot::ViewTransform& t = *area->transform();
                t.setTranslateX(t.translateX() + area->width() * 0.3);
                pcolor.panZoomUpdate();
            }
            if (drag) {
                dragOnBar(bar, QPointF(27, barY(bar, 0.5)), QPointF(27, barY(bar, 0.7)));
                dragOnBar(bar, QPointF(10, barY(bar, 1.0)), QPointF(10, barY(bar, 0.85)));
                send(bar, QEvent::MouseMove, QPointF(27, barY(bar, 0.7)), Qt::NoButton,
                     Qt::NoButton);
            }
            if (hover.x() >= 0) {
                send(area, QEvent::MouseMove, hover, Qt::NoButton, Qt::NoButton);
            }
            if (menu) {
                const QPointF at(27, barY(bar, 0.375));
                send(bar, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
                send(bar, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
                send(bar, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
                if (QWidget* overlay = gestures->overlay()) {
                    send(overlay, QEvent::MouseMove, QPointF(60, 8 + 2 * 20 + 10), Qt::NoButton,
                         Qt::NoButton);
                }
            }
            if (picker) {
                gestures->createColorSelectionOverlay(QPointF(27, barY(bar, 0.25)));
            }
            std::printf("ready\n");
            std::fflush(stdout);
        });
    });
    return app.exec();
}
