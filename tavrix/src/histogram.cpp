// Equal-width histogram over an array's own value range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "tavrix/src/array.h"
#include "tavrix/src/simd.h"

namespace tavrix {
namespace {

// Smallest and largest element; a NaN compares false both ways and is passed over.
template <class W>
TAVRIX_INLINE void valueRangeImpl(const double* x, std::size_t n, double& lo, double& hi)
{
    using V = W;
    constexpr std::size_t kLanes = simd::lanes<W>;
    V l0 = simd::splat<W>(std::numeric_limits<double>::max()), l1 = l0;
    V h0 = simd::splat<W>(std::numeric_limits<double>::lowest()), h1 = h0;
    std::size_t i = 0;
    for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
        const V x0 = simd::load<W>(x + i);
        const V x1 = simd::load<W>(x + i + kLanes);
        l0 = x0 < l0 ? x0 : l0;
        l1 = x1 < l1 ? x1 : l1;
        h0 = x0 > h0 ? x0 : h0;
        h1 = x1 > h1 ? x1 : h1;
    }
    lo = std::numeric_limits<double>::max();
    hi = std::numeric_limits<double>::lowest();
    for (std::size_t k = 0; k < kLanes; ++k) {
        lo = l0[k] < lo ? l0[k] : lo;
        lo = l1[k] < lo ? l1[k] : lo;
        hi = h0[k] > hi ? h0[k] : hi;
        hi = h1[k] > hi ? h1[k] : hi;
    }
    for (; i < n; ++i) {
        lo = x[i] < lo ? x[i] : lo;
        hi = x[i] > hi ? x[i] : hi;
    }
}

void valueRange(const double* x, std::size_t n, double& lo, double& hi)
{
    TAVRIX_DISPATCH(valueRangeImpl<W>(x, n, lo, hi))
}

// Adds each value's bin to one of four tallies of nb + 1 slots (slot nb: not counted).
void countBins(const double* src, std::size_t n, double left, double right, double scale,
               std::size_t nb, uint64_t* tally)
{
    const double dbins = static_cast<double>(nb);
    const std::size_t stride = nb + 1;
    auto binOf = [=](double v) -> std::size_t {
        if (v >= left && v < right) {
            // (v - lo) x bins x (1 / (hi - lo)), in that order; rounding can reach bins.
            const double t = (v - left) * dbins * scale;
            return t < dbins ? static_cast<std::size_t>(t) : nb - 1;
        }
        return v == right ? nb - 1 : nb;
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++tally[binOf(src[i])];
        ++tally[stride + binOf(src[i + 1])];
        ++tally[2 * stride + binOf(src[i + 2])];
        ++tally[3 * stride + binOf(src[i + 3])];
    }
    for (; i < n; ++i) {
        ++tally[binOf(src[i])];
    }
}

}  // namespace
}  // namespace tavrix

extern "C" {

histogram_pointers histogram(xarray_handle a, int bins)
{
    const auto& x = tavrix::in(a);
    if (bins < 1) {
        throw std::runtime_error("A histogram needs at least one bin.");
    }
    const auto nb = static_cast<std::size_t>(bins);
    const double* src = x.data();
    const std::size_t n = x.size();

    double lo = 0.0;
    double hi = 0.0;
    tavrix::valueRange(src, n, lo, hi);

    auto edges = tavrix::makeArray(tavrix::Shape{nb + 1});
    auto counts = tavrix::makeArray(tavrix::Shape{nb});
    double* e = edges->data();
    const double step = (hi - lo) / static_cast<double>(bins);
    for (std::size_t k = 0; k < nb; ++k) {
        e[k] = lo + step * static_cast<double>(k);
    }
    e[nb] = hi;

    const double left = std::min(e[0], e[nb]);
    const double right = std::max(e[0], e[nb]);
    // Four interleaved tallies break the store-to-load chain on runs of equal bins; the
    // extra slot per tally takes the NaNs, so the loop has no branch on the value.
    const std::size_t stride = nb + 1;
    std::vector<uint64_t> tally(4 * stride, 0);
    tavrix::countBins(src, n, left, right, 1.0 / (right - left), nb, tally.data());
    double* c = counts->data();
    for (std::size_t k = 0; k < nb; ++k) {
        c[k] = static_cast<double>(tally[k] + tally[stride + k] + tally[2 * stride + k] +
                                   tally[3 * stride + k]);
    }
    histogram_pointers result;
    result.hist = tavrix::release(std::move(counts));
    result.bin_edges = tavrix::release(std::move(edges));
    return result;
}

}  // extern "C"
