#include "plotting/widgets/plots/line_plot.h"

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
    if (settings.imageTransfrom()) {
        _state.transform = settings.imageTransfrom();
    }

    _plotPage = new QWidget(this);
    auto* grid = new QGridLayout(_plotPage);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    _yStrip = yAxis(nullptr, _state.transform, _plotPage);
    _painter = new LinePlotPainter(nullptr, _state.transform);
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
    try {
        if (!_state.updatePlot(data) && _pages->showsPlot()) {
            return;
        }
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        return;
    }
    rebuild();
    _pages->showPlot();
    emit plotUpdated();
}

void LinePlot::rebuild()
{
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
