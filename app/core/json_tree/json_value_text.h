#pragma once

#include <QString>

#include <cstdint>

namespace sorvan::app {

// The text of a JSON real as the tree shows it: the shortest decimal that reads back as the same
// value, always with a fraction or an exponent ("1.0", "0.25", "-0.0"); the exponent form from
// 1e21 upwards and below 1e-6 in magnitude ("1e+21", "1.5e-7").
QString realValueText(double value);

// The text of a JSON integer: decimal.
inline QString integerValueText(int64_t value)
{
    return QString::number(value);
}

}  // namespace sorvan::app
