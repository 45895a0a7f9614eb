#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "plotting/core/colour_bar/cbar_data.h"
#include "plotting/core/utility/span_scale.h"

namespace sorvan::plot {

// The colour bar's histogram of values whose lowest and highest finite number are known, counted
// a piece at a time by a pass over the values that does other work too (several passes may count
// parts and be added up). Over a span that the plain arithmetic can divide (SpanScale::plain),
// its counts and edges are those of the array library's histogram: equal bins from the lowest to
// the highest number, a value v in [lo, hi) in bin (v - lo) x bins x (1 / (hi - lo)) (computed in
// that order; a bin past the last counts in the last), hi itself in the last bin, NaN and
// infinities in none. Over any other span the same arithmetic scaled as SpanScale says.
class BinCounts
{
public:
    BinCounts(double lowest, double highest, int bins = CBarData::kBins);

    void add(std::span<const double> values);
    void add(const BinCounts& other);

    // Values passed to add(), NaN included.
    std::int64_t seen() const noexcept { return _seen; }
    // The counts (normalised as the array library normalises them) and the edges.
    CBarData::Histogram histogram() const;

private:
    template <bool scaled>
    void count(std::span<const double> values);

    double _lowest;
    double _highest;
    std::size_t _bins;
    SpanScale _span;
    double _scale;
    std::vector<std::uint64_t> _counts;  // one slot more than bins: values in no bin
    std::int64_t _seen = 0;
};

}  // namespace sorvan::plot
