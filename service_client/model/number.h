#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <variant>

namespace brannoc {

// A JSON number that stays what it was read or set as: an integer or a real.
// Equality is numeric, so the integer 5 equals the real 5.0 (and hashes alike).
class Number
{
public:
    Number() : _v(int64_t{0}) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) Number(I value) : _v(static_cast<int64_t>(value)) {}
    template <std::floating_point F>
    Number(F value) : _v(static_cast<double>(value))
    {}

    bool isInteger() const { return std::holds_alternative<int64_t>(_v); }
    bool isReal() const { return !isInteger(); }
    int64_t toInteger() const;  // truncates a real
    double toDouble() const;

    std::string toString() const;

    // NaN equals NaN here so that values holding it stay equal to themselves.
    bool operator==(const Number& other) const;
    size_t hash() const;

private:
    std::variant<int64_t, double> _v;
};

std::ostream& operator<<(std::ostream& os, const Number& n);

}  // namespace brannoc

template <>
struct std::hash<brannoc::Number>
{
    size_t operator()(const brannoc::Number& n) const noexcept { return n.hash(); }
};
