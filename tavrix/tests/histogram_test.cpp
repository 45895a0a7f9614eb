/*
 * Checks histogram: bin edges and counts for fixed inputs, skipping of NaN, values that are all
 * equal, input with nothing to count, refusal of fewer than one bin, and 10007 normal-distributed
 * values against a bin rule recomputed here. run builds the array, calls histogram, and hands both
 * returned handles to Arr so they are released together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tavrix/tests/test_arrays.h"

using namespace tavrix_test;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Result
{
    std::vector<double> counts, edges;
    std::vector<int64_t> countShape, edgeShape;
};

// The returned struct holds two handles, the counts and the bin edges, and Arr takes over each of
// them.
Result run(const std::vector<int64_t>& shape, const std::vector<double>& values, int bins)
{
    Arr a = make(shape, values);
    const histogram_pointers p = histogram(a.get(), bins);
    Arr h(p.hist);
    Arr e(p.bin_edges);
    return {valuesOf(h.get()), valuesOf(e.get()), shapeOf(h.get()), shapeOf(e.get())};
}

}  // namespace

TEST(Histogram, Table)
{
    // The top value 4 falls in the last bin, which therefore counts both 3 and 4.
    auto r = run({5}, {0, 1, 2, 3, 4}, 4);
    EXPECT_TRUE(sameValues(r.edges, {0, 1, 2, 3, 4}));
    EXPECT_TRUE(sameValues(r.counts, {1, 1, 1, 2}));

    // The NaN is skipped, so the range is 1..3 and two values are counted.
    r = run({3}, {1, kNaN, 3}, 2);
    EXPECT_TRUE(sameValues(r.edges, {1, 2, 3}));
    EXPECT_TRUE(sameValues(r.counts, {1, 1}));

    // With all values equal to 5, all 31 edges are 5 and all three values land in the last bin.
    r = run({3}, {5, 5, 5}, 30);
    EXPECT_TRUE(sameValues(r.edges, std::vector<double>(31, 5.0)));
    std::vector<double> last(30, 0.0);
    last[29] = 3;
    EXPECT_TRUE(sameValues(r.counts, last));

    // 2-D input is counted as a flat list. The counts have shape {bins} and the edges {bins + 1}.
    r = run({2, 2}, {0, 10, 5, 2.5}, 4);
    EXPECT_EQ(r.countShape, (std::vector<int64_t>{4}));
    EXPECT_EQ(r.edgeShape, (std::vector<int64_t>{5}));
    EXPECT_TRUE(sameValues(r.counts, {1, 1, 1, 1}));
}

TEST(Histogram, NothingToCount)
{
    // Input with only NaN and empty input both give zero counts and still bins + 1 edges.
    for (const auto& values : {std::vector<double>{kNaN, kNaN}, std::vector<double>{}}) {
        const auto r = run({static_cast<int64_t>(values.size())}, values, 3);
        EXPECT_TRUE(sameValues(r.counts, {0, 0, 0}));
        EXPECT_EQ(r.edges.size(), 4u);
    }
}

TEST(Histogram, RefusesFewerThanOneBin)
{
    Arr a = make({2}, {1, 2});
    EXPECT_EQ(messageOf([&] { histogram(a.get(), 0); }), "A histogram needs at least one bin.");
}

TEST(Histogram, RandomValuesMatchTheBinRule)
{
    std::mt19937 gen(11);
    std::normal_distribution<double> dist(3, 2);
    std::vector<double> v(10007);
    for (auto& x : v) {
        x = dist(gen);
    }
    v[17] = kNaN;
    const int bins = 30;
    const auto r = run({static_cast<int64_t>(v.size())}, v, bins);
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    // Every comparison with NaN is false, so v[17] changes neither lo nor hi.
    for (double x : v) {
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
    std::vector<double> want(bins, 0.0);
    for (double x : v) {
        if (std::isnan(x)) {
            continue;
        }
        // bin = floor((x - lo) · bins / (hi - lo)). x == hi gives bins, which min clamps to the
        // last bin, 29.
        auto b = static_cast<std::size_t>((x - lo) * bins * (1.0 / (hi - lo)));
        want[std::min<std::size_t>(b, bins - 1)] += 1;
    }
    EXPECT_TRUE(sameValues(r.counts, want));
    EXPECT_EQ(r.edges.front(), lo);
    EXPECT_EQ(r.edges.back(), hi);
    // Each edge is lo plus i bin widths.
    EXPECT_DOUBLE_EQ(r.edges[7], lo + (hi - lo) / bins * 7);
}
