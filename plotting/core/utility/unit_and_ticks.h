#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <QString>

#include "plotting/core/utility/number_text.h"

// Numeric helpers behind every plot axis: tick positions with a common offset,
// engineering-prefix scaling and the parsing of unit texts.
namespace sorvan::plot {

// The 17 known base units, in lookup order.
const std::vector<QString>& units();
// The 18 prefixes a unit text may start with, in lookup order ("u" and "µ"
// both mean micro, "k" and "K" both kilo).
const std::vector<std::pair<QString, double>>& siPrefixes();
// Engineering exponent -> the prefix written for it (micro as "µ", kilo as "k").
const std::map<std::int64_t, QString>& siPrefixesGen();

struct Ticks
{
    // A tick t marks the value t + offset.
    double offset = 0.0;
    // Empty when the axis has no ticks.
    std::vector<double> ticks;
};

// Ticks at simple multiples of a power of ten over [min, max], about count of
// them. A count of 0 or less, a reversed, equal or non-finite range give none.
Ticks getTicks(double min, double max, std::int64_t count);

// Digits before the decimal point of |x|: 5 -> 1, 10 -> 2, 1000 -> 4, 0.5 -> 0,
// 0.05 -> -1; 0 and 1 give 1. A non-finite x gives 0.
std::int64_t getOrderOfMagnitude(double x);

struct ScaledValue
{
    double value = 0.0;
    QString unit;
};

struct ScaledValues
{
    std::vector<double> values;
    QString unit;
};

// x scaled into [1, 1000) with the matching prefix before unit: (0.5, "V") ->
// (500, "mV"). 0, NaN and infinities come back unchanged.
ScaledValue formatNumber(double x, const QString& unit);

// All values scaled by the one prefix that the value of largest magnitude
// needs, so that the tick labels of an axis share it.
ScaledValues formatNumbers(const std::vector<double>& values, const QString& unit);

struct BaseUnit
{
    QString unit;
    // A value in the given unit times factor is the value in the base unit.
    double factor = 1.0;
};

// "mV" -> ("V", 0.001), "KK" -> ("K", 1000), "K" -> ("K", 1.0); unknown
// units come back unchanged with factor 1.0.
BaseUnit unitFilter(const QString& unit);

// 10^e: exact for the powers a double holds exactly, the library's power else.
double powerOfTen(std::int64_t e);

}  // namespace sorvan::plot
