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
    void closeRunner();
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
// affected).
class GraphWidget : public QWidget
{
    Q_OBJECT

public:
    GraphWidget(QFuture<GraphData> graphData, TileSize* tileSize, QWidget* parent = nullptr);

    bool isLoading() const;
    // Empty unless the data could not be read.
    QString errorText() const;
    // The graph, once its data are there.
    detail::GraphWidget* graph() const noexcept { return _graph; }

signals:
    void snackBarRequested(const QString& text, int milliseconds);
    // The data arrived and the graph exists, or they failed and the error shows.
    void settled();

private:
    void dataArrived();

    QFutureWatcher<GraphData> _watcher;
    TileSize* _tileSize;
    QStackedLayout* _pages;
    QWidget* _loading;
    QLabel* _error;
    detail::GraphWidget* _graph = nullptr;
};

}  // namespace sorvan::plot
