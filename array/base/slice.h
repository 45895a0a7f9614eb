#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "array/utility/hash.h"

namespace sorvan::nd {

// An axis selector: indices start .. stop - 1 of one axis. Slice(0, -1) is the
// whole axis; other negative values count from the end, and ranges are
// clamped to the axis.
struct Slice
{
    constexpr Slice(std::int64_t start, std::int64_t stop) noexcept : start(start), stop(stop) {}

    std::int64_t start;
    std::int64_t stop;

    // "Slice of array, start : 2 | stop : 5"
    std::string toString() const;

    // Combined hash of the list [start, stop].
    std::size_t hash() const noexcept
    {
        return hashCombine(hashCombine(0, hashInt(start)), hashInt(stop));
    }

    friend constexpr bool operator==(const Slice&, const Slice&) = default;
};

// One entry per leading axis: a single index (the axis is dropped) or a Slice.
using Index = std::variant<std::int64_t, Slice>;
using IndexList = std::vector<Index>;

}  // namespace sorvan::nd

template <>
struct std::hash<sorvan::nd::Slice>
{
    std::size_t operator()(const sorvan::nd::Slice& s) const noexcept { return s.hash(); }
};
