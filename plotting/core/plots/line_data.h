#pragma once

#include <memory>
#include <span>
#include <vector>

#include <QSizeF>

#include "array/base/ndarray.h"
#include "plotting/core/plots/axis_data.h"
#include "plotting/core/plots/line_geometry.h"
#include "plotting/core/utility/view_transform.h"

namespace sorvan::plot {

// The line of a line plot: the horizontal and vertical data with their axes. The values are
// read out of the arrays once, here, so that every repaint runs over plain memory; the line has
// as many points as the shorter array.
class LineData
{
public:
    LineData(nd::ndarray xData, nd::ndarray yData, std::shared_ptr<AxisData> xAxis,
             std::shared_ptr<AxisData> yAxis);

    nd::ndarray xData;
    nd::ndarray yData;
    std::shared_ptr<AxisData> xAxis;
    std::shared_ptr<AxisData> yAxis;

    // The axes' ranges in the dataset's own units (the base-unit range divided by the axis's
    // scaling).
    double xMin() const;
    double dx() const;
    double yMin() const;
    double dy() const;

    std::span<const double> xValues() const noexcept { return _x; }
    std::span<const double> yValues() const noexcept { return _y; }

    // Pixel positions of the grid lines: those of the axes' ticks. Runs the tick algorithm,
    // which also updates the axis's unit and offset label.
    std::vector<double> xGrid(double width, const ViewTransform& transform) const;
    std::vector<double> yGrid(double height, const ViewTransform& transform) const;

    // Data value -> pixel over an area of that size under the view transform.
    PixelMapping mapping(QSizeF size, const ViewTransform& transform) const;

private:
    std::vector<double> _x;
    std::vector<double> _y;
};

}  // namespace sorvan::plot
