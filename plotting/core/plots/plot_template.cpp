/*
 * Holds the cursor position, starting at (NaN, NaN), and emits valueChanged only when a coordinate
 * really changes.
 */
#include "plotting/core/plots/plot_template.h"

#include <cmath>
#include <limits>

namespace sorvan::plot {

namespace {

bool sameValue(double a, double b)
{
    // NaN == NaN is false, so without the isnan test every repeated NaN would notify.
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

CursorPosition::CursorPosition(QObject* parent)
    : QObject(parent),
      _value(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN())
{}

void CursorPosition::setValue(QPointF value)
{
    if (sameValue(value.x(), _value.x()) && sameValue(value.y(), _value.y())) {
        return;
    }
    _value = value;
    emit valueChanged(value);
}

}  // namespace sorvan::plot
