#pragma once

#include <memory>
#include <optional>

#include <QImage>
#include <QWidget>

#include "plotting/core/graph_widget/graph_data.h"
#include "plotting/core/graph_widget/plot_settings.h"
#include "plotting/core/plots/pcolor_state.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/core/utility/stream_mgr.h"

namespace sorvan::plot {

class AxisStrip;
class ColorBarWidget;
class ColorMap;
class CursorTracker;
class PlotPages;
class PlotZoomPanArea;

namespace detail {

// The colour mesh's layout inside a margin of 5 px: the y axis strip, the image under the zoom
// and pan area, a 10 px gap and the colour bar (70 x H - 60, centred in its row); below them the
// cursor read-out, the x axis strip and an empty 80 x 40 corner.
class PColorPlot : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMargin = 5;
    static constexpr int kGap = 10;
    static constexpr int kCorner = 80;

    PColorPlot(PColorState& state, std::function<void()> panZoomUpdate, QWidget* parent = nullptr);

    // The parts handed the state's current axes, model and image.
    void rebuild();
    // The colour bar's height for a plot of height H: H - 60.
    void setPlotHeight(int height);

    AxisStrip* xStrip = nullptr;
    AxisStrip* yStrip = nullptr;
    ColorMap* colorMap = nullptr;
    PlotZoomPanArea* area = nullptr;
    ColorBarWidget* colorBar = nullptr;
    CursorTracker* tracker = nullptr;

private:
    PColorState& _state;
};

}  // namespace detail

// The graph's view of a selection with an x and a y axis: each PlotData from the stream (arrays
// x coordinates, y coordinates, values [y index, x index]) as an image, one sharp pixel per value
// coloured through the colour bar's handles over its limits, with both axis strips, the cursor
// read-out, the colour bar and the zoom and pan of the line plot. Shows "processing graph ..."
// until the first data arrive (and the image area until its first image), and a failed job's
// error text until the next data.
//
// What new data need before they can be shown (the histogram, the codes of the values) is made
// off the window's thread, the newest data next; until then the plot shows what it showed
// before. Images are coloured off the window's thread too (ImageData).
//
// For the graph shell:
// - settings must hold a Settings2D; they are shared, not copied: the view transform is their
//   object, and the colour bar's handle list becomes their handle list, so zoom, pan and handle
//   edits reach the stored settings. getSettings() gives new settings with the sorted handles,
//   the ascending limits and the live transform object.
// - size is the plot's size as the shell lays it out; the colour bar is H - 60 px high and
//   follows later resizes.
// - repaintBoundary() is the widget whose grab() is the plot's picture; grabImage() grabs it.
// - snackBarRequested carries the texts the plot's menu would show in a snack bar.
class PColor : public QWidget
{
    Q_OBJECT

public:
    PColor(ResultStream<PlotData>& stream, SharedPlotSettings settings, QSize size = {},
           QWidget* parent = nullptr);
    ~PColor() override;

    PColorState& state() noexcept { return *_state; }
    const PColorState& state() const noexcept { return *_state; }

    PlotSettings getSettings() const { return _state->getSettings(); }
    void setSettings(SharedPlotSettings settings);

    // Shows new plot data (nothing happens for the data already shown).
    void updatePlot(const PlotData& data);
    // Repaints the strips, the image and the bar after a change of the view or a new image.
    void panZoomUpdate();

    QWidget* repaintBoundary() const noexcept { return _plot; }
    QImage grabImage() const;

    bool isLoading() const;
    // Whether an image is on screen.
    bool hasImage() const;
    // The error text shown in place of the plot, empty while none is.
    QString errorText() const;

    detail::PColorPlot* plot() const noexcept { return _plot; }
    ColorBarWidget* colorBar() const;
    ColorMap* colorMap() const;
    PlotZoomPanArea* zoomPanArea() const;

signals:
    void snackBarRequested(const QString& text, int milliseconds);
    // New plot data are shown.
    void plotUpdated();
    // An image was put on screen.
    void imageShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    using Preparer = StreamMgr<PreparedMesh, PlotData>;

    void showError(const QString& message);
    void showPrepared(const PreparedMesh& mesh);

    std::unique_ptr<PColorState> _state;
    std::shared_ptr<Preparer> _preparer;
    CancelFlag _cancel = makeCancelFlag();
    // Results of requests before this one are no longer wanted (the data shown came back).
    std::shared_ptr<std::int64_t> _staleBefore = std::make_shared<std::int64_t>(0);
    // The newest data asked for and not yet shown.
    std::optional<PlotData> _pending;
    detail::PColorPlot* _plot = nullptr;
    std::unique_ptr<PlotPages> _pages;
};

}  // namespace sorvan::plot
