/*
 * Implements Number, which holds either an int64_t or a double, with conversion, text form,
 * equality and hashing that treat an integer and a real standing for the same whole number alike.
 * exactInteger decides when a double is exactly an int64_t; both equality and hash use it, so
 * numbers that compare equal also hash equally.
 */
#include "service_client/model/number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

namespace brannoc {

namespace {

// The integer a real stands for exactly, if any.
std::optional<int64_t> exactInteger(double d)
{
    // 2.5, NaN and the infinities stand for no integer.
    if (!std::isfinite(d) || d != std::trunc(d))
        return std::nullopt;
    // The bounds are exactly -2^63 and 2^63; 2^63 itself is excluded, so the cast below stays in
    // range.
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<int64_t>(d);
}

}  // namespace

int64_t Number::toInteger() const
{
    if (isInteger())
        return std::get<int64_t>(_v);
    const double d = std::get<double>(_v);
    // Reals truncate toward zero (-2.7 gives -2); NaN and infinities give 0.
    return std::isfinite(d) ? static_cast<int64_t>(d) : 0;
}

double Number::toDouble() const
{
    return isInteger() ? static_cast<double>(std::get<int64_t>(_v)) : std::get<double>(_v);
}

std::string Number::toString() const
{
    if (isInteger())
        return std::to_string(std::get<int64_t>(_v));
    const double d = std::get<double>(_v);
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "INF" : "-INF";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string out(buf, res.ptr);
    // The shortest form prints 3.0 as "3", so ".0" is appended to keep it recognizable as a real;
    // "1e+20" already has an exponent and is left as is.
    if (out.find_first_of(".eE") == std::string::npos)
        out += ".0";
    return out;
}

bool Number::operator==(const Number& other) const
{
    if (isInteger() && other.isInteger())
        return std::get<int64_t>(_v) == std::get<int64_t>(other._v);
    if (isReal() && other.isReal()) {
        const double a = std::get<double>(_v), b = std::get<double>(other._v);
        // NaN counts as equal to NaN here, unlike with plain ==, so models holding NaN can compare
        // equal.
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    // Mixed case: 3 equals 3.0, but 3 does not equal 3.5 or NaN.
    const int64_t i = isInteger() ? std::get<int64_t>(_v) : std::get<int64_t>(other._v);
    const double d = isReal() ? std::get<double>(_v) : std::get<double>(other._v);
    const auto exact = exactInteger(d);
    return exact && *exact == i;
}

size_t Number::hash() const
{
    if (isInteger())
        return std::hash<int64_t>()(std::get<int64_t>(_v));
    const double d = std::get<double>(_v);
    // A whole real hashes as its integer, so 3.0 and 3 get the same hash, as operator== requires.
    if (auto exact = exactInteger(d))
        return std::hash<int64_t>()(*exact);
    // Every NaN gets one fixed hash, matching NaN == NaN above.
    if (std::isnan(d))
        return 0x7ff8;
    return std::hash<double>()(d);
}

std::ostream& operator<<(std::ostream& os, const Number& n)
{
    return os << n.toString();
}

}  // namespace brannoc
