#include "common/number_range.h"

#include <algorithm>

namespace sorvan {

void NumberRange::add(std::span<const double> values) noexcept
{
    // Two doubles at a time (the baseline vector width of the processor): the compares and
    // selects are its min and max instructions. A NaN fails every compare, so it moves nothing.
    using Pair = double __attribute__((vector_size(16)));
    constexpr double inf = std::numeric_limits<double>::infinity();
    Pair l0 = {inf, inf}, l1 = l0;
    Pair h0 = {-inf, -inf}, h1 = h0;
    const double* x = values.data();
    const std::size_t n = values.size();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Pair a, b;
        __builtin_memcpy(&a, x + i, sizeof a);
        __builtin_memcpy(&b, x + i + 2, sizeof b);
        l0 = a < l0 ? a : l0;
        l1 = b < l1 ? b : l1;
        h0 = a > h0 ? a : h0;
        h1 = b > h1 ? b : h1;
    }
    double lo = std::min({l0[0], l0[1], l1[0], l1[1]});
    double hi = std::max({h0[0], h0[1], h1[0], h1[1]});
    for (; i < n; ++i) {
        lo = x[i] < lo ? x[i] : lo;
        hi = x[i] > hi ? x[i] : hi;
    }
    if (lo > hi) {
        return;  // no number among them
    }
    lowest = empty() || lo < lowest ? lo : lowest;
    highest = empty() || hi > highest ? hi : highest;
}

}  // namespace sorvan
