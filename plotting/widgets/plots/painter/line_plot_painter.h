#pragma once

#include <memory>

#include <QWidget>

#include "plotting/core/graph_widget/plot_settings.h"
#include "plotting/core/plots/line_data.h"
#include "plotting/widgets/plot_style.h"
#include "plotting/widgets/plots/painter/line_layer.h"

class QPainter;

namespace sorvan::plot {

// Paints the drawing area of a line plot of the given size: the grid at the axes' ticks, the
// frame, and, clipped to the inside of the frame, the line and its dots. devicePixelRatio is
// that of the painter's device; layer keeps the line's image between paints.
void paintLinePlot(QPainter& painter, QSizeF size, qreal devicePixelRatio, const LineData& data,
                   const ViewTransform& transform, const PlotTextStyles& styles, LineLayer& layer);

// The drawing area of a line plot; it fills what its parent gives it.
class LinePlotPainter : public QWidget
{
    Q_OBJECT

public:
    LinePlotPainter(std::shared_ptr<const LineData> lineData, SharedTransform transform,
                    QWidget* parent = nullptr);

    void setLine(std::shared_ptr<const LineData> lineData, SharedTransform transform);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const LineData> _lineData;
    SharedTransform _transform;
    LineLayer _layer;
};

}  // namespace sorvan::plot
