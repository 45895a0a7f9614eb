#include "plotting/core/graph_widget/graph_data.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "array/expressions/expressions.h"
#include "common/bounded_text.h"
#include "plotting/core/utility/off_thread.h"

namespace sorvan::plot {

namespace {

// Whether the per-axis list takes every axis whole (and so drops none).
bool selectsAll(const nd::IndexList& perAxis, const std::vector<std::int64_t>& shape)
{
    if (perAxis.size() != shape.size()) {
        return false;
    }
    for (std::size_t k = 0; k < perAxis.size(); ++k) {
        const auto* s = std::get_if<nd::Slice>(&perAxis[k]);
        if (s == nullptr || s->start != 0 || (s->stop != -1 && s->stop < shape[k])) {
            return false;
        }
    }
    return true;
}

// Selects with the per-axis list, then averages over the given axes of the
// selection. One element left along the plotted axes stays an array of the
// reduced shape, so a plot of an extent-1 dimension still has its array.
nd::ndarray reduce(const nd::ndarray& a, const nd::IndexList& perAxis,
                   std::vector<std::int64_t> axes)
{
    // The whole array is shared, not copied: arrays are never changed once made, and a copy of
    // a large map would cost as much memory again.
    if (axes.empty() && selectsAll(perAxis, a.shapeRef())) {
        return a;
    }
    nd::ndarray selected = a.sliceArray(perAxis);
    if (axes.empty()) {
        return selected;
    }
    std::sort(axes.begin(), axes.end());
    axes.erase(std::unique(axes.begin(), axes.end()), axes.end());
    nd::NumberOrArray reduced = nd::mean(selected, axes);
    if (auto* array = std::get_if<nd::ndarray>(&reduced)) {
        return std::move(*array);
    }
    std::vector<std::int64_t> shape;
    const std::vector<std::int64_t>& full = selected.shapeRef();
    for (std::size_t k = 0; k < full.size(); ++k) {
        if (!std::binary_search(axes.begin(), axes.end(), static_cast<std::int64_t>(k))) {
            shape.push_back(full[k]);
        }
    }
    nd::ndarray out = nd::ndarray::fromShape(shape);
    out.flat().set(0, std::get<double>(reduced));
    return out;
}

std::string countText(std::size_t n)
{
    return std::to_string(n);
}

}  // namespace

GraphData::GraphData(std::vector<nd::ndarray> arrays, std::vector<QString> names,
                     std::vector<QString> units, bool fft)
    : arrays(std::move(arrays)), names(std::move(names)), units(std::move(units)), fft(fft)
{
    // Every name and unit the views show comes from here: a file's texts are bounded once,
    // before they reach a label, a title or a tool tip.
    for (std::vector<QString>* texts : {&this->names, &this->units}) {
        for (QString& text : *texts) {
            text = boundedText(text);
        }
    }
}

PlotData GraphData::generatePlotData(const AxisDescriptorList& descriptors) const
{
    if (arrays.empty() || names.size() != arrays.size() || units.size() != arrays.size()) {
        throw std::invalid_argument(
            "Graph data needs the values array last, with a name and a "
            "unit for every array.");
    }
    const std::size_t n = descriptors.size();
    if (n + 1 != arrays.size()) {
        throw std::invalid_argument("The axis selection has " + countText(n) + " entries for " +
                                    countText(arrays.size() - 1) + " coordinate arrays.");
    }
    const nd::ndarray& values = arrays.back();
    if (values.ndim() != static_cast<std::int64_t>(n)) {
        throw std::invalid_argument("The axis selection has " + countText(n) +
                                    " entries for values of rank " + std::to_string(values.ndim()) +
                                    ".");
    }

    // Selections per descriptor index; entry i belongs to values axis n-1-i.
    std::optional<std::size_t> x;
    std::optional<std::size_t> y;
    std::vector<std::int64_t> averaged;
    nd::IndexList perAxis(n, nd::Slice(0, -1));
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t axis = n - 1 - i;
        if (const auto* slice = std::get_if<nd::Slice>(&descriptors[i])) {
            perAxis[axis] = *slice;
            averaged.push_back(static_cast<std::int64_t>(axis));
        } else if (isXAxis(descriptors[i])) {
            if (x) {
                throw std::invalid_argument("The axis selection holds more than one x axis.");
            }
            x = i;
        } else {
            if (y) {
                throw std::invalid_argument("The axis selection holds more than one y axis.");
            }
            y = i;
        }
    }
    if (!x && !y) {
        throw std::runtime_error("No Axis to Plot, this should not happen.");
    }

    // A coordinate array is used as it is when one-dimensional, else reduced
    // like the values, plus the given axes.
    auto coordinate = [&](std::size_t i, std::vector<std::int64_t> extra) -> nd::ndarray {
        const nd::ndarray& c = arrays[i];
        if (c.ndim() == 1) {
            return c;
        }
        if (c.shapeRef() != values.shapeRef()) {
            throw std::invalid_argument("Coordinate array " + countText(i) +
                                        " is neither one-dimensional nor of the values' shape.");
        }
        extra.insert(extra.end(), averaged.begin(), averaged.end());
        return reduce(c, perAxis, std::move(extra));
    };
    auto reducedValues = [&]() -> nd::ndarray {
        if (values.ndim() == 1) {
            return values;
        }
        return reduce(values, perAxis, averaged);
    };

    const std::size_t v = n;  // index of the values' name and unit
    if (x && y) {
        nd::ndarray xs = coordinate(*x, {static_cast<std::int64_t>(n - 1 - *y)});
        nd::ndarray ys = coordinate(*y, {static_cast<std::int64_t>(n - 1 - *x)});
        nd::ndarray data = reduce(values, perAxis, averaged);
        // The values themselves (perhaps transposed): the same numbers.
        const bool sameNumbers = !fft && data.handle() == values.handle();
        if (*y < *x) {
            // The vertical dimension always comes first.
            data = data.T();
        }
        if (fft) {
            data = nd::rFFT2(data);
            if (data.size() > 0) {
                data.flat().set(0, 0.0);
            }
        }
        PlotData plot({xs, ys, data}, {names[*x], names[*y], names[v]},
                      {units[*x], units[*y], units[v]});
        if (sameNumbers) {
            plot.valuesRange = valuesRange;
        }
        return plot;
    }
    if (y) {
        nd::ndarray data = reducedValues();
        nd::ndarray ys = coordinate(*y, {});
        if (fft) {
            data = nd::rFFT(data);
        }
        return PlotData({data, ys}, {names[v], names[*y]}, {units[v], units[*y]});
    }
    nd::ndarray xs = coordinate(*x, {});
    nd::ndarray data = reducedValues();
    if (fft) {
        data = nd::rFFT(data);
        if (data.size() > 0) {
            data.flat().set(0, 0.0);
        }
        // The coordinates are cut to the transform's length, not turned into
        // frequencies.
        xs = xs.sliceArray({nd::Slice(0, data.size())});
    }
    return PlotData({xs, data}, {names[*x], names[v]}, {units[*x], units[v]});
}

std::vector<AxisMenuDataItemRaw> GraphData::axisMenuItems() const
{
    std::vector<AxisMenuDataItemRaw> items;
    if (arrays.empty()) {
        return items;
    }
    const std::size_t n = arrays.size() - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const nd::ndarray& c = arrays[i];
        nd::ndarray line = c;
        if (c.ndim() != 1) {
            nd::IndexList index;
            for (std::int64_t k = 0; k < c.ndim(); ++k) {
                if (k == static_cast<std::int64_t>(n - 1 - i)) {
                    index.emplace_back(nd::Slice(0, -1));
                } else {
                    index.emplace_back(std::int64_t{0});
                }
            }
            line = c.sliceArray(index);
        }
        items.push_back({line, i < names.size() ? names[i] : QString(),
                         i < units.size() ? units[i] : QString()});
    }
    return items;
}

PlotData::PlotData(std::vector<nd::ndarray> arrays, std::vector<QString> names,
                   std::vector<QString> units)
    : GraphData(std::move(arrays), std::move(names), std::move(units), false)
{
    const auto& a = this->arrays;
    if (a.size() == 3) {
        xRange = usableRange(return_min_max_nan_compat(a[0]));
        yRange = usableRange(return_min_max_nan_compat(a[1]));
        return;
    }
    if (!a.empty()) {
        xRange = usableRange(finiteValueRange(a[0]));
    }
    if (a.size() >= 2) {
        yRange = usableRange(finiteValueRange(a[1]));
    }
}

PlotData updateGraphWidget(const AxisDescriptorList& descriptors, const GraphData& graphData)
{
    return graphData.generatePlotData(descriptors);
}

ValueRange finiteValueRange(const nd::ndarray& a)
{
    if (a.size() == 0) {
        return {1.0, 0.0};
    }
    const NumberRange finite = nd::finiteRange(a, runOnIdleWorkers);
    return {finite.highest, finite.lowest};
}

ValueRange return_min_max_nan_compat(const nd::ndarray& a)
{
    // An infinity is passed over as NaN is: as an unwritten point.
    const std::int64_t s = a.size();
    if (a.ndim() == 1 && s > 0 && !std::isfinite(a.flat().get(s - 1))) {
        const double a0 = a.flat().get(0);
        if (!std::isfinite(a0)) {
            return {1.0, 0.0};
        }
        const double a1 = s > 1 ? a.flat().get(1) : std::nan("");
        if (!std::isfinite(a1)) {
            return {a0 + 1, a0};
        }
        const double end = a0 + (a1 - a0) * static_cast<double>(s - 1);
        if (!std::isfinite(end)) {
            // A step too large to be extended over all points.
            return finiteValueRange(a);
        }
        // A downward sweep ends below its first point.
        return end >= a0 ? ValueRange{end, a0} : ValueRange{a0, end};
    }
    return finiteValueRange(a);
}

ValueRange usableRange(ValueRange range)
{
    if (std::isnan(range.max) || std::isnan(range.min)) {
        return range;
    }
    if (range.max < range.min) {
        std::swap(range.max, range.min);
    }
    if (range.max == range.min) {
        const double v = range.max;
        if (v == 0.0) {
            return {1.0, -1.0};
        }
        return {v + 0.1 * std::fabs(v), v - 0.1 * std::fabs(v)};
    }
    return range;
}

bool samePlotData(const PlotData& a, const PlotData& b)
{
    if (a.arrays.size() != b.arrays.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.arrays.size(); ++i) {
        if (a.arrays[i].handle() != b.arrays[i].handle()) {
            return false;
        }
    }
    return a.names == b.names && a.units == b.units && a.xRange == b.xRange && a.yRange == b.yRange;
}

}  // namespace sorvan::plot
