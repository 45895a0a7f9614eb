// A data explorer in a window, for looking at it: the tiles of an HDF5 file. Not part of the
// program.
//
//   explorer_demo <file.h5> [--light] [--size WxH] [--menu] [--slice] [--fft] [--close-after MS]
//
// --menu opens the side menu of every tile once its graph is there; --slice sets the last axis
// of every graph of three or more axes to a slice at its middle; --fft shows the first tile in
// its FFT view; --close-after closes the window after that many milliseconds, as a click on its
// close button does (the time of the close is printed, for timing the exit).

#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include "app/core/theme_notifier.h"
#include "app/shell/snack_bar.h"
#include "app/shell/theme_palette.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/widgets/axis_selection/axis_menu.h"
#include "plotting/widgets/axis_selection/elements/axis_selection_botton.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/graph_widget/graph_widget.h"

namespace plot = sorvan::plot;

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    bool light = false, menu = false, slice = false, fft = false;
    QSize size(1300, 860);
    int closeAfter = -1;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--light") {
            light = true;
        } else if (a == "--menu") {
            menu = true;
        } else if (a == "--slice") {
            slice = true;
        } else if (a == "--fft") {
            fft = true;
        } else if (a == "--close-after" && i + 1 < args.size()) {
            closeAfter = args[++i].toInt();
        } else if (a == "--size" && i + 1 < args.size()) {
            const QStringList wh = args[++i].split('x');
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else {
            positional << a;
        }
    }
    if (positional.size() != 1) {
        std::fprintf(stderr,
                     "usage: explorer_demo <file.h5> [--light] [--size WxH] [--menu] "
                     "[--slice] [--fft] [--close-after MS]\n");
        return 2;
    }

    sorvan::app::ThemeNotifier theme(!light);
    sorvan::app::applyTheme(theme);

    plot::DataExplorer explorer(positional[0]);
    explorer.setWindowTitle(QStringLiteral("Data explorer"));
    explorer.resize(size);
    explorer.show();
    plot::H5Thread::instance().setRunawayHandler([&explorer](const std::string& file) {
        QMetaObject::invokeMethod(
            &explorer,
            [&explorer, file] {
                const sorvan::Sentence text = plot::libraryRunawayMessage(file);
                std::printf("%s\n", text.fitted().c_str());
                sorvan::app::SnackBar::showMessage(&explorer, text, 60000);
            },
            Qt::QueuedConnection);
    });
    if (closeAfter >= 0) {
        QTimer::singleShot(closeAfter, &explorer, [&explorer] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("closing at %.3f s\n", std::chrono::duration<double>(now).count());
            explorer.close();
        });
    }
    QObject::connect(&explorer, &plot::DataExplorer::snackBarRequested,
                     [](const QString& text, int) { std::printf("%s\n", qPrintable(text)); });
    QObject::connect(&explorer, &plot::DataExplorer::setupFailed, [](const QString& message) {
        std::printf("set-up failed: %s\n", qPrintable(message));
    });
    QObject::connect(&explorer, &plot::DataExplorer::tilesSettled,
                     [&] { std::printf("%zu tiles read\n", explorer.settledTiles()); });
    QObject::connect(&explorer, &plot::DataExplorer::tilesReady, [&] {
        std::printf("%zu tiles\n", explorer.tiles().size());
        // The tiles in view; the others are made when scrolled to.
        for (std::size_t t = 0; t < explorer.tiles().size(); ++t) {
            if (explorer.tiles()[t] == nullptr) {
                continue;
            }
            plot::GraphWidget* tile = explorer.tiles()[t]->graphWidget();
            QObject::connect(tile, &plot::GraphWidget::settled, tile, [=] {
                plot::detail::GraphWidget* graph = tile->graph();
                if (graph == nullptr) {
                    std::printf("tile %zu: %s\n", t, qPrintable(tile->errorText()));
                    return;
                }
                if (slice && graph->model().axisMenuData().items().size() >= 3) {
                    auto& items = graph->model().axisMenuData().items();
                    plot::AxisMenuItemData& last = items.back();
                    last.sliceSliderData.index =
                        static_cast<int>(last.sliceSliderData.values.size() / 2);
                    graph->axisMenu()
                        ->items()
                        .back()
                        ->dropDown()
                        ->button(plot::AxisState::slice)
                        ->press();
                }
                if (fft && t == 0) {
                    graph->toggleFft();
                }
                if (menu) {
                    graph->toggleMenu();
                }
            });
        }
    });
    const int status = app.exec();
    plot::H5Thread::instance().setRunawayHandler({});
    return status;
}
