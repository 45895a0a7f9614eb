#pragma once

#include <memory>

#include <QSizeF>
#include <QWidget>

#include "plotting/core/graph_widget/plot_settings.h"
#include "plotting/core/plots/axis_data.h"
#include "plotting/widgets/plot_style.h"

class QPainter;

namespace sorvan::plot {

// Paints the horizontal axis strip below a plot area: tick marks and labels, the title
// "name (unit)" centred and the offset label at the right. Reads the view transform at every
// paint, since zoom and pan edit it in place.
class XAxisPainter
{
public:
    XAxisPainter(std::shared_ptr<AxisData> axisData, SharedTransform transform,
                 PlotTextStyles styles);
    void paint(QPainter& painter, QSizeF size) const;

private:
    std::shared_ptr<AxisData> _axisData;
    SharedTransform _transform;
    PlotTextStyles _styles;
};

// Paints the vertical axis strip left of a plot area: tick marks and labels at its right edge,
// the title and the offset label running upwards along its left edge.
class YAxisPainter
{
public:
    YAxisPainter(std::shared_ptr<AxisData> axisData, SharedTransform transform,
                 PlotTextStyles styles);
    void paint(QPainter& painter, QSizeF size) const;

private:
    std::shared_ptr<AxisData> _axisData;
    SharedTransform _transform;
    PlotTextStyles _styles;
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
