#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "array/base/ndarray.h"
#include "plotting/core/axis_selection/axis_descriptor.h"
#include "plotting/core/axis_selection/axis_menu_data.h"

namespace sorvan::plot {

class PlotData;

// A (maximum, minimum) pair of values along one plot axis.
struct ValueRange
{
    double max = 0.0;
    double min = 0.0;

    friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

// The input of a graph: for a dataset of rank n, n coordinate arrays and the
// values array last. Coordinate array i runs along axis n-1-i of the values
// (the dataset's dimensions in reverse order); it is one-dimensional or has
// the values' shape. names and units are parallel to arrays; the constructor cuts texts longer
// than kShownTextLength (boundedText), as they come from the file.
class GraphData
{
public:
    GraphData() = default;
    GraphData(std::vector<nd::ndarray> arrays, std::vector<QString> names,
              std::vector<QString> units, bool fft = false);

    std::vector<nd::ndarray> arrays;
    std::vector<QString> names;
    std::vector<QString> units;
    // The FFT view; toggled by the graph.
    bool fft = false;
    // The highest and lowest number among the values (the last array), where they are known
    // (the reader finds them on its way, NaN passed over): a colour mesh of the values then needs
    // no pass of its own to find them, unless an end is infinite. The reduction keeps them while
    // it plots the very values.
    std::optional<ValueRange> valuesRange;

    // Reduces the values and coordinates by the descriptor list (one entry per
    // coordinate array, in the same order) into plot-ready arrays. The arrays
    // of this GraphData are never changed. Raises on a list that cannot be
    // plotted ("No Axis to Plot, this should not happen.") and passes the
    // array library's errors through.
    PlotData generatePlotData(const AxisDescriptorList& descriptors) const;

    // The axis menu's items: each coordinate array as one-dimensional values
    // along its own axis (index 0 of every other axis when it has the values'
    // shape), with its name and unit.
    std::vector<AxisMenuDataItemRaw> axisMenuItems() const;
};

// Plot-ready arrays: [horizontal data, vertical data] for a line plot,
// [x coordinates, y coordinates, values] (values with the vertical dimension
// first) for a colour mesh; names and units in the same order.
class PlotData : public GraphData
{
public:
    // Empty: no arrays, both ranges (0, 0).
    PlotData() = default;
    // Computes the ranges from the arrays.
    PlotData(std::vector<nd::ndarray> arrays, std::vector<QString> names,
             std::vector<QString> units);

    ValueRange xRange;
    ValueRange yRange;
};

// Plot data are values whose arrays are shared references: the same arrays (the same native
// arrays, not equal ones) with the same names, units and ranges are the same plot data, which a
// plot shows once.
bool samePlotData(const PlotData& a, const PlotData& b);

// The job function of a graph's job runner.
PlotData updateGraphWidget(const AxisDescriptorList& descriptors, const GraphData& graphData);

// The range of a coordinate array of a sweep still being recorded, whose
// unwritten tail is NaN: extended linearly from its first step over all its
// points. Other arrays give their finiteValueRange. An infinity counts as a NaN. The
// result is ordered (maximum >= minimum) also for a downward sweep.
ValueRange return_min_max_nan_compat(const nd::ndarray& a);

// The (maximum, minimum) of an array's finite elements (NaN and infinities
// passed over): every range a plot starts from. NaN for an array without a
// finite element, (1, 0) for an empty one.
ValueRange finiteValueRange(const nd::ndarray& a);

// A range axes and painters can divide by: ordered, and a constant widened by
// a tenth of its magnitude on each side (0 to (1, -1)). NaN ends stay.
ValueRange usableRange(ValueRange range);

}  // namespace sorvan::plot
