/*
 * Shows a colour mesh and drives new data through preparation. Data from the result stream are
 * compared with the pending and the shown data, checked, and prepared by a StreamMgr job off the
 * window's thread. A prepared mesh goes into PColorState, after which the colour map, axis strips,
 * tracker and bar are handed the state's parts again. _pending holds the newest data asked for,
 * and _staleBefore, shared with the jobs, marks job ids whose results are ended without delivery
 * when the shown data come back or an error is shown. PlotPages switches between the plot and the
 * error text.
 */
#include "plotting/widgets/plots/pcolor.h"

#include <exception>

#include <QGridLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "plotting/core/utility/large_buffer.h"
#include "plotting/core/utility/picture_trace.h"
#include "plotting/widgets/colour_bar/color_bar_widget.h"
#include "plotting/widgets/plots/color_map.h"
#include "plotting/widgets/plots/cursor_tracker.h"
#include "plotting/widgets/plots/gestures/plot_zoom_pan_area.h"
#include "plotting/widgets/plots/painter/axis_painter.h"
#include "plotting/widgets/plots/plot_pages.h"

namespace sorvan::plot {

namespace {

constexpr int kBarWidth = 70;
constexpr int kBarInset = 60;

QSize barSize(int plotHeight)
{
    // The bar is the plot height less 60, never under 16 px: 300 gives 240, 50 gives 16.
    return {kBarWidth, std::max(plotHeight - kBarInset, 16)};
}

}  // namespace

namespace detail {

PColorPlot::PColorPlot(PColorState& state, std::function<void()> panZoomUpdate, QWidget* parent)
    : QWidget(parent), _state(state)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    grid->setSpacing(0);
    yStrip = yAxis(nullptr, _state.transform, this);
    colorMap = new ColorMap(_state.transform);
    area = new PlotZoomPanArea(_state.transform, colorMap, nullptr, nullptr, &_state.cursorPosition,
                               panZoomUpdate, this);
    auto* barColumn = new QWidget(this);
    auto* barLayout = new QVBoxLayout(barColumn);
    barLayout->setContentsMargins(kGap, 0, 0, 0);
    // The bar first assumes a 300 px plot; PColor sets it from the real height after construction
    // and on every resize.
    colorBar = new ColorBarWidget(barSize(300), nullptr, barColumn);
    barLayout->addWidget(colorBar, 0, Qt::AlignVCenter);
    tracker = new CursorTracker(&_state.cursorPosition, nullptr, nullptr, this);
    xStrip = xAxis(nullptr, _state.transform, this);
    // At least 80 px: wider when the bar's end values need room.
    auto* corner = new QWidget(this);
    corner->setFixedHeight(AxisStrip::kHorizontalHeight);
    corner->setMinimumWidth(kCorner);

    // Row 0 holds the y strip, the image area and the bar, row 1 the tracker, x strip and corner;
    // the stretch on row 0 and column 1 gives spare room to the image.
    grid->addWidget(yStrip, 0, 0);
    grid->addWidget(area, 0, 1);
    grid->addWidget(barColumn, 0, 2);
    grid->addWidget(tracker, 1, 0);
    grid->addWidget(xStrip, 1, 1);
    grid->addWidget(corner, 1, 2);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(1, 1);
}

void PColorPlot::rebuild()
{
    yStrip->setAxis(_state.yAxisData, _state.transform);
    xStrip->setAxis(_state.xAxisData, _state.transform);
    colorMap->setTransform(_state.transform);
    area->setTransform(_state.transform);
    area->setAxes(_state.xAxisData, _state.yAxisData);
    tracker->setAxes(_state.xAxisData, _state.yAxisData);
    // The model is handed over only when the state's bar data object changed; the width is
    // refitted every time.
    if (colorBar->model() != _state.cBarData.get()) {
        colorBar->setModel(_state.cBarData.get());
    }
    colorBar->fitWidth();
}

void PColorPlot::setPlotHeight(int height)
{
    colorBar->setBarSize(barSize(height));
}

}  // namespace detail

PColor::PColor(ResultStream<PlotData>& stream, SharedPlotSettings settings, QSize size,
               QWidget* parent)
    : QWidget(parent),
      _state(std::make_unique<PColorState>(std::move(settings), [this] { panZoomUpdate(); }))
{
    _plot = new detail::PColorPlot(
        *_state, [this] { panZoomUpdate(); }, this);
    _pages = std::make_unique<PlotPages>(this, _plot);
    connect(_plot->area, &PlotZoomPanArea::snackBarRequested, this, &PColor::snackBarRequested);
    connect(_plot->colorMap, &ColorMap::imageShown, this, &PColor::imageShown);
    // A default QSize is invalid, so the widget keeps its own size; the bar is set from height()
    // either way.
    if (size.isValid() && !size.isEmpty()) {
        resize(size);
    }
    _plot->setPlotHeight(height());

    // The job holds what it needs, never this widget.
    _preparer = Preparer::createAsync(
        [cancel = _cancel, staleBefore = _staleBefore](const PlotData& data, std::int64_t jobId,
                                                       std::shared_ptr<Preparer> runner) {
            runOffThread<PreparedMesh>([data, cancel] { return prepareMesh(data, cancel.get()); },
                                       [runner, jobId, staleBefore](Outcome<PreparedMesh> outcome) {
                // Jobs launched before the stale mark are ended without delivery, so showPrepared
                // never sees data that are no longer wanted.
                if (jobId < *staleBefore) {
                    runner->callHasFinished(jobId);
                } else {
                    runner->finishJob(jobId, std::move(outcome));
                }
            });
    });
    _preparer->stream().listen(this, &PColor::showPrepared, &PColor::showError);
    stream.listen(this, &PColor::updatePlot, &PColor::showError);
}

// The image (and its listener in the colour map) goes before the widgets; the buffers kept
// for the next image of this plot are given back.
PColor::~PColor()
{
    // The flag is set before the preparer closes so a running preparation can see it.
    _cancel->store(true);
    _preparer->close();
    _state->imageData.reset();
    delete _plot;
    _plot = nullptr;
    trimSpareBuffers();
}

void PColor::setSettings(SharedPlotSettings settings)
{
    _state->setSettings(std::move(settings));
    _plot->rebuild();
    panZoomUpdate();
}

void PColor::updatePlot(const PlotData& data)
{
    // The same data are already being prepared.
    if (_pending && samePlotData(data, *_pending)) {
        return;
    }
    if (_state->hasData() && samePlotData(data, _state->plotData)) {
        // Back to what is shown: what is being prepared is not wanted any more.
        if (_pending) {
            // Moving the mark past the preparer's counter makes the callback drop the results of
            // the jobs launched so far.
            _pending.reset();
            *_staleBefore = _preparer->counter() + 1;
        }
        _pages->showPlot();
        return;
    }
    try {
        // Data that fail the check show the error and launch no job; the state keeps what it had.
        checkMesh(data);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        return;
    }
    picturePathMark("mesh: plot data arrived");
    // Pending is set before launching, so the same data arriving again before the result are
    // ignored.
    _pending = data;
    _preparer->launchNewJob(data);
}

void PColor::showPrepared(const PreparedMesh& mesh)
{
    picturePathMark("mesh: prepared data arrived");
    // Pending clears only when this mesh is the pending data; an older mesh is still shown while
    // newer data stay pending.
    if (_pending && samePlotData(mesh.data, *_pending)) {
        _pending.reset();
    }
    try {
        // If the state cannot take the mesh, the error text is shown and the colour map keeps its
        // old image data.
        _state->show(mesh);
    } catch (...) {
        showError(failureText(std::current_exception()));
        return;
    }
    _plot->colorMap->setImageData(_state->imageData.get());
    _plot->rebuild();
    _pages->showPlot();
    panZoomUpdate();
    emit plotUpdated();
}

void PColor::panZoomUpdate()
{
    _plot->yStrip->update();
    _plot->xStrip->update();
    _plot->colorMap->update();
    _plot->colorBar->callUpdate();
}

void PColor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar follows each new height.
    _plot->setPlotHeight(event->size().height());
}

void PColor::showError(const QString& message)
{
    // Dropping pending and marking running jobs stale keeps a late result from replacing the error
    // text with the plot.
    _pending.reset();
    *_staleBefore = _preparer->counter() + 1;
    _pages->showError(message);
}

QImage PColor::grabImage() const
{
    return _plot->grab().toImage();
}

bool PColor::isLoading() const
{
    return _pages->isLoading();
}

bool PColor::hasImage() const
{
    // Both must hold: the plot page is shown and the colour map has an image.
    return _pages->showsPlot() && _plot->colorMap->hasImage();
}

QString PColor::errorText() const
{
    return _pages->errorText();
}

ColorBarWidget* PColor::colorBar() const
{
    return _plot->colorBar;
}

ColorMap* PColor::colorMap() const
{
    return _plot->colorMap;
}

PlotZoomPanArea* PColor::zoomPanArea() const
{
    return _plot->area;
}

}  // namespace sorvan::plot
