/*
 * Picks tick positions for an axis and writes values with SI prefixes. getTicks rounds the step to
 * 1, 2.5, 5 or 10 times a power of ten, takes an offset when the range is narrow and far from
 * zero, and lists ticks measured from that offset. formatNumber and formatNumbers divide by a
 * power of 1000 found by engineeringExponent and name it through prefixFor. unitFilter strips a
 * known prefix from a unit name. Each table is a function-local static built once.
 */
#include "plotting/core/utility/unit_and_ticks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace sorvan::plot {

namespace {

// Computed as ln(x) / ln(10) on purpose: the epsilons below are tuned to it.
double log10Of(double x)
{
    return std::log(x) / std::log(10.0);
}

// Truncation of a finite double into the int64 range without overflow.
std::int64_t truncToInt(double x)
{
    // Just under 2^63, so the clamped value always converts to int64.
    constexpr double limit = 9.2e18;
    if (std::isnan(x)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::clamp(std::trunc(x), -limit, limit));
}

// Engineering exponent of a finite non-zero value.
std::int64_t engineeringExponent(double x)
{
    const double l = log10Of(std::fabs(x));
    if (l >= 0) {
        // The 1e-9 lifts quotients that land just below a whole number. For example, 4700 gives l
        // of about 3.67 and l/3 of about 1.22, so the exponent is 3.
        return 3 * truncToInt(l / 3 + 1e-9);
    }
    // trunc goes toward zero, so one is taken off for values below 1. For example, 0.0047 gives l
    // of about -2.33 and l/3 - 1 of about -1.78, which truncates to -1, so the exponent is -3.
    return 3 * truncToInt(l / 3 - 1 + 1e-9);
}

QString prefixFor(std::int64_t exponent, const QString& unit)
{
    const auto& table = siPrefixesGen();
    const auto it = table.find(exponent);
    if (it != table.end()) {
        return it->second + unit;
    }
    // Beyond yotta and yocto: the power itself in place of a prefix.
    const QString power = QStringLiteral("\u00d71e") + QString::number(exponent);
    // With no unit the power stands alone, as in ×1e27.
    return unit.isEmpty() ? power : power + QLatin1Char(' ') + unit;
}

bool usable(double x)
{
    // Zero has no exponent (its log is minus infinity), and neither do non-finite values, so both
    // are left unscaled.
    return x != 0.0 && std::isfinite(x);
}

}  // namespace

const std::vector<QString>& units()
{
    static const std::vector<QString> table = {
        QStringLiteral("s"),   QStringLiteral("#"),      QStringLiteral("Ohm"),
        QStringLiteral("eV"),  QStringLiteral("V"),      QStringLiteral("m"),
        QStringLiteral("A"),   QStringLiteral("Hz"),     QStringLiteral("N"),
        QStringLiteral("C"),   QStringLiteral("\u03a9"), QStringLiteral("\u00b0"),
        QStringLiteral("rad"), QStringLiteral("g"),      QStringLiteral("l"),
        QStringLiteral("T"),   QStringLiteral("K"),
    };
    return table;
}

const std::vector<std::pair<QString, double>>& siPrefixes()
{
    // Used for reading units: u and µ both mean micro, and k and K both mean kilo.
    static const std::vector<std::pair<QString, double>> table = {
        {QStringLiteral("m"), 1e-3},      {QStringLiteral("u"), 1e-6},
        {QStringLiteral("\u00b5"), 1e-6}, {QStringLiteral("n"), 1e-9},
        {QStringLiteral("p"), 1e-12},     {QStringLiteral("f"), 1e-15},
        {QStringLiteral("a"), 1e-18},     {QStringLiteral("z"), 1e-21},
        {QStringLiteral("y"), 1e-24},     {QStringLiteral("k"), 1e3},
        {QStringLiteral("K"), 1e3},       {QStringLiteral("M"), 1e6},
        {QStringLiteral("G"), 1e9},       {QStringLiteral("T"), 1e12},
        {QStringLiteral("P"), 1e15},      {QStringLiteral("E"), 1e18},
        {QStringLiteral("Z"), 1e21},      {QStringLiteral("Y"), 1e24},
    };
    return table;
}

const std::map<std::int64_t, QString>& siPrefixesGen()
{
    // Used for writing: one prefix per exponent, µ for micro, and an empty prefix for exponent 0.
    static const std::map<std::int64_t, QString> table = {
        {-3, QStringLiteral("m")},  {-6, QStringLiteral("\u00b5")}, {-9, QStringLiteral("n")},
        {-12, QStringLiteral("p")}, {-15, QStringLiteral("f")},     {-18, QStringLiteral("a")},
        {-21, QStringLiteral("z")}, {-24, QStringLiteral("y")},     {0, QString()},
        {3, QStringLiteral("k")},   {6, QStringLiteral("M")},       {9, QStringLiteral("G")},
        {12, QStringLiteral("T")},  {15, QStringLiteral("P")},      {18, QStringLiteral("E")},
        {21, QStringLiteral("Z")},  {24, QStringLiteral("Y")},
    };
    return table;
}

double powerOfTen(std::int64_t e)
{
    static constexpr std::array<double, 23> exact = {
        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
    };
    // Exponents 0 to 22 come from the table because each of those powers is exactly a double;
    // other exponents go through pow.
    if (e >= 0 && e < static_cast<std::int64_t>(exact.size())) {
        return exact[static_cast<std::size_t>(e)];
    }
    return std::pow(10.0, static_cast<double>(e));
}

std::int64_t getOrderOfMagnitude(double x)
{
    // Non-finite values count as order 0, and zero and ±1 as order 1.
    if (!std::isfinite(x)) {
        return 0;
    }
    if (x == 0.0 || std::fabs(x) == 1.0) {
        return 1;
    }
    // Roughly the count of digits before the point, counting a power of ten up. 250 gives
    // ceil(2.40) = 3, 100 gives ceil(2 + 1e-9) = 3, and 0.05 gives ceil(-1.30) = -1.
    return truncToInt(std::ceil(log10Of(std::fabs(x)) + 1e-9));
}

Ticks getTicks(double min, double max, std::int64_t count)
{
    const Ticks none;
    if (!std::isfinite(min) || !std::isfinite(max) || min == max) {
        return none;
    }
    // A reversed range or no room for a tick would make the loop below run
    // without end or give nonsense steps.
    if (count <= 0 || min > max) {
        return none;
    }
    // The step that would make exactly count intervals, before it is rounded to a nice value.
    const double rawStep = (max - min) / static_cast<double>(count);
    if (!std::isfinite(rawStep) || rawStep <= 0.0) {
        return none;
    }

    double l = log10Of(rawStep);
    if (l < 0 || std::isnan(l)) {
        // Below 1, one is taken off so that truncation acts as floor: a rawStep of 0.03 gives l of
        // -1.52, then -2.52, so e is -2.
        l -= 1;
    }
    const std::int64_t e = truncToInt(l);
    const double p = powerOfTen(e);
    const double r = std::round(rawStep / p);
    double factor = 10.0;
    // r is rawStep in units of p and picks the factor. For example, rawStep 37 gives p 10, r 4,
    // factor 5 and step 50.
    if (r <= 1.5) {
        factor = 1.0;
    } else if (r < 3.5) {
        factor = 2.5;
    } else if (r < 7.5) {
        factor = 5.0;
    }
    const double step = p * factor;
    if (!std::isfinite(step) || step <= 0.0) {
        return none;
    }

    // max + min may overflow where each half does not.
    double centre = (max + min) / 2;
    if (!std::isfinite(centre)) {
        centre = max / 2 + min / 2;
    }
    const double span = rawStep * static_cast<double>(count);
    double offset = 0.0;
    // An offset is taken only when the centre has at least three more digits than the span. For
    // 1000000 to 1000010, the orders are 7 and 2, so w is 2 and the offset is 10000 × 100 = 1e6.
    if (std::isfinite(span) && getOrderOfMagnitude(centre) - getOrderOfMagnitude(span) >= 3) {
        const std::int64_t w = getOrderOfMagnitude(span);
        // Truncated in doubles: an int64 could overflow for extreme ranges.
        const double leading = std::trunc(centre * std::pow(10.0, static_cast<double>(-w)));
        offset = leading * powerOfTen(w);
        if (!std::isfinite(offset)) {
            offset = 0.0;
        }
    }

    // The smallest multiple of step at or above min - offset; the 1e-9 keeps a min that already
    // lies on a multiple from moving up a step.
    const double first = step * std::ceil((min - offset) / step - 1e-9);
    if (!std::isfinite(first)) {
        return none;
    }
    // One step below the end of the range, so the last tick pushed stays within max - offset,
    // allowing 1e-9 of max for rounding. In the example above with count 5 and step 2, the ticks
    // are 0, 2, 4, 6, 8 and 10.
    const double limit = ((max + max * 1e-9) - offset) - step;
    // About count + 2 ticks fit; the cap and the progress test keep a step
    // that vanishes against the tick values from looping for ever.
    const std::int64_t cap = std::min<std::int64_t>(count, 1 << 16) * 2 + 4;
    Ticks result;
    result.offset = offset;
    result.ticks.push_back(first);
    while (result.ticks.back() <= limit && static_cast<std::int64_t>(result.ticks.size()) < cap) {
        const double next = result.ticks.back() + step;
        // Stops once step is too small to change the tick value, or the sum overflows.
        if (!(next > result.ticks.back()) || !std::isfinite(next)) {
            break;
        }
        result.ticks.push_back(next);
    }
    // The tick at zero carries the rounding of the additions (or is -0.0).
    for (double& tick : result.ticks) {
        if (std::fabs(tick) < step * 1e-9) {
            tick = 0.0;
        }
    }
    return result;
}

ScaledValue formatNumber(double x, const QString& unit)
{
    // Zero, NaN and infinities come back unchanged with the plain unit.
    if (!usable(x)) {
        return {x, unit};
    }
    const std::int64_t e = engineeringExponent(x);
    // For example, 4700 with V gives 4.7 and kV.
    return {x / powerOfTen(e), prefixFor(e, unit)};
}

ScaledValues formatNumbers(const std::vector<double>& values, const QString& unit)
{
    bool any = false;
    std::int64_t e = std::numeric_limits<std::int64_t>::min();
    for (double v : values) {
        if (usable(v)) {
            any = true;
            // One exponent for all values, the largest among the usable ones: 4700 and 12 in Hz
            // give 4.7 and 0.012 kHz.
            e = std::max(e, engineeringExponent(v));
        }
    }
    if (!any) {
        return {values, unit};
    }
    const double divisor = powerOfTen(e);
    ScaledValues result{{}, prefixFor(e, unit)};
    result.values.reserve(values.size());
    for (double v : values) {
        // Unusable values are divided too: zero stays zero, and infinities and NaN stay what they
        // were.
        result.values.push_back(v / divisor);
    }
    return result;
}

BaseUnit unitFilter(const QString& unit)
{
    const auto& known = units();
    // A bare base unit gets factor 1.
    if (std::find(known.begin(), known.end(), unit) != known.end()) {
        return {unit, 1.0};
    }
    for (const QString& base : known) {
        for (const auto& [prefix, factor] : siPrefixes()) {
            // Every prefix in the table is one character, so mid(1) leaves the base unit; kHz
            // gives Hz and 1e3.
            if (unit == prefix + base) {
                return {unit.mid(1), factor};
            }
        }
    }
    // Unknown units are kept whole with factor 1, as are prefixed forms of them.
    return {unit, 1.0};
}

}  // namespace sorvan::plot
