#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <QString>

#include "array/base/ndarray.h"
#include "plotting/core/axis_selection/axis_descriptor.h"

// The model of a graph's axis selection menu: the role of every axis of the
// dataset, the slider positions, and the descriptor list made from them.
namespace sorvan::plot {

// One axis of the dataset as the menu sees it.
struct AxisMenuDataItemRaw
{
    nd::ndarray values;  // one-dimensional coordinates along the axis
    QString name;
    QString unit;
};

// The role of one axis; the order is fixed.
enum class AxisState { xAxis, yAxis, slice, average };

namespace selection {

// The role of one axis of the selection menu and how many axes the graph has.
// (Not the plot axis of plots/axis_data.h.)
struct AxisData
{
    AxisState state = AxisState::xAxis;
    std::int64_t axisCount = 0;

    // With a single axis only the plotted roles are offered.
    bool isRoleEnabled(AxisState role) const noexcept
    {
        return axisCount > 1 || role == AxisState::xAxis || role == AxisState::yAxis;
    }
};

}  // namespace selection

struct SliderData
{
    SliderData(nd::ndarray values, QString unit) : values(std::move(values)), unit(std::move(unit))
    {}

    nd::ndarray values;
    QString unit;

    std::int64_t count() const noexcept { return values.size(); }
    // The coordinate at an index, clamped to the axis; NaN for an empty axis.
    double valueAt(std::int64_t index) const;
    // The coordinate as the sliders show it: "3.0 V".
    QString labelAt(std::int64_t index) const;
};

// The cut position of a sliced axis.
struct SliceSliderData : SliderData
{
    using SliderData::SliderData;

    std::int64_t index = 0;

    QString label() const { return labelAt(index); }
    // The slider runs over 0 .. count - 1 with count divisions.
    double maximum() const noexcept { return count() > 0 ? static_cast<double>(count() - 1) : 0.0; }
    std::int64_t divisions() const noexcept { return count(); }
    // Takes a slider value, truncated to an index inside the axis; true when
    // the index changed.
    bool setSliderValue(double value);
};

// The index range of an averaged axis, as the range slider gives it.
struct AverageSliderData : SliderData
{
    // Starts over the whole axis.
    AverageSliderData(nd::ndarray values, QString unit);

    std::pair<double, double> selectectedValues{0.0, 0.0};

    QString label_min() const;
    QString label_max() const;
    double maximum() const noexcept { return count() > 0 ? static_cast<double>(count() - 1) : 0.0; }
    std::int64_t divisions() const noexcept { return count() > 0 ? count() - 1 : 0; }
    // Takes the range slider's pair, kept inside the axis and in order.
    void setSliderValues(double start, double end);
};

// The menu's data of one axis.
class AxisMenuItemData
{
public:
    AxisMenuItemData(const std::vector<AxisMenuDataItemRaw>& rawItems, std::size_t i);

    const AxisMenuDataItemRaw& graphData() const noexcept { return _graphData; }
    const QString& label() const noexcept { return _graphData.name; }

    // The descriptor of the current role: XAxis, YAxis, Slice(index, index + 1)
    // for a slice, Slice(start, end + 1) of the truncated range for an average.
    AxisDescriptor descriptor() const;

    selection::AxisData axisData;
    SliceSliderData sliceSliderData;
    AverageSliderData averageSliderData;

private:
    AxisMenuDataItemRaw _graphData;
};

class AxisMenuData
{
public:
    // Axis 0 starts on x, axis 1 on y, every further axis averaged whole.
    explicit AxisMenuData(std::vector<AxisMenuDataItemRaw> rawItems);

    const std::vector<AxisMenuDataItemRaw>& rawItems() const noexcept { return _rawItems; }
    const std::vector<AxisMenuItemData>& items() const noexcept { return _items; }
    std::vector<AxisMenuItemData>& items() noexcept { return _items; }
    const AxisDescriptorList& descriptors() const noexcept { return _descriptors; }

    // What a role button does: sets the role of axis i unless it already has
    // it or the role is disabled. True when the role changed; the caller then
    // runs its change callback, which calls updateData().
    bool setRole(std::size_t i, AxisState role);

    // Recomputes the descriptors from the roles and repairs the selection so
    // that it keeps at most one x and one y axis. A change that would leave
    // neither an x nor a y axis is refused: that axis gets its previous role
    // back and false is returned.
    bool updateData();

private:
    std::vector<AxisMenuDataItemRaw> _rawItems;
    std::vector<AxisMenuItemData> _items;
    AxisDescriptorList _descriptors;
};

}  // namespace sorvan::plot
