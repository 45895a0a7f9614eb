#pragma once

#include <algorithm>
#include <cmath>

namespace sorvan::plot {

// How the values of a span of finite numbers [lo, hi] are brought onto [0, 1] by the plots:
// (x - lo) / (hi - lo), computed as (x * factor - lo') / width' with lo' and width' the span's
// scaled by the same power of two. The factor is 1 for every span but those whose width, times
// the bins of a histogram, overflows a double (wider than about 1e298, as from -1.7e308 to
// 1.7e308: 2^-64), and those so narrow that the reciprocal of the width, times the 2^31 steps of
// the image's codes, would (subnormal numbers and those just above: a power that brings the width
// near 1). Scaling by a power of two is exact, so those spans get the plain arithmetic of an
// ordinary one.
struct SpanScale
{
    // Widths outside these are scaled.
    static constexpr double kLargestPlainWidth = 0x1p+990;
    static constexpr double kSmallestPlainWidth = 0x1p-960;

    double factor = 1.0;
    double lo = 0.0;     // lo x factor
    double width = 1.0;  // hi x factor - lo x factor; 0 for a span of one value

    // Of finite ends, lo <= hi.
    static SpanScale of(double lo, double hi) noexcept
    {
        SpanScale s;
        const double width = hi - lo;
        if (!(width <= kLargestPlainWidth)) {
            s.factor = 0x1p-64;
        } else if (width > 0.0 && width < kSmallestPlainWidth) {
            s.factor = std::ldexp(1.0, std::min(1023, -std::ilogb(width)));
        }
        s.lo = lo * s.factor;
        s.width = hi * s.factor - s.lo;
        return s;
    }

    bool plain() const noexcept { return factor == 1.0; }
    // x - lo in the scaled units, in which the span is width wide.
    double offset(double x) const noexcept { return x * factor - lo; }
};

}  // namespace sorvan::plot
