/*
 * Tests max, min, nanmax, nanmin and mean over lists of axes, plus normalize. Covers result
 * shapes, validation messages for axis lists, NaN and infinity handling, empty input, and long
 * runs. Every subset of axes of three rank-4 arrays is compared with naiveReduce, which folds each
 * element in row-major order into its output slot. The fold is described by a Reference: a start
 * value and a step, or the mean flag. All reducers share one function-pointer type, so each table
 * loops over them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tavrix/tests/test_arrays.h"

using namespace tavrix_test;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using Reducer = xarray_handle (*)(xarray_handle, const int64_t*, int);

// Passes the axes as a pointer and a count. The result is owned by the returned Arr.
Arr reduceWith(Reducer r, xarray_handle a, const std::vector<int64_t>& axes)
{
    return Arr(r(a, axes.data(), static_cast<int>(axes.size())));
}

// Sequential fold in row-major order, the reference for every reducer.
struct Reference
{
    // The value each output slot holds before any element is folded in. An output with no inputs
    // keeps it.
    double start;
    std::function<double(double, double)> step;
    // When set, step is unused: NaN values are skipped, and the sum is divided by the count.
    bool isMean = false;
};

// Keeps acc only when acc > x. A NaN x makes the comparison false and replaces acc, and the next
// number replaces a NaN acc. For {5, NaN, 1, 2}, the fold goes 5, NaN, 1, 2.
const Reference kMax{std::numeric_limits<double>::lowest(),
                     [](double acc, double x) { return acc > x ? acc : x; }};
const Reference kMin{std::numeric_limits<double>::max(),
                     [](double acc, double x) { return acc < x ? acc : x; }};
// Starts at NaN, ignores NaN values, and lets the first number replace the NaN start. Only NaN
// inputs leave NaN.
const Reference kNanMax{kNaN, [](double acc, double x) {
                            return std::isnan(x) ? acc : (std::isnan(acc) || x > acc ? x : acc);
                        }};
const Reference kNanMin{kNaN, [](double acc, double x) {
                            return std::isnan(x) ? acc : (std::isnan(acc) || x < acc ? x : acc);
                        }};
const Reference kMean{0.0, nullptr, true};

// reduced[d] marks the axes folded away.
std::vector<double> naiveReduce(xarray_handle a, const std::vector<bool>& reduced,
                                const Reference& ref)
{
    const auto shape = shapeOf(a);
    std::vector<int64_t> outStride(shape.size(), 0);
    int64_t outSize = 1;
    // Row-major strides over the kept axes only, with 0 on reduced ones. For {2, 3, 4} with axis 1
    // reduced, the strides are {4, 0, 1} and outSize is 8.
    for (std::size_t d = shape.size(); d-- > 0;) {
        if (!reduced[d]) {
            outStride[d] = outSize;
            outSize *= shape[d];
        }
    }
    std::vector<double> acc(static_cast<std::size_t>(outSize), ref.start);
    std::vector<double> count(acc.size(), 0.0);
    const auto values = valuesOf(a);
    for (std::size_t f = 0; f < values.size(); ++f) {
        int64_t rem = static_cast<int64_t>(f);
        int64_t o = 0;
        // Decodes f last axis first and adds each index times its output stride, so every element
        // reduced into a slot gets that slot's offset o.
        for (std::size_t d = shape.size(); d-- > 0;) {
            o += (rem % shape[d]) * outStride[d];
            rem /= shape[d];
        }
        const double x = values[f];
        if (ref.isMean) {
            if (!std::isnan(x)) {
                acc[o] += x;
                count[o] += 1;
            }
        } else {
            acc[o] = ref.step(acc[o], x);
        }
    }
    if (ref.isMean) {
        for (std::size_t i = 0; i < acc.size(); ++i) {
            // A slot with no counted values divides 0 by 0 and gives NaN.
            acc[i] /= count[i];
        }
    }
    return acc;
}

}  // namespace

TEST(Reductions, ResultShapes)
{
    Arr a = iota({2, 3, 4});
    struct Case
    {
        std::vector<int64_t> axes, shape;
    };
    const std::vector<Case> cases = {
        {{0, 2}, {3}}, {{-1}, {2, 3}}, {{}, {2, 3, 4}}, {{0, 1, 2}, {}}, {{-3, -2}, {4}},
    };
    // ::max and ::min name the library's functions, not std's.
    for (Reducer r : {&::max, &::min, &nanmax, &nanmin, &mean}) {
        for (const auto& c : cases) {
            EXPECT_EQ(shapeOf(reduceWith(r, a.get(), c.axes).get()), c.shape);
        }
    }
}

TEST(Reductions, AxisErrors)
{
    Arr a3 = iota({2, 3, 4});
    Arr a2 = iota({2, 3});
    struct Case
    {
        xarray_handle a;
        std::vector<int64_t> axes;
        std::string message;
    };
    // On rank 2, -1 is axis 1, so {-1, 0} is unsorted and {-1, 1} has a duplicate. -3 + 2 = -1 is
    // printed as an unsigned 64-bit value.
    const std::vector<Case> cases = {
        {a3.get(), {1, 0}, "Reducing axes should be sorted."},
        {a3.get(), {1, 1}, "Reducing axes should not contain duplicates."},
        {a3.get(), {3}, "Axis 3 out of bounds for reduction."},
        {a3.get(), {0, 5}, "Axis 5 out of bounds for reduction."},
        {a3.get(), {1, 1, 0}, "Reducing axes should be sorted."},
        {a2.get(), {-1, 0}, "Reducing axes should be sorted."},
        {a2.get(), {-3}, "Axis 18446744073709551615 out of bounds for reduction."},
        {a2.get(), {-1, 1}, "Reducing axes should not contain duplicates."},
        // Only the low 32 bits of a slot count: 2^32 + 7 is axis 7.
        {a2.get(), {(int64_t(1) << 32) + 7}, "Axis 7 out of bounds for reduction."},
    };
    for (Reducer r : {&::max, &::min, &nanmax, &nanmin, &mean}) {
        for (const auto& c : cases) {
            EXPECT_EQ(messageOf([&] { reduceWith(r, c.a, c.axes); }), c.message);
        }
    }
    // Low 32 bits again: 2^32 + 1 reads as axis 1 and is accepted.
    Arr ok = reduceWith(&mean, a2.get(), {(int64_t(1) << 32) + 1});
    // Axis 1 of {2, 3} is reduced, leaving {2}.
    EXPECT_EQ(shapeOf(ok.get()), (std::vector<int64_t>{2}));
}

TEST(Reductions, NanTable)
{
    struct Case
    {
        Reducer r;
        std::vector<double> in;
        double want;
    };
    const std::vector<Case> cases = {
        {&nanmax, {1, kNaN, 3}, 3},
        {&nanmax, {kNaN, kNaN}, kNaN},
        {&nanmin, {1, kNaN, 3}, 1},
        {&nanmin, {kNaN, kNaN}, kNaN},
        {&nanmax, {-kInf}, -kInf},
        {&mean, {1, kNaN, 3}, 2},
        {&mean, {kNaN}, kNaN},
        {&::max, {1, kNaN}, kNaN},
        {&::max, {kNaN, 1}, 1},
        {&::min, {1, kNaN}, kNaN},
        {&::min, {kNaN, 4, 2}, 2},
        {&::max, {5, kNaN, 1, 2}, 2},
        // The start value takes part: it is the most negative finite double.
        {&::max, {-kInf}, std::numeric_limits<double>::lowest()},
    };
    for (const auto& c : cases) {
        Arr a = make({static_cast<int64_t>(c.in.size())}, c.in);
        Arr r = reduceWith(c.r, a.get(), {0});
        // Reducing the only axis gives rank 0 with one value.
        EXPECT_EQ(get_ndim(r.get()), 0);
        EXPECT_TRUE(sameValues(valuesOf(r.get()), {c.want}));
    }
}

TEST(Reductions, EmptyInputGivesStartValues)
{
    // No rows. Reducing axis 0 gives 3 slots holding start values: NaN for mean (0/0) and nanmax,
    // lowest for max. Reducing axis 1 gives shape {0}.
    Arr a = filled({0, 3}, 1.0);
    EXPECT_TRUE(sameValues(valuesOf(reduceWith(&mean, a.get(), {0}).get()), {kNaN, kNaN, kNaN}));
    EXPECT_TRUE(sameValues(valuesOf(reduceWith(&nanmax, a.get(), {0}).get()), {kNaN, kNaN, kNaN}));
    const double lowest = std::numeric_limits<double>::lowest();
    EXPECT_TRUE(
        sameValues(valuesOf(reduceWith(&::max, a.get(), {0}).get()), {lowest, lowest, lowest}));
    EXPECT_EQ(shapeOf(reduceWith(&::min, a.get(), {1}).get()), (std::vector<int64_t>{0}));
}

// Every axis list of rank-4 arrays, with and without NaNs sprinkled in, against a
// sequential fold. Long runs reach the vector paths and their shortcuts, including a NaN
// inside a block of max and min.
TEST(Reductions, AllAxisListsMatchSequentialFold)
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> dist(-100, 100);
    std::uniform_int_distribution<int> pick(0, 9);
    for (const bool withNan : {false, true})
        for (const std::vector<int64_t>& shape :
             {std::vector<int64_t>{3, 1, 37, 5}, std::vector<int64_t>{2, 40, 3, 33},
              std::vector<int64_t>{9, 2, 1, 21}}) {
            Arr a = filled(shape, 0.0);
            for (int64_t i = 0; i < get_size(a.get()); ++i) {
                // About one value in ten is NaN.
                const bool nan = withNan && pick(gen) == 0;
                assign_flat(a.get(), static_cast<int>(i), nan ? kNaN : dist(gen));
            }
            // Bit d of mask selects axis d, so the 16 masks cover every subset from none to all.
            // The axes are pushed in ascending order and so pass the sorted rule.
            for (int mask = 0; mask < 16; ++mask) {
                std::vector<int64_t> axes;
                std::vector<bool> reduced(4, false);
                for (int d = 0; d < 4; ++d) {
                    if (mask & (1 << d)) {
                        axes.push_back(d);
                        reduced[d] = true;
                    }
                }
                const std::vector<std::pair<Reducer, Reference>> ops = {{&::max, kMax},
                                                                        {&::min, kMin},
                                                                        {&nanmax, kNanMax},
                                                                        {&nanmin, kNanMin},
                                                                        {&mean, kMean}};
                for (const auto& [r, ref] : ops) {
                    Arr got = reduceWith(r, a.get(), axes);
                    // max and min must match exactly. mean gets 1e-9 because its order of
                    // summation may differ.
                    EXPECT_TRUE(sameValues(valuesOf(got.get()), naiveReduce(a.get(), reduced, ref),
                                           ref.isMean ? 1e-9 : 0.0))
                        << "mask " << mask;
                }
            }
        }
}

TEST(Reductions, LongRunWithoutNan)
{
    std::vector<double> v(1000);
    for (std::size_t i = 0; i < v.size(); ++i) {
        // 50·sin(i) stays within ±50, so 77 and -77 are the only extremes, at a middle position
        // and the last one.
        v[i] = std::sin(static_cast<double>(i)) * 50;
    }
    v[613] = 77;
    v[999] = -77;
    Arr a = make({1000}, v);
    EXPECT_EQ(valuesOf(reduceWith(&::max, a.get(), {0}).get())[0], 77);
    EXPECT_EQ(valuesOf(reduceWith(&::min, a.get(), {0}).get())[0], -77);
    EXPECT_EQ(valuesOf(reduceWith(&nanmax, a.get(), {0}).get())[0], 77);
    EXPECT_EQ(valuesOf(reduceWith(&nanmin, a.get(), {0}).get())[0], -77);
}

// Long runs, so the vector shortcuts meet the infinities and NaNs that make them redo.
TEST(Reductions, InfinitiesAndNanInLongRuns)
{
    // Builds an n-element array of fill with the listed positions overwritten.
    auto run = [](std::size_t n, std::vector<std::pair<std::size_t, double>> set, double fill) {
        std::vector<double> v(n, fill);
        for (auto [i, x] : set) {
            v[i] = x;
        }
        return make({static_cast<int64_t>(n)}, v);
    };
    struct Case
    {
        Reducer r;
        Arr a;
        double want;
    };
    std::vector<Case> cases;
    // inf + -inf makes the sum NaN. In the next case the NaN is skipped and inf remains. In the
    // third, two skipped NaNs leave 48 values of 2.
    cases.push_back({&mean, run(50, {{3, kInf}, {40, -kInf}}, 1.0), kNaN});
    cases.push_back({&mean, run(50, {{3, kInf}, {40, kNaN}}, 1.0), kInf});
    cases.push_back({&mean, run(50, {{0, kNaN}, {1, kNaN}}, 2.0), 2.0});
    cases.push_back({&nanmax, run(50, {}, kNaN), kNaN});
    cases.push_back({&nanmax, run(50, {{17, -kInf}}, kNaN), -kInf});
    cases.push_back({&nanmax, run(50, {{17, 5.0}, {30, kInf}}, kNaN), kInf});
    cases.push_back({&nanmin, run(50, {{17, kInf}}, kNaN), kInf});
    cases.push_back({&nanmin, run(50, {{2, -3.0}, {49, kNaN}}, 4.0), -3.0});
    // The fold holds -9 until the NaN at 10, takes -5 at 11, and keeps -5 against the later -9s.
    cases.push_back({&::max, run(50, {{10, kNaN}, {11, -5.0}}, -9.0), -5.0});
    // A NaN in the last position is the final value.
    cases.push_back({&::max, run(50, {{49, kNaN}}, 1.0), kNaN});
    // The NaN at 48 is replaced by the 1 at 49.
    cases.push_back({&::min, run(50, {{48, kNaN}}, 1.0), 1.0});
    for (const auto& c : cases) {
        EXPECT_TRUE(sameValues(valuesOf(reduceWith(c.r, c.a.get(), {0}).get()), {c.want}));
    }
    // The same down the rows: the columns hold the cases above.
    Arr rows = filled({50, 3}, 1.0);
    // Flat index row × 3 + column. Column 0 gets inf and -inf, giving NaN. Column 1's NaN is
    // skipped, giving 1.
    assign_flat(rows.get(), 3 * 3 + 0, kInf);
    assign_flat(rows.get(), 40 * 3 + 0, -kInf);
    assign_flat(rows.get(), 7 * 3 + 1, kNaN);
    EXPECT_TRUE(sameValues(valuesOf(reduceWith(&mean, rows.get(), {0}).get()), {kNaN, 1.0, 1.0}));
}

TEST(Normalize, Table)
{
    struct Case
    {
        std::vector<double> in, want;
    };
    // Maps x to (x - min) / (max - min), ignoring NaN, which stays NaN. Equal values map to 0, and
    // empty input stays empty.
    const std::vector<Case> cases = {
        {{2, 4, 6}, {0, 0.5, 1}},
        {{5, 5, kNaN}, {0, 0, kNaN}},
        {{kNaN, kNaN}, {kNaN, kNaN}},
        {{kNaN, 1, 3, kNaN, 2}, {kNaN, 0, 1, kNaN, 0.5}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Arr a = make({static_cast<int64_t>(c.in.size())}, c.in);
        Arr n(normalize(a.get()));
        EXPECT_TRUE(sameValues(valuesOf(n.get()), c.want));
    }
    Arr m = make({2, 3}, {-1, 0, 1, 2, 3, 7});
    Arr n(normalize(m.get()));
    EXPECT_EQ(shapeOf(n.get()), (std::vector<int64_t>{2, 3}));
    // min -1 and max 7 give a range of 8, so 0 maps to 1/8 = 0.125.
    EXPECT_TRUE(sameValues(valuesOf(n.get()), {0, 0.125, 0.25, 0.375, 0.5, 1}));
}
