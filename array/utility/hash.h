#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace sorvan::nd {

// One combiner for every list hash of the array layer, so that a hash built by
// another layer from the same values (e.g. a plot's axis selection) agrees.
constexpr std::size_t hashCombine(std::size_t seed, std::size_t value) noexcept
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Equal doubles hash equally: 0.0 and -0.0 are folded together.
inline std::size_t hashDouble(double value) noexcept
{
    return std::hash<double>{}(value == 0.0 ? 0.0 : value);
}

inline std::size_t hashInt(std::int64_t value) noexcept
{
    return std::hash<std::int64_t>{}(value);
}

}  // namespace sorvan::nd
