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

// The line of a line plot: the horizontal and vertical data with their axes. The thinning reads
// the points out of the arrays a piece at a time (they are not copied: a line of tens of
// millions of points would be held twice); the line has as many points as the shorter array.
class LineData : public LinePoints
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

    std::size_t size() const override { return _size; }
    void read(std::size_t offset, std::span<double> x, std::span<double> y) const override;

    // Pixel positions of the grid lines: those of the axes' ticks. Runs the tick algorithm,
    // which also updates the axis's unit and offset label.
    std::vector<double> xGrid(double width, const ViewTransform& transform) const;
    std::vector<double> yGrid(double height, const ViewTransform& transform) const;

    // Data value -> pixel over an area of that size under the view transform.
    PixelMapping mapping(QSizeF size, const ViewTransform& transform) const;

private:
    std::size_t _size = 0;
};

}  // namespace sorvan::plot
