#pragma once

#include <utility>
#include <vector>

#include <QString>

#include "plotting/core/graph_widget/graph_data.h"

namespace sorvan::plot {

// Tick pixel positions with their label texts, in tick order.
using TickMap = std::vector<std::pair<double, QString>>;

// One axis of a plot: its value range in the base unit, name and unit, and
// the mapping between values and pixels under the current view. (Not the
// selection state of axis_selection/axis_menu_data.h.)
class AxisData
{
public:
    // range is (max, min) in the given unit; it is scaled to the base unit,
    // ordered, and a constant is widened by a tenth of its magnitude on each
    // side (0 to (1, -1)).
    AxisData(ValueRange range, QString name, QString unit);

    ValueRange range;
    QString name;
    // The base unit until the first generateTicks, then the prefixed unit of
    // the current ticks.
    QString unit;
    double baseUnitScaling = 1.0;
    // "Offset: +12.34 kV", empty when the ticks need no offset.
    QString offsetLabel;

    const QString& baseUnit() const noexcept { return _baseUnit; }

    // Ticks of the visible part of the axis, one per 120 pixels of length.
    // The horizontal axis passes (width, sx, -tx), the vertical one
    // (height, sy, ty, true). Sets unit and offsetLabel.
    TickMap generateTicks(double length, double scale, double translation, bool flip = false);

    // A value in the base unit with prefix and unit: 0.0015 V -> "1.5 mV".
    QString valueToLabel(double x) const;

    // The value under a pointer: position and view translation as fractions
    // of the plot area's size along this axis, and the view scale.
    double getCurrentVal(double relative, double relativeTranslation, double scale,
                         bool flip = false) const;

private:
    QString _baseUnit;
};

}  // namespace sorvan::plot
