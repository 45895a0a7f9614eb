/*
 * Adapts two arrays and their axes to the line thinning. The constructor fixes the point count at
 * the shorter array, and read copies slices out of the flattened arrays as they are asked for. The
 * range, grid and mapping methods turn the axes' base-unit ranges and the view transform into
 * pixel terms.
 */
#include "plotting/core/plots/line_data.h"

#include <algorithm>

namespace sorvan::plot {

namespace {

// Keeps only the tick positions, in the map's iteration order, and drops their labels.
std::vector<double> positions(const TickMap& ticks)
{
    std::vector<double> out;
    out.reserve(ticks.size());
    for (const auto& [position, label] : ticks) {
        out.push_back(position);
    }
    return out;
}

}  // namespace

LineData::LineData(nd::ndarray xData, nd::ndarray yData, std::shared_ptr<AxisData> xAxis,
                   std::shared_ptr<AxisData> yAxis)
    : xData(std::move(xData)),
      yData(std::move(yData)),
      xAxis(std::move(xAxis)),
      yAxis(std::move(yAxis))
{
    // A malformed file can give a scale of another length than its data: the line ends with the
    // shorter one.
    _size = static_cast<std::size_t>(std::min(this->xData.size(), this->yData.size()));
}

void LineData::read(std::size_t offset, std::span<double> x, std::span<double> y) const
{
    // Both arrays are read at the same offset, so x and y stay paired, and the spans' lengths set
    // how many points are read.
    xData.flat().read(static_cast<std::int64_t>(offset), x);
    yData.flat().read(static_cast<std::int64_t>(offset), y);
}

double LineData::xMin() const
{
    return xAxis->range.min / xAxis->baseUnitScaling;
}

double LineData::dx() const
{
    // For example, a base-unit range of 0 to 2000 with a scaling of 1000 gives a dx of 2.
    return (xAxis->range.max - xAxis->range.min) / xAxis->baseUnitScaling;
}

double LineData::yMin() const
{
    return yAxis->range.min / yAxis->baseUnitScaling;
}

double LineData::dy() const
{
    return (yAxis->range.max - yAxis->range.min) / yAxis->baseUnitScaling;
}

std::vector<double> LineData::xGrid(double width, const ViewTransform& transform) const
{
    return positions(xAxis->generateTicks(width, transform.scaleX(), -transform.translateX()));
}

std::vector<double> LineData::yGrid(double height, const ViewTransform& transform) const
{
    return positions(
        yAxis->generateTicks(height, transform.scaleY(), transform.translateY(), true));
}

PixelMapping LineData::mapping(QSizeF size, const ViewTransform& transform) const
{
    // The ranges are passed in dataset units, the same units read yields, so the mapping turns raw
    // array values straight into pixels.
    return PixelMapping::of(xMin(), dx(), yMin(), dy(), size.width(), size.height(),
                            transform.scaleX(), transform.scaleY(), transform.translateX(),
                            transform.translateY());
}

}  // namespace sorvan::plot
