/*
 * Paints line plots in one of two ways. A short line is thinned and stroked into the widget's own
 * LineLayer at every paint. A long line is rendered by a StreamMgr job off the window's thread
 * into a separate shared layer, and a paint only draws the newest RenderedLine that has arrived.
 * The widget remembers the last view it asked for so a repeated view is not asked again. Until the
 * present view's rendering arrives, the older one is drawn under an affine transform that carries
 * its pixel mapping onto the present one. prepare() points later requests at a line about to be
 * shown, and setLine() clears that once the line is shown.
 */
#include "plotting/widgets/plots/painter/line_plot_painter.h"

#include <cmath>
#include <stdexcept>

#include <QPainter>

namespace sorvan::plot {

namespace {

constexpr double kDotRadius = 3.0;
constexpr double kLineWidth = 1.0;
constexpr double kGridOpacity = 0.05;

QSize deviceSize(QSizeF size, qreal devicePixelRatio)
{
    // Rounds up so the device image covers the whole logical size, e.g. a width of 100.5 at ratio
    // 1.5 gives 150.75, so 151 device pixels.
    return {static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
            static_cast<int>(std::ceil(size.height() * devicePixelRatio))};
}

void clipInsideFrame(QPainter& painter, QSizeF size)
{
    // The frame is stroked centred on the widget's edge with a 1.5 px pen, so it reaches 0.75 px
    // inward; clipping by that much keeps the line off the frame.
    painter.setClipRect(QRectF(0.75, 0.75, size.width() - 1.5, size.height() - 1.5));
}

// The line thinned and drawn into the layer's image of the device's size.
const QImage& drawLine(const LineData& line, const PixelMapping& deviceMapping, QSize device,
                       qreal devicePixelRatio, LineLayer& layer,
                       const std::atomic<bool>* cancelled = nullptr)
{
    LineGeometryOptions options;
    // The dot radius is in device pixels, and the same value goes to thinning and to rendering so
    // both agree on the dot size.
    options.dotRadius = kDotRadius * devicePixelRatio;
    const LineGeometry& geometry = lineGeometry(line, deviceMapping, device.width(),
                                                device.height(), options, layer.workspace(),
                                                cancelled);
    return layer.render(geometry, device, devicePixelRatio, plotLineColour(),
                        kLineWidth * devicePixelRatio, options.dotRadius);
}

// Thinned and rendered off the window's thread, into the job's own layer.
RenderedLine renderLine(const LineData& line, const LineView& view, LineLayer& layer,
                        const std::atomic<bool>* cancelled)
{
    const QImage& image =
        drawLine(line, view.mapping, view.device, view.devicePixelRatio, layer, cancelled);
    // A null image for a non-empty device size is treated as an allocation failure, so the job
    // fails instead of delivering an empty picture.
    if (image.isNull() && !view.device.isEmpty()) {
        throw std::bad_alloc();
    }
    return {view, image};
}

}  // namespace

void paintLinePlotGrid(QPainter& painter, QSizeF size, const LineData& data,
                       const ViewTransform& transform, const PlotTextStyles& styles)
{
    const double w = size.width();
    const double h = size.height();
    painter.setRenderHint(QPainter::Antialiasing);

    QColor grid = styles.text;
    // Grid lines use the text colour at 5% of its own alpha.
    grid.setAlphaF(grid.alphaF() * kGridOpacity);
    painter.setPen(QPen(grid, 1.0));
    for (double p : data.xGrid(w, transform)) {
        painter.drawLine(QPointF(p, 0), QPointF(p, h));
    }
    for (double p : data.yGrid(h, transform)) {
        painter.drawLine(QPointF(0, p), QPointF(w, p));
    }
    painter.setPen(QPen(styles.text, 1.5));
    painter.setBrush(Qt::NoBrush);
    // The frame is drawn after the grid so it lies over grid lines at the edges.
    painter.drawRect(QRectF(0, 0, w, h));
}

void paintLinePlot(QPainter& painter, QSizeF size, qreal devicePixelRatio, const LineData& data,
                   const ViewTransform& transform, const PlotTextStyles& styles, LineLayer& layer)
{
    paintLinePlotGrid(painter, size, data, transform, styles);
    const PixelMapping mapping = data.mapping(size, transform);
    // With no valid mapping only the grid and the frame are painted.
    if (!mapping.isValid()) {
        return;
    }
    // The mapping is scaled because the layer works in device pixels; the image carries the device
    // pixel ratio, so it is drawn at logical (0, 0) and fills the logical size.
    const QImage& image = drawLine(data, mapping.scaled(devicePixelRatio),
                                   deviceSize(size, devicePixelRatio), devicePixelRatio, layer);
    painter.save();
    clipInsideFrame(painter, size);
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();
}

LinePlotPainter::LinePlotPainter(std::shared_ptr<const LineData> lineData,
                                 SharedTransform transform, QWidget* parent)
    : QWidget(parent), _lineData(std::move(lineData)), _transform(std::move(transform))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The job holds the layer and the line, never this widget.
    _runner = Runner::createAsync([layer = _jobLayer, cancel = _cancel](
                                      const std::shared_ptr<const LineData>& line,
                                      const LineView& view, std::int64_t jobId,
                                      std::shared_ptr<Runner> runner) {
        // The job captures only the shared layer, the cancel flag, the line and the view, and its
        // outcome reaches arrived() or failed() through the stream listened to below.
        runOffThread<RenderedLine>(
            [layer, cancel, line, view] { return renderLine(*line, view, *layer, cancel.get()); },
            [runner, jobId](Outcome<RenderedLine> outcome) {
                runner->finishJob(jobId, std::move(outcome));
            });
    });
    _runner->stream().listen(this, &LinePlotPainter::arrived, &LinePlotPainter::failed);
}

LinePlotPainter::~LinePlotPainter()
{
    // The flag is set before the runner closes so a job still thinning can see it; the layer and
    // the flag are shared, so they outlive the widget while a job holds them.
    _cancel->store(true);
    _runner->close();
}

void LinePlotPainter::setLine(std::shared_ptr<const LineData> lineData, SharedTransform transform)
{
    // A prepared line that is now shown is no longer waiting, so later paints ask for views of the
    // shown line.
    if (_next == lineData) {
        _next.reset();
    }
    _lineData = std::move(lineData);
    _transform = std::move(transform);
    update();
}

std::optional<LineView> LinePlotPainter::viewOf(const LineData& line) const
{
    // Without a transform or an area there is no view, and callers then ask for nothing.
    if (!_transform || width() <= 0 || height() <= 0) {
        return std::nullopt;
    }
    const qreal ratio = devicePixelRatioF();
    LineView view;
    view.line = &line;
    // LineView compares the mapping, device size and ratio, so any zoom, pan, resize or change of
    // screen gives a different view and a new job.
    view.mapping = line.mapping(size(), *_transform).scaled(ratio);
    view.device = deviceSize(size(), ratio);
    view.devicePixelRatio = ratio;
    return view;
}

bool LinePlotPainter::prepare(const std::shared_ptr<const LineData>& line)
{
    // A null line and a widget without size both drop the line waiting to be shown.
    const std::optional<LineView> view = line ? viewOf(*line) : std::nullopt;
    if (!view) {
        _next.reset();
        return false;
    }
    _next = line;
    request(line, *view);
    return true;
}

bool LinePlotPainter::showsCurrentRendering() const
{
    if (!_lineData) {
        return false;
    }
    // A short line is thinned in each paint, so it is always current.
    if (!isLong(*_lineData)) {
        return true;
    }
    const std::optional<LineView> view = viewOf(*_lineData);
    return view && _rendering && _rendering->view == *view;
}

void LinePlotPainter::request(const std::shared_ptr<const LineData>& line, const LineView& view)
{
    // Only a view equal to the last one asked for is skipped; returning to an earlier view after
    // another was asked for asks again.
    if (_requested == view) {
        return;
    }
    _requested = view;
    _runner->launchNewJob(line, view);
}

void LinePlotPainter::arrived(const RenderedLine& rendering)
{
    // Only the newest rendering is kept; it is drawn even when its view is no longer the present
    // one.
    _rendering = rendering;
    update();
    emit rendered(rendering.view.line);
}

void LinePlotPainter::failed(const QString& message)
{
    emit renderingFailed(message);
}

void LinePlotPainter::drawRendering(QPainter& painter, const LineView& view)
{
    // A rendering of another line is never stretched onto this one; the line pointers are
    // compared, not followed.
    if (!_rendering || _rendering->view.line != view.line || !view.mapping.isValid()) {
        return;
    }
    const PixelMapping& from = _rendering->view.mapping;
    const PixelMapping& to = view.mapping;
    painter.save();
    clipInsideFrame(painter, size());
    if (!(_rendering->view == view)) {
        // The last picture of this line moved and scaled to the present view, until its own
        // arrives: device pixel p of it shows the value (p - b) / a.
        const double sx = to.ax / from.ax;
        const double sy = to.ay / from.ay;
        const double ratio = view.devicePixelRatio;
        // A value at old device pixel p lies at to.a * (p - from.b) / from.a + to.b = sx * p +
        // (to.b - sx * from.b); the offset is divided by the ratio because the painter works in
        // logical pixels. E.g. from.ax 2, bx 10 and to.ax 4, bx 30 give sx 2 and an offset of 10
        // device pixels, 5 logical at ratio 2.
        painter.setTransform(QTransform(sx, 0, 0, sy, (to.bx - sx * from.bx) / ratio,
                                        (to.by - sy * from.by) / ratio),
                             true);
    }
    painter.drawImage(QPointF(0, 0), _rendering->image);
    painter.restore();
}

void LinePlotPainter::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A fresh layer frees the image, discs and workspace; the next paint of a short line builds
    // them again, and the job's layer is left alone.
    _layer = LineLayer();
}

void LinePlotPainter::paintEvent(QPaintEvent*)
{
    if (!_lineData || !_transform || width() <= 0 || height() <= 0) {
        return;
    }
    QPainter painter(this);
    const PlotTextStyles styles = plotTextStyles(*this);
    if (isLong(*_lineData)) {
        paintLinePlotGrid(painter, size(), *_lineData, *_transform, styles);
        if (const std::optional<LineView> view = viewOf(*_lineData)) {
            drawRendering(painter, *view);
        }
    } else {
        paintLinePlot(painter, size(), devicePixelRatioF(), *_lineData, *_transform, styles,
                      _layer);
    }
    // The present view of the line about to be shown, else of the one shown.
    const std::shared_ptr<const LineData>& wanted = _next ? _next : _lineData;
    if (!isLong(*wanted)) {
        return;
    }
    const std::optional<LineView> view = viewOf(*wanted);
    // A job is asked for only when the arrived rendering does not already match the view, and
    // request() also skips a view just asked for; while a line is waiting to be shown, the view
    // asked for is of that line.
    if (view && view->mapping.isValid() && !(_rendering && _rendering->view == *view)) {
        request(wanted, *view);
    }
}

}  // namespace sorvan::plot
