/*
 * Maps an axis between values and pixels. The constructor brings the given range into the base
 * unit, generateTicks turns the visible part under the view's scale and translation into labelled
 * pixel positions, and getCurrentVal inverts that mapping for a pointer. generateTicks also
 * updates unit and offsetLabel, which later labels read.
 */
#include "plotting/core/plots/axis_data.h"

#include <cmath>

#include "plotting/core/utility/unit_and_ticks.h"

namespace sorvan::plot {

AxisData::AxisData(ValueRange given, QString name, QString unit) : name(std::move(name))
{
    const BaseUnit base = unitFilter(unit);
    _baseUnit = base.unit;
    baseUnitScaling = base.factor;
    range = usableRange({given.max * baseUnitScaling, given.min * baseUnitScaling});
    this->unit = _baseUnit;
}

TickMap AxisData::generateTicks(double length, double scale, double translation, bool flip)
{
    const double perTick = length / 120.0;
    // One tick per full 120 pixels, capped at a million; lengths under 120 pixels, NaN or infinity
    // give zero ticks, and 500 pixels gives 4.
    const std::int64_t count = std::isfinite(perTick) && perTick >= 1.0
                                   ? static_cast<std::int64_t>(std::min(std::trunc(perTick), 1.0e6))
                                   : 0;
    const double visibleSpan = (range.max - range.min) / scale;
    // The pixel translation, as a fraction of length, shifts the window by that part of its span:
    // range 0 to 10, scale 2, length 400 and translation 100 give span 5, shift 1.25 and window
    // 1.25 to 6.25.
    const double shift = visibleSpan * (translation / length);
    double visibleMin = 0.0;
    double visibleMax = 0.0;
    if (flip) {
        visibleMax = range.max + shift;
        visibleMin = visibleMax - visibleSpan;
    } else {
        visibleMin = range.min + shift;
        visibleMax = visibleMin + visibleSpan;
    }

    const Ticks ticks = getTicks(visibleMin, visibleMax, count);
    offsetLabel.clear();
    if (ticks.offset != 0.0) {
        offsetLabel = QStringLiteral("Offset: ") +
                      (ticks.offset > 0 ? QStringLiteral("+") : QString()) +
                      valueToLabel(ticks.offset);
    }
    const ScaledValues scaled = formatNumbers(ticks.ticks, _baseUnit);
    unit = scaled.unit;

    TickMap map;
    map.reserve(ticks.ticks.size());
    const double visible = visibleMax - visibleMin;
    for (std::size_t i = 0; i < ticks.ticks.size(); ++i) {
        const double value = ticks.ticks[i] + ticks.offset;
        // A flipped axis counts pixels from the high end.
        const double position = flip ? length * (1 - (value - visibleMin) / visible)
                                     : length * (value - visibleMin) / visible;
        map.emplace_back(position, labelText(scaled.values[i]));
    }
    return map;
}

QString AxisData::valueToLabel(double x) const
{
    const ScaledValue v = formatNumber(x, _baseUnit);
    return labelText(v.value) + QLatin1Char(' ') + v.unit;
}

double AxisData::getCurrentVal(double relative, double relativeTranslation, double scale,
                               bool flip) const
{
    const double delta = (relative - relativeTranslation) * (range.max - range.min) / scale;
    return flip ? range.max - delta : range.min + delta;
}

}  // namespace sorvan::plot
