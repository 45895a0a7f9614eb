#pragma once

#include <limits>
#include <span>

namespace sorvan {

// The lowest and the highest number among values (NaN passed over), widened piece by piece; both
// NaN while there is none.
struct NumberRange
{
    double lowest = std::numeric_limits<double>::quiet_NaN();
    double highest = std::numeric_limits<double>::quiet_NaN();

    bool empty() const noexcept { return !(lowest <= highest); }
    // Widens it by the numbers among the values, in one pass with no branch on them.
    void add(std::span<const double> values) noexcept;
    // The same by the finite numbers only: an infinity is passed over as NaN is.
    void addFinite(std::span<const double> values) noexcept;
};

}  // namespace sorvan
