#include "plotting/widgets/plots/painter/line_plot_painter.h"

#include <cmath>

#include <QPainter>

namespace sorvan::plot {

namespace {

constexpr double kDotRadius = 3.0;
constexpr double kLineWidth = 1.0;
constexpr double kGridOpacity = 0.05;

}  // namespace

void paintLinePlot(QPainter& painter, QSizeF size, qreal devicePixelRatio, const LineData& data,
                   const ViewTransform& transform, const PlotTextStyles& styles, LineLayer& layer)
{
    const double w = size.width();
    const double h = size.height();
    painter.setRenderHint(QPainter::Antialiasing);

    QColor grid = styles.text;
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
    painter.drawRect(QRectF(0, 0, w, h));

    const PixelMapping mapping = data.mapping(size, transform);
    if (!mapping.isValid()) {
        return;
    }
    const QSize device(static_cast<int>(std::ceil(w * devicePixelRatio)),
                       static_cast<int>(std::ceil(h * devicePixelRatio)));
    LineGeometryOptions options;
    options.dotRadius = kDotRadius * devicePixelRatio;
    const LineGeometry& geometry =
        lineGeometry(data.xValues(), data.yValues(), mapping.scaled(devicePixelRatio),
                     device.width(), device.height(), options, layer.workspace());
    const QImage& image = layer.render(geometry, device, devicePixelRatio, plotLineColour(),
                                       kLineWidth * devicePixelRatio, options.dotRadius);
    painter.save();
    painter.setClipRect(QRectF(0.75, 0.75, w - 1.5, h - 1.5));
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();
}

LinePlotPainter::LinePlotPainter(std::shared_ptr<const LineData> lineData,
                                 SharedTransform transform, QWidget* parent)
    : QWidget(parent), _lineData(std::move(lineData)), _transform(std::move(transform))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void LinePlotPainter::setLine(std::shared_ptr<const LineData> lineData, SharedTransform transform)
{
    _lineData = std::move(lineData);
    _transform = std::move(transform);
    update();
}

void LinePlotPainter::paintEvent(QPaintEvent*)
{
    if (!_lineData || !_transform || width() <= 0 || height() <= 0) {
        return;
    }
    QPainter painter(this);
    paintLinePlot(painter, size(), devicePixelRatioF(), *_lineData, *_transform,
                  plotTextStyles(*this), _layer);
}

}  // namespace sorvan::plot
