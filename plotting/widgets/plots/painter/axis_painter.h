#pragma once

#include <memory>
#include <vector>

#include <QRectF>

#include <QSizeF>
#include <QWidget>

#include "plotting/core/graph_widget/plot_settings.h"
#include "plotting/core/plots/axis_data.h"
#include "plotting/widgets/plot_style.h"

class QPainter;

namespace sorvan::plot {

// Where an axis painter puts its tick marks, labels, title and offset label.
struct AxisLayout
{
    struct Tick
    {
        double position = 0.0;
        QString label;
        QRectF labelRect;
    };

    std::vector<Tick> ticks;
    QString title;
    QRectF titleRect;
    QString offsetLabel;
    QRectF offsetRect;
};

// What both axis painters hold: the axis, the view transform (read at every paint, since zoom
// and pan edit it in place) and the label styles. Painters are made anew for every paint.
class AxisPainter
{
public:
    AxisPainter(std::shared_ptr<AxisData> axisData, SharedTransform transform,
                PlotTextStyles styles);

protected:
    std::shared_ptr<AxisData> _axisData;
    SharedTransform _transform;
    PlotTextStyles _styles;
};

// Paints the horizontal axis strip below a plot area: tick marks and labels, the title
// "name (unit)" centred and the offset label at the right.
class XAxisPainter : public AxisPainter
{
public:
    using AxisPainter::AxisPainter;
    // Runs the axis's tick algorithm (which sets its unit and offset label) for the strip's
    // width and the current view.
    AxisLayout layout(QSizeF size) const;
    void paint(QPainter& painter, QSizeF size) const;
};

// Paints the vertical axis strip left of a plot area: tick marks and labels at its right edge,
// the title and the offset label running upwards along its left edge. The title and offset
// rectangles of its layout are in the frame turned a quarter counter-clockwise: x = -(strip y),
// y = strip x.
class YAxisPainter : public AxisPainter
{
public:
    using AxisPainter::AxisPainter;
    AxisLayout layout(QSizeF size) const;
    void paint(QPainter& painter, QSizeF size) const;
};

// An axis strip: paints its axis with a new painter at every paint, in the colours of its
// palette. Without an axis it stays empty.
class AxisStrip : public QWidget
{
    Q_OBJECT

public:
    enum class Orientation { horizontal, vertical };

    static constexpr int kHorizontalHeight = 40;
    static constexpr int kVerticalWidth = 70;

    AxisStrip(Orientation orientation, std::shared_ptr<AxisData> axisData,
              SharedTransform transform, QWidget* parent = nullptr);

    void setAxis(std::shared_ptr<AxisData> axisData, SharedTransform transform);
    const std::shared_ptr<AxisData>& axisData() const noexcept { return _axisData; }
    Orientation orientation() const noexcept { return _orientation; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Orientation _orientation;
    std::shared_ptr<AxisData> _axisData;
    SharedTransform _transform;
};

// The horizontal strip: 40 px high, as wide as its layout allows.
AxisStrip* xAxis(std::shared_ptr<AxisData> axisData, SharedTransform transform,
                 QWidget* parent = nullptr);
// The vertical strip: 70 px wide, as high as its layout allows.
AxisStrip* yAxis(std::shared_ptr<AxisData> axisData, SharedTransform transform,
                 QWidget* parent = nullptr);

}  // namespace sorvan::plot
