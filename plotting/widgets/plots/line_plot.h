#pragma once

#include <deque>
#include <memory>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "plotting/core/graph_widget/graph_data.h"
#include "plotting/core/graph_widget/plot_settings.h"
#include "plotting/core/plots/line_plot_state.h"
#include "plotting/core/utility/stream_mgr.h"

namespace sorvan::plot {

class AxisStrip;
class CursorTracker;
class LinePlotPainter;
class PlotPages;
class PlotZoomPanArea;

// The graph's view of a selection with one plotted axis: the first array of each PlotData from
// the stream drawn horizontally against the second, with the vertical axis strip at the left,
// the horizontal one below, the cursor read-out in the bottom-left corner and the zoom and pan
// area over the drawing. Shows "processing graph ..." until the first data arrive and a failed
// job's error text until the next data.
//
// New data of a long line (LinePlotPainter::isLong) are shown once their picture has been
// rendered off the window's thread; until then the plot shows what it showed before.
//
// The view transform is the one of the settings given (the same object): zoom and pan reach
// those settings, and getSettings() hands out new settings around it. repaintBoundary() is the
// widget whose grab() is the plot's picture.
class LinePlot : public QWidget
{
    Q_OBJECT

public:
    LinePlot(ResultStream<PlotData>& stream, const PlotSettings& settings,
             QWidget* parent = nullptr);
    ~LinePlot() override;

    LinePlotState& state() noexcept { return _state; }
    const LinePlotState& state() const noexcept { return _state; }

    void setSettings(const Settings1D& settings);
    PlotSettings getSettings() const { return _state.getSettings(); }

    // Shows new plot data (nothing happens for the data already shown).
    void updatePlot(const PlotData& data);
    // Repaints the strips and the drawing after a change of the view transform.
    void panZoomUpdate();

    QWidget* repaintBoundary() const noexcept { return _plotPage; }
    QImage grabImage() const;

    bool isLoading() const;
    // The error text shown in place of the plot, empty while none is.
    QString errorText() const;

    PlotZoomPanArea* zoomPanArea() const noexcept { return _area; }
    AxisStrip* xAxisStrip() const noexcept { return _xStrip; }
    AxisStrip* yAxisStrip() const noexcept { return _yStrip; }
    CursorTracker* cursorTracker() const noexcept { return _tracker; }

signals:
    // A short message for the host's snack bar (the copy entries of the plot's menu).
    void snackBarRequested(const QString& text, int milliseconds);
    // New plot data are shown.
    void plotUpdated();

private:
    void showError(const QString& message);
    void rebuild();
    void showLine(LinePlotState::Line line);
    void rendered(const LineData* line);

    LinePlotState _state;
    // New data of long lines waiting for their pictures, oldest first: the newest is rendered
    // next, and an older one whose picture arrives first is shown meanwhile.
    std::deque<LinePlotState::Line> _pending;
    std::unique_ptr<PlotPages> _pages;
    QWidget* _plotPage = nullptr;
    AxisStrip* _xStrip = nullptr;
    AxisStrip* _yStrip = nullptr;
    LinePlotPainter* _painter = nullptr;
    PlotZoomPanArea* _area = nullptr;
    CursorTracker* _tracker = nullptr;
};

}  // namespace sorvan::plot
