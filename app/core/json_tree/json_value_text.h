#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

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

// Room for the longest text of a real or an integer.
constexpr size_t kNumberTextRoom = 48;
// The same texts written into `out` (at least kNumberTextRoom bytes), without allocating.
std::string_view writeRealText(double value, char* out);
std::string_view writeIntegerText(int64_t value, char* out);

}  // namespace sorvan::app
