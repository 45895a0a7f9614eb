#pragma once

#include <memory>
#include <optional>

#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSize>
#include <QWidget>

#include "plotting/core/graph_widget/graph_model.h"
#include "plotting/core/graph_widget/plot_job_runner.h"
#include "plotting/widgets/graph_widget/plot_key_mgr.h"

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace sorvan::plot {

class AxisMenu;
class GraphToolbar;
class MessageLabel;
class LinePlot;
class PColor;
class TileSize;

// A new plot of the graph: a colour mesh (PColor) when the list holds an XAxis and a YAxis,
// else a line plot (LinePlot), fed by a new runner that has already been asked for the first
// data. The key is the plot view itself.
struct GraphPlot
{
    QWidget* view = nullptr;
    std::shared_ptr<PlotJobRunner> runner;
    QObject* key = nullptr;
};

GraphPlot createGraphWidget(const AxisDescriptorList& descriptors, const GraphData& graphData,
                            QSize plotSize, const SharedPlotSettings& settings,
                            QWidget* parent = nullptr);

namespace detail {

// The graph of ready data: the current plot above a toolbar row of 40 px, with the axis menu
// sliding in from the left over a faint tint. It owns the menu's model with the descriptor list
// the plot was made for, the settings store (GraphModel), the runner feeding the plot and the
// key of the live plot.
//
// Each role change or FFT toggle replaces the plot: the live plot's settings are read first,
// then its runner is closed and a new plot made, so a plot without live state never leaves the
// graph on a closed runner. A slider move only asks the runner for new data. The runner's
// stream is closed when the graph goes.
class GraphWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMenuWidth = 160;
    static constexpr int kSlideMilliseconds = 200;

    // size: the tile's size; the plot gets its height less the toolbar row.
    GraphWidget(GraphData graphData, QSize size, QWidget* parent = nullptr);
    ~GraphWidget() override;

    GraphModel& model() noexcept { return _model; }
    const GraphModel& model() const noexcept { return _model; }
    const std::shared_ptr<PlotJobRunner>& streamMgr() const noexcept { return _streamMgr; }
    const PlotKeyMgr& plotKeyMgr() const noexcept { return _plotKeyMgr; }
    // The current plot: a LinePlot or a PColor.
    QWidget* graphWidget() const noexcept { return _graphWidget; }
    LinePlot* linePlot() const;
    PColor* pColor() const;
    AxisMenu* axisMenu() const noexcept { return _axisMenu; }
    QWidget* sidePanel() const noexcept { return _sidePanel; }
    GraphToolbar* toolbar() const noexcept { return _toolbar; }
    bool showMenu() const noexcept { return _showMenu; }
    // The plot's room: the graph's width, its height less the toolbar row.
    QSize plotSize() const;

    // Closes the current plot's runner: results still on their way are dropped. The graph's
    // end does it too; an explorer that goes does it at once for graphs it lets go later.
    void closeRunner();

    // The axis menu's callback.
    void axisUpdate();
    // The toolbar's actions.
    void toggleMenu();
    void resetPlot();
    void saveImage();
    void toggleFft();

signals:
    // A short message for the host's snack bar: the plots' own and "Save image to clipboard".
    void snackBarRequested(const QString& text, int milliseconds);
    // A new plot replaced the previous one.
    void plotReplaced();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void makePlot(const SharedPlotSettings& settings);
    std::optional<PlotSettings> liveSettings() const;
    void placePlotArea(bool animated);

    GraphModel _model;
    std::shared_ptr<PlotJobRunner> _streamMgr;
    PlotKeyMgr _plotKeyMgr;
    bool _showMenu = false;
    QWidget* _plotArea = nullptr;
    QWidget* _graphWidget = nullptr;
    QWidget* _sidePanel = nullptr;
    QScrollArea* _menuScroll = nullptr;
    AxisMenu* _axisMenu = nullptr;
    GraphToolbar* _toolbar = nullptr;
    QPropertyAnimation* _menuSlide = nullptr;
    QPointer<QPropertyAnimation> _plotSlide;  // belongs to the plot it moves
};

}  // namespace detail

// The graph of one explorer tile: "Dowloading data ..." under a spinner while its data are
// read, then the graph; a short error text when they cannot be read (the other tiles are not
// affected), which wraps within the tile and shows whole in its tool tip (the reader's failures
// name the dataset).
//
// The graph is built only while the tile is shown: a few per turn of the event loop, and once a
// moving view of tiles has rested briefly (viewMoved), so that a scroll across many tiles builds
// none of those it passed. A tile hidden before its turn builds when it is shown again.
class GraphWidget : public QWidget
{
    Q_OBJECT

public:
    GraphWidget(QFuture<GraphData> graphData, TileSize* tileSize, QWidget* parent = nullptr);

    // Until the graph is built or the error shows.
    bool isLoading() const;
    // Empty unless the data could not be read or the graph not built.
    QString errorText() const;
    // The error text's tool tip: the whole of it.
    QString errorToolTip() const;
    // The graph, once its data are there and the tile was shown.
    detail::GraphWidget* graph() const noexcept { return _graph; }
    // Whether the data are there and the graph is not built yet.
    bool awaitsGraph() const noexcept { return _data.has_value(); }
    // Builds the graph of data that are there; the queue of graph builds calls it.
    void buildGraph();
    // A view of tiles was scrolled: no graph is built until it has rested.
    static void viewMoved();
    // How often that was said so far (for the tests).
    static int viewMoves();
    // Ends the tile's work for an explorer that went: no data are taken in or built any more, and
    // the graph's runner is closed.
    void stop();

signals:
    void snackBarRequested(const QString& text, int milliseconds);
    // The graph was built, or the data failed and the error shows.
    void settled();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void dataArrived();
    void showError(const std::exception_ptr& failure);
    void showPage(QWidget* page);

    QFutureWatcher<GraphData> _watcher;
    QPointer<TileSize> _tileSize;
    QStackedLayout* _pages;
    QWidget* _loading;  // until the graph or the error shows
    MessageLabel* _error = nullptr;
    std::optional<GraphData> _data;  // arrived, not yet in a graph
    detail::GraphWidget* _graph = nullptr;
};

}  // namespace sorvan::plot
