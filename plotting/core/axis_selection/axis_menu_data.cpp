/*
 * Holds the state of an axis menu: one item per data dimension, each with a role (x, y, single
 * slice or averaged range) and two sliders over that dimension's values. setRole and the sliders
 * change items only. updateData then rebuilds the descriptors, repairs role clashes by comparing
 * with the list stored at the previous update, and stores the result.
 */
#include "plotting/core/axis_selection/axis_menu_data.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "plotting/core/utility/number_text.h"

namespace sorvan::plot {

namespace {

std::int64_t truncIndex(double value)
{
    // Non-finite values map to index 0; others truncate toward zero and are clamped inside the
    // int64 range before the cast, e.g. 2.9 gives 2 and -0.5 gives 0.
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::clamp(std::trunc(value), -9.0e18, 9.0e18));
}

bool holdsKind(const AxisDescriptorList& list, const AxisDescriptor& sample)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const AxisDescriptor& d) { return sameKind(d, sample); });
}

}  // namespace

double SliderData::valueAt(std::int64_t index) const
{
    const std::int64_t n = count();
    // With no values the result is NaN; otherwise the index is clamped, e.g. index 10 with 4
    // values reads the value at 3.
    if (n <= 0) {
        return std::nan("");
    }
    return values.flat().get(std::clamp<std::int64_t>(index, 0, n - 1));
}

QString SliderData::labelAt(std::int64_t index) const
{
    return defaultDecimalText(valueAt(index)) + QLatin1Char(' ') + unit;
}

bool SliceSliderData::setSliderValue(double value)
{
    // Truncates and clamps to the last index, e.g. 3.7 with 3 values gives 2; reports whether the
    // index moved.
    const std::int64_t next =
        std::clamp<std::int64_t>(truncIndex(value), 0, std::max<std::int64_t>(count() - 1, 0));
    if (next == index) {
        return false;
    }
    index = next;
    return true;
}

QString AverageSliderData::label_min() const
{
    return labelAt(truncIndex(selectectedValues.first));
}

QString AverageSliderData::label_max() const
{
    return labelAt(truncIndex(selectectedValues.second));
}

void AverageSliderData::setSliderValues(double start, double end)
{
    const double top = maximum();
    // Both ends are clamped to 0 .. maximum(), non-finite ends become 0, and reversed ends are
    // swapped, so (5, 1) is stored as (1, 5).
    auto inside = [top](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, top) : 0.0; };
    start = inside(start);
    end = inside(end);
    selectectedValues = {std::min(start, end), std::max(start, end)};
}

// Starts with the whole range selected, from the first index to the last.
AverageSliderData::AverageSliderData(nd::ndarray values, QString unit)
    : SliderData(std::move(values), std::move(unit)),
      selectectedValues(0.0, static_cast<double>(count() - 1))
{}

AxisMenuItemData::AxisMenuItemData(const std::vector<AxisMenuDataItemRaw>& rawItems, std::size_t i)
    : sliceSliderData(rawItems.at(i).values, rawItems.at(i).unit),
      averageSliderData(rawItems.at(i).values, rawItems.at(i).unit),
      _graphData(rawItems.at(i))
{
    // Default roles: the first dimension is x, the second y, all others averaged.
    axisData.state = i == 0 ? AxisState::xAxis : i == 1 ? AxisState::yAxis : AxisState::average;
    axisData.axisCount = static_cast<std::int64_t>(rawItems.size());
}

AxisDescriptor AxisMenuItemData::descriptor() const
{
    switch (axisData.state) {
        case AxisState::xAxis:
            return XAxis{};
        case AxisState::yAxis:
            return YAxis{};
        case AxisState::slice:
            return nd::Slice(sliceSliderData.index, sliceSliderData.index + 1);
        case AxisState::average:
            break;
    }
    // The selected ends are truncated and the upper one is made exclusive, e.g. 1.4 .. 3.8 gives
    // Slice(1, 4).
    return nd::Slice(truncIndex(averageSliderData.selectectedValues.first),
                     truncIndex(averageSliderData.selectectedValues.second) + 1);
}

AxisMenuData::AxisMenuData(std::vector<AxisMenuDataItemRaw> rawItems)
    : _rawItems(std::move(rawItems))
{
    _items.reserve(_rawItems.size());
    for (std::size_t i = 0; i < _rawItems.size(); ++i) {
        _items.emplace_back(_rawItems, i);
        // These starting descriptors are what the first updateData compares with.
        _descriptors.push_back(_items.back().descriptor());
    }
}

bool AxisMenuData::setRole(std::size_t i, AxisState role)
{
    AxisMenuItemData& item = _items.at(i);
    // Only the role changes; the stored descriptors stay as they were until updateData.
    if (item.axisData.state == role || !item.axisData.isRoleEnabled(role)) {
        return false;
    }
    item.axisData.state = role;
    return true;
}

bool AxisMenuData::updateData()
{
    const AxisDescriptorList& old = _descriptors;
    AxisDescriptorList next;
    next.reserve(_items.size());
    for (const AxisMenuItemData& item : _items) {
        next.push_back(item.descriptor());
    }

    std::optional<std::size_t> changed;
    // changed ends as the last position whose kind differs from the stored list.
    for (std::size_t i = 0; i < std::min(next.size(), old.size()); ++i) {
        if (!sameKind(next[i], old[i])) {
            changed = i;
        }
    }

    // The plotted axis of the old list that the user did not just touch.
    auto previous = [&](const AxisDescriptor& sample) -> std::optional<std::size_t> {
        for (std::size_t p : getIndexes(old, sample)) {
            if (p != changed) {
                return p;
            }
        }
        return std::nullopt;
    };
    auto setState = [&](std::size_t p, AxisState state) {
        _items[p].axisData.state = state;
        next[p] = _items[p].descriptor();
    };

    const std::vector<std::size_t> xs = getIndexes(next, XAxis{});
    const std::vector<std::size_t> ys = getIndexes(next, YAxis{});
    if (xs.size() >= 2) {
        if (const auto p = previous(XAxis{})) {
            // Example: stored [x, y, average] with item 2 set to x gives [x, y, x]. Item 0 is the
            // other x, and since a y exists it becomes average: [average, y, x].
            setState(*p, holdsKind(old, YAxis{}) ? AxisState::average : AxisState::yAxis);
        }
    } else if (ys.size() >= 2) {
        if (const auto p = previous(YAxis{})) {
            setState(*p, holdsKind(old, XAxis{}) ? AxisState::average : AxisState::xAxis);
        }
    } else if (changed && isXAxis(old[*changed]) && isSlice(next[*changed]) && ys.size() == 1) {
        // The remaining plotted axis becomes the horizontal one.
        setState(ys.front(), AxisState::xAxis);
    }

    const bool plotted = holdsKind(next, XAxis{}) || holdsKind(next, YAxis{});
    // Example: stored [x, average] with item 0 set to average leaves nothing plotted, so item 0
    // returns to x and false is returned.
    if (!next.empty() && !plotted && changed) {
        // Nothing left to plot: the axis keeps the plotted role it had.
        setState(*changed, isXAxis(old[*changed]) ? AxisState::xAxis : AxisState::yAxis);
        _descriptors = std::move(next);
        return false;
    }
    _descriptors = std::move(next);
    return true;
}

}  // namespace sorvan::plot
