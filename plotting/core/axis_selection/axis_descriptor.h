#pragma once

#include <cstddef>
#include <variant>
#include <vector>

#include "array/base/slice.h"

namespace sorvan::plot {

// The dimension drawn along the horizontal plot axis.
struct XAxis
{
    friend constexpr bool operator==(XAxis, XAxis) noexcept { return true; }
    std::size_t hash() const noexcept;
};

// The dimension drawn along the vertical plot axis.
struct YAxis
{
    friend constexpr bool operator==(YAxis, YAxis) noexcept { return true; }
    std::size_t hash() const noexcept;
};

// What a graph does with one dimension: plot it along x or y, or average it
// over an index range (a single index is the range i .. i + 1).
using AxisDescriptor = std::variant<XAxis, YAxis, nd::Slice>;
using AxisDescriptorList = std::vector<AxisDescriptor>;

std::size_t hashDescriptor(const AxisDescriptor& descriptor) noexcept;

// Whether two descriptors are of the same kind (XAxis, YAxis or Slice).
bool sameKind(const AxisDescriptor& a, const AxisDescriptor& b) noexcept;

bool isXAxis(const AxisDescriptor& d) noexcept;
bool isYAxis(const AxisDescriptor& d) noexcept;
bool isSlice(const AxisDescriptor& d) noexcept;

// The positions, in order, whose descriptor is of the same kind as sample.
std::vector<std::size_t> getIndexes(const AxisDescriptorList& descriptors,
                                    const AxisDescriptor& sample);

}  // namespace sorvan::plot
