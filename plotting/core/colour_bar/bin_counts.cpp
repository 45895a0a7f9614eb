/*
 * Counts values into equal bins between a known lowest and highest value, one span of values per
 * add() call, and turns the totals into the colour bar's normalised histogram. The constructor
 * fixes the ends, the bin count and the SpanScale once. Each call then tallies into a vector whose
 * extra last slot holds values in no bin, and histogram() drops that slot.
 */
#include "plotting/core/colour_bar/bin_counts.h"

#include <algorithm>

#include "array/expressions/expressions.h"

namespace sorvan::plot {

// The ends are put in order and bins is at least 1, so a reversed pair or zero bins still gives a
// counter with bins + 1 slots.
BinCounts::BinCounts(double lowest, double highest, int bins)
    : _lowest(std::min(lowest, highest)),
      _highest(std::max(lowest, highest)),
      _bins(static_cast<std::size_t>(std::max(bins, 1))),
      _span(SpanScale::of(_lowest, _highest)),
      _scale(1.0 / _span.width),
      _counts(_bins + 1, 0)
{}

void BinCounts::add(std::span<const double> values)
{
    // The plain or scaled arithmetic is chosen once per call through the template argument, not
    // once per value.
    if (_span.plain()) {
        count<false>(values);
    } else {
        count<true>(values);
    }
}

template <bool scaled>
void BinCounts::count(std::span<const double> values)
{
    const double left = _lowest;
    const double right = _highest;
    const SpanScale span = _span;
    const double scale = _scale;
    const std::size_t nb = _bins;
    const auto dbins = static_cast<double>(nb);
    // Example over 0..10 with 30 bins (plain, scale 0.1): v = 5 gives 5 x 30 x 0.1 = 15, so bin
    // 15. v = 10 is the upper end and goes to bin 29. NaN, infinities and outside values go to
    // slot 30.
    const auto binOf = [=](double v) -> std::size_t {
        if (v >= left && v < right) {
            // Unscaled, the library's arithmetic.
            const double t = (scaled ? span.offset(v) : v - left) * dbins * scale;
            // Rounding can push t up to dbins for a value just below the upper end; such a value
            // is counted in the last bin.
            return t < dbins ? static_cast<std::size_t>(t) : nb - 1;
        }
        return v == right ? nb - 1 : nb;
    };
    // Four tallies, so that runs of one bin do not wait for their own increments.
    std::uint64_t tally[4][64] = {};
    std::uint64_t* counts = _counts.data();
    const std::size_t n = values.size();
    const double* x = values.data();
    std::size_t i = 0;
    // The tally rows have 64 columns, enough for slots 0 .. nb only while nb < 64; with more bins
    // every value goes through the single loop below.
    if (nb < 64) {
        for (; i + 4 <= n; i += 4) {
            ++tally[0][binOf(x[i])];
            ++tally[1][binOf(x[i + 1])];
            ++tally[2][binOf(x[i + 2])];
            ++tally[3][binOf(x[i + 3])];
        }
        // k runs to nb inclusive, so the no-bin slot is merged as well.
        for (std::size_t k = 0; k <= nb; ++k) {
            counts[k] += tally[0][k] + tally[1][k] + tally[2][k] + tally[3][k];
        }
    }
    // This loop takes the up to three values left after the blocks of four, or every value when
    // the tallies were skipped.
    for (; i < n; ++i) {
        ++counts[binOf(x[i])];
    }
    _seen += static_cast<std::int64_t>(n);
}

void BinCounts::add(const BinCounts& other)
{
    // The slots are added one by one over the slots both counters have, so counters with different
    // bin counts add only their shared slots.
    for (std::size_t k = 0; k < _counts.size() && k < other._counts.size(); ++k) {
        _counts[k] += other._counts[k];
    }
    _seen += other._seen;
}

CBarData::Histogram BinCounts::histogram() const
{
    nd::ndarray counts = nd::ndarray::fromShape({static_cast<std::int64_t>(_bins)});
    for (std::size_t k = 0; k < _bins; ++k) {
        counts.flat().set(static_cast<std::int64_t>(k), static_cast<double>(_counts[k]));
    }
    CBarData::Histogram out;
    // Only the first _bins slots become counts; the no-bin slot is left out before normalising.
    out.counts = nd::normalize(counts).flat().toVector();
    out.edges.resize(_bins + 1);
    // In the scaled units, and back (both exact for a plain span's factor of 1).
    const double step = _span.width / static_cast<double>(_bins);
    // Example, plain span 0..10 with 30 bins: step 1/3, and edge 15 is 5. The last edge is set
    // from _highest rather than computed, so it equals the highest value exactly.
    for (std::size_t k = 0; k < _bins; ++k) {
        out.edges[k] = (_span.lo + step * static_cast<double>(k)) / _span.factor;
    }
    out.edges[_bins] = _highest;
    return out;
}

}  // namespace sorvan::plot
