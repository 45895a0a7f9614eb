/*
 * Builds the line plot's page around one painter and turns each PlotData from the stream into a
 * shown line. updatePlot shows new data at once or, for a long line, hands it to the painter's
 * prepare and queues it in _pending. rendered later shows the queued entry whose picture arrived
 * and drops every older one. showLine stores the line in _state, and rebuild passes the state's
 * axes and transform to every part, so all parts read the one transform that zoom and pan edit in
 * place.
 */
#include "plotting/widgets/plots/line_plot.h"

#include <algorithm>
#include <exception>

#include <QGridLayout>

#include "plotting/widgets/plots/cursor_tracker.h"
#include "plotting/widgets/plots/gestures/plot_zoom_pan_area.h"
#include "plotting/widgets/plots/painter/axis_painter.h"
#include "plotting/widgets/plots/painter/line_plot_painter.h"
#include "plotting/widgets/plots/plot_pages.h"

namespace sorvan::plot {

LinePlot::LinePlot(ResultStream<PlotData>& stream, const PlotSettings& settings, QWidget* parent)
    : QWidget(parent)
{
    // Keeps the settings' own transform object when they carry one, so zoom and pan reach it;
    // otherwise the state's default stays.
    if (settings.imageTransfrom()) {
        _state.transform = settings.imageTransfrom();
    }

    _plotPage = new QWidget(this);
    auto* grid = new QGridLayout(_plotPage);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    _yStrip = yAxis(nullptr, _state.transform, _plotPage);
    _painter = new LinePlotPainter(nullptr, _state.transform);
    // The area wraps the painter as its child, and each zoom or pan step calls panZoomUpdate to
    // repaint the strips and the drawing.
    _area = new PlotZoomPanArea(
        _state.transform, _painter, nullptr, nullptr, &_state.cursorPosition,
        [this] { panZoomUpdate(); }, _plotPage);
    _tracker = new CursorTracker(&_state.cursorPosition, nullptr, nullptr, _plotPage);
    _xStrip = xAxis(nullptr, _state.transform, _plotPage);
    grid->addWidget(_yStrip, 0, 0);
    grid->addWidget(_area, 0, 1);
    grid->addWidget(_tracker, 1, 0);
    grid->addWidget(_xStrip, 1, 1);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(1, 1);
    _pages = std::make_unique<PlotPages>(this, _plotPage);
    connect(_area, &PlotZoomPanArea::snackBarRequested, this, &LinePlot::snackBarRequested);
    connect(_painter, &LinePlotPainter::rendered, this, &LinePlot::rendered);
    connect(_painter, &LinePlotPainter::renderingFailed, this, &LinePlot::showError);

    stream.listen(this, &LinePlot::updatePlot, &LinePlot::showError);
}

LinePlot::~LinePlot() = default;

void LinePlot::setSettings(const Settings1D& settings)
{
    _state.setSettings(settings);
    rebuild();
}

void LinePlot::updatePlot(const PlotData& data)
{
    // The newest queued data arriving again need no second render.
    if (!_pending.empty() && samePlotData(data, _pending.back().data)) {
        return;
    }
    if (_state.hasData() && samePlotData(data, _state.plotData)) {
        // Back to what is shown: the lines still waiting for their pictures are not wanted.
        _pending.clear();
        _painter->prepare(nullptr);
        // Already on screen, so nothing is redone; otherwise (the error or loading page is up) the
        // stored line is shown again without being remade.
        if (_pages->showsPlot()) {
            return;
        }
        showLine({_state.plotData, _state.xAxisData, _state.yAxisData, _state.lineData});
        return;
    }
    LinePlotState::Line line;
    try {
        // A line that cannot be made leaves _state as it was and puts up the error text.
        line = LinePlotState::makeLine(data);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        return;
    }
    if (LinePlotPainter::isLong(*line.line)) {
        // Laid out first, so that a plot not yet shown (behind its loading face, which alone
        // gets a geometry) renders for the size it will have.
        if (!_pages->showsPlot()) {
            _plotPage->setGeometry(contentsRect());
            _plotPage->layout()->setGeometry(_plotPage->rect());
            // A hidden area hands its size on to the drawing only once shown.
            _painter->resize(_area->size());
        }
        // True means the picture is being rendered, so the line waits in _pending until rendered
        // names it; otherwise it falls through and is shown at once.
        if (_painter->prepare(line.line)) {
            _pending.push_back(std::move(line));
            return;
        }
    }
    // A line shown directly supersedes everything queued, so the painter's pending work is dropped
    // too.
    _pending.clear();
    _painter->prepare(nullptr);
    showLine(std::move(line));
}

void LinePlot::showLine(LinePlotState::Line line)
{
    _state.show(std::move(line));
    rebuild();
    _pages->showPlot();
    emit plotUpdated();
}

void LinePlot::rendered(const LineData* line)
{
    const auto it =
        std::find_if(_pending.begin(), _pending.end(),
                     [line](const LinePlotState::Line& l) { return l.line.get() == line; });
    // A picture for a line no longer queued, cleared by newer data or an error, is ignored.
    if (it == _pending.end()) {
        return;
    }
    LinePlotState::Line next = std::move(*it);
    // Everything queued before this line is older and out of date, so it goes too; newer entries
    // stay queued.
    _pending.erase(_pending.begin(), it + 1);
    if (_pending.empty()) {
        _painter->prepare(nullptr);
    }
    showLine(std::move(next));
}

void LinePlot::rebuild()
{
    // Needed after every change of _state's axes or transform: each part holds its own pointers,
    // not the state.
    _yStrip->setAxis(_state.yAxisData, _state.transform);
    _xStrip->setAxis(_state.xAxisData, _state.transform);
    _painter->setLine(_state.lineData, _state.transform);
    _area->setTransform(_state.transform);
    _area->setAxes(_state.xAxisData, _state.yAxisData);
    _tracker->setAxes(_state.xAxisData, _state.yAxisData);
}

void LinePlot::panZoomUpdate()
{
    _yStrip->update();
    _xStrip->update();
    _painter->update();
}

void LinePlot::showError(const QString& message)
{
    // Emptying the queue keeps a late picture from calling showLine and replacing the error page.
    _pending.clear();
    _painter->prepare(nullptr);
    _pages->showError(message);
}

QImage LinePlot::grabImage() const
{
    return _plotPage->grab().toImage();
}

bool LinePlot::isLoading() const
{
    return _pages->isLoading();
}

QString LinePlot::errorText() const
{
    return _pages->errorText();
}

}  // namespace sorvan::plot
