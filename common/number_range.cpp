#include "common/number_range.h"

#include <algorithm>

namespace sorvan {

namespace {

// Both passes: two doubles at a time (the baseline vector width of the processor), the compares
// and selects its min and max instructions. A NaN fails every compare, so it moves nothing; with
// finiteOnly, neither does an infinity (the lowest never takes -inf, the highest never +inf).
template <bool finiteOnly>
void widen(NumberRange& range, std::span<const double> values) noexcept
{
    using Pair = double __attribute__((vector_size(16)));
    constexpr double inf = std::numeric_limits<double>::infinity();
    const Pair minusInf = {-inf, -inf};
    const Pair plusInf = {inf, inf};
    Pair l0 = plusInf, l1 = l0;
    Pair h0 = minusInf, h1 = h0;
    const double* x = values.data();
    const std::size_t n = values.size();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Pair a, b;
        __builtin_memcpy(&a, x + i, sizeof a);
        __builtin_memcpy(&b, x + i + 2, sizeof b);
        if constexpr (finiteOnly) {
            l0 = a < l0 && a > minusInf ? a : l0;
            l1 = b < l1 && b > minusInf ? b : l1;
            h0 = a > h0 && a < plusInf ? a : h0;
            h1 = b > h1 && b < plusInf ? b : h1;
        } else {
            l0 = a < l0 ? a : l0;
            l1 = b < l1 ? b : l1;
            h0 = a > h0 ? a : h0;
            h1 = b > h1 ? b : h1;
        }
    }
    double lo = std::min({l0[0], l0[1], l1[0], l1[1]});
    double hi = std::max({h0[0], h0[1], h1[0], h1[1]});
    for (; i < n; ++i) {
        const bool counts = !finiteOnly || (x[i] > -inf && x[i] < inf);
        lo = counts && x[i] < lo ? x[i] : lo;
        hi = counts && x[i] > hi ? x[i] : hi;
    }
    if (lo > hi) {
        return;  // no number among them
    }
    range.lowest = range.empty() || lo < range.lowest ? lo : range.lowest;
    range.highest = range.empty() || hi > range.highest ? hi : range.highest;
}

}  // namespace

void NumberRange::add(std::span<const double> values) noexcept
{
    widen<false>(*this, values);
}

void NumberRange::addFinite(std::span<const double> values) noexcept
{
    widen<true>(*this, values);
}

}  // namespace sorvan
