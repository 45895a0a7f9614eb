// Shows the JSON file panel on a file, for looking at it (not a test):
//   json_panel_preview <file.json> [--light] [--search TEXT] [--next N] [--expand]
//                      [--hover KEY] [--size WxH] [--shot out.png]
// With --shot it renders the settled panel into a PNG and quits; otherwise it shows a window.
#include "app/browser/json_tree/json_explorer_widget.h"
#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include <cstdio>

using namespace sorvan::app;

// Opens a JSON file in the explorer panel with a chosen theme and window size, then drives it as a
// user would. When the worker thread reports the file shown, it can expand every node and type a
// search. When that search is applied, or the file is shown if there is no search, it presses
// Return in the search field N times. A 50 ms timer then waits for the rows to settle, moves the
// mouse over the --hover row, and with --shot saves a grab of the panel and quits.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    // Drops the program name so that the JSON file is the first argument.
    args.removeFirst();
    if (args.isEmpty()) {
        std::fprintf(stderr,
                     "usage: json_panel_preview <file.json> [--light] [--search TEXT] "
                     "[--next N] [--expand] [--hover KEY] [--size WxH] [--shot out.png]\n");
        return 2;
    }
    const QString file = args.takeFirst();
    bool dark = true;
    bool expand = false;
    QString search, shot, hover;
    int next = 0;
    QSize size(460, 820);
    // Unknown flags, and a value flag given last without its value, are skipped silently.
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--light")) {
            dark = false;
        } else if (a == QLatin1String("--expand")) {
            expand = true;
        } else if (a == QLatin1String("--search") && !args.isEmpty()) {
            search = args.takeFirst();
        } else if (a == QLatin1String("--next") && !args.isEmpty()) {
            next = args.takeFirst().toInt();
        } else if (a == QLatin1String("--hover") && !args.isEmpty()) {
            hover = args.takeFirst();
        } else if (a == QLatin1String("--shot") && !args.isEmpty()) {
            shot = args.takeFirst();
        } else if (a == QLatin1String("--size") && !args.isEmpty()) {
            const QStringList wh = args.takeFirst().split(QLatin1Char('x'));
            // For "300x500" this gives 300 by 500; with no 'x', value(1) is empty and the height
            // becomes 0.
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        }
    }
    ThemeNotifier theme(dark);
    applyTheme(theme);

    JsonExplorerWidget panel(file);
    panel.resize(size);
    panel.setWindowTitle(QStringLiteral("JSON panel: ") + file);
    panel.show();
    // The file is read on a worker thread: open and search once it shows.
    QObject::connect(&panel, &JsonExplorerWidget::fileShown, &app, [&] {
        if (expand) {
            panel.store().expandAll();
        }
        if (!search.isEmpty()) {
            panel.searchField()->setText(search);
        }
    });

    // Once the search ran and the rows are settled: step, hover, then shoot.
    auto finish = [&] {
        for (int i = 0; i < next; ++i) {
            emit panel.searchField()->returnPressed();
        }
        auto* timer = new QTimer(&app);
        timer->start(50);
        int waited = 0;
        // The timer pointer and waited are copied into the lambda; mutable lets this copy of
        // waited grow on each tick.
        QObject::connect(timer, &QTimer::timeout, &app, [&, timer, waited]() mutable {
            waited += 50;
            JsonDataExplorer* tree = panel.tree();
            // Returning keeps the timer running; after 5000 ms (100 ticks) it goes on even if rows
            // never settle.
            if ((tree->hasPendingRows() || tree->isAnimating()) && waited < 5000) {
                return;
            }
            if (!hover.isEmpty()) {
                for (const auto& row : tree->placedRows()) {
                    if (tree->attributeOf(row.index).node().key() == hover) {
                        // The point is in viewport coordinates, 60 px in and at the row's vertical
                        // middle.
                        const QPointF at(60, row.y + row.height / 2);
                        QMouseEvent move(QEvent::MouseMove, at, tree->viewport()->mapToGlobal(at),
                                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                        QApplication::sendEvent(tree->viewport(), &move);
                        break;
                    }
                }
                // Clearing and returning puts the shot on a later tick, after the settle check
                // passes again with the hover drawn.
                hover.clear();
                return;
            }
            timer->stop();
            if (qEnvironmentVariableIsSet("PREVIEW_DEBUG")) {
                for (const auto& row : tree->placedRows()) {
                    std::fprintf(stderr, "row %d y %.0f h %.0f ready %d\n", row.index, row.y,
                                 row.height, int(row.ready));
                }
                std::fprintf(stderr, "rows %zu top %d\n", panel.store().displayNodes().size(),
                             tree->topRow());
            }
            if (!shot.isEmpty()) {
                panel.grab().save(shot);
                app.quit();
            }
        });
    };
    if (search.isEmpty()) {
        // Queued, so finish runs after the direct fileShown handler above has expanded the nodes.
        QObject::connect(&panel, &JsonExplorerWidget::fileShown, &app, finish,
                         Qt::QueuedConnection);
    } else {
        QObject::connect(&panel, &JsonExplorerWidget::searchApplied, &app, finish);
    }
    return app.exec();
}
