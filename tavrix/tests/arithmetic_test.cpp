/*
 * Checks element-wise arithmetic on the library's arrays: broadcast result shapes in both operand
 * orders, the errors for shapes that cannot pair up, each array–array and array–scalar operation,
 * IEEE results of division by zero, and broadcast values on random data compared with naiveAdd.
 * naiveAdd is a slow reference that walks every result index and reads each operand through
 * return_flat. Every returned handle is wrapped in Arr at once, so each result is released when
 * its scope ends, even in a failing expectation.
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

// The exact text expected from add_arrays and divide_arrays when two shapes cannot be broadcast
// together.
const char* const kBroadcast = "Incompatible dimension of arrays, compile in DEBUG for more info";

// Broadcast result computed the slow way: for every result index, the operands' indices.
std::vector<double> naiveAdd(xarray_handle a, xarray_handle b, std::vector<int64_t>& shape)
{
    // Shapes are right-aligned by padding the shorter one with leading 1s. For example {3} and {2,
    // 3} become ea {1, 3} and eb {2, 3} at rank 2.
    const auto sa = shapeOf(a);
    const auto sb = shapeOf(b);
    const std::size_t rank = std::max(sa.size(), sb.size());
    std::vector<int64_t> ea(rank, 1), eb(rank, 1);
    std::copy(sa.begin(), sa.end(), ea.begin() + (rank - sa.size()));
    std::copy(sb.begin(), sb.end(), eb.begin() + (rank - sb.size()));
    shape.assign(rank, 0);
    int64_t total = 1;
    for (std::size_t i = 0; i < rank; ++i) {
        // Callers pass only compatible shapes, so each pair is equal or one side is 1. Taking eb's
        // extent where ea is 1 gives {0} for {1} with {0}, and {5, 3, 4} for {5, 1, 4} with {3,
        // 1}.
        shape[i] = ea[i] == 1 ? eb[i] : ea[i];
        total *= shape[i];
    }
    std::vector<double> out;
    std::vector<int64_t> index(rank, 0);
    // An extent of 0 makes total 0, so no element is visited and out stays empty.
    for (int64_t f = 0; f < total; ++f) {
        int64_t rem = f;
        // Decodes f into a row-major index, last axis first. With shape {2, 3}, f = 4 gives index
        // {1, 1}.
        for (std::size_t i = rank; i-- > 0;) {
            index[i] = rem % shape[i];
            rem /= shape[i];
        }
        int64_t fa = 0, fb = 0;
        for (std::size_t i = 0; i < rank; ++i) {
            // Re-encodes the index in each operand's own padded extents, where an axis of extent 1
            // always contributes 0. With ea {1, 3} and index {1, 1}, fa = 1.
            fa = fa * ea[i] + (ea[i] == 1 ? 0 : index[i]);
            fb = fb * eb[i] + (eb[i] == 1 ? 0 : index[i]);
        }
        out.push_back(return_flat(a, static_cast<int>(fa)) + return_flat(b, static_cast<int>(fb)));
    }
    return out;
}

}  // namespace

// The cases include rank 0 ({}, one element) and zero extents. Each pair is tried in both operand
// orders, and every value must be 1 + 2 = 3.
TEST(Arithmetic, BroadcastShapes)
{
    struct Case
    {
        std::vector<int64_t> a, b, result;
    };
    const std::vector<Case> cases = {
        {{3}, {2, 3}, {2, 3}},
        {{2, 1}, {1, 3}, {2, 3}},
        {{4}, {}, {4}},
        {{0}, {1}, {0}},
        {{1}, {0}, {0}},
        {{}, {}, {}},
        {{5, 1, 4}, {3, 1}, {5, 3, 4}},
        {{2, 3, 4}, {2, 3, 4}, {2, 3, 4}},
    };
    for (const auto& c : cases) {
        Arr a = filled(c.a, 1.0);
        Arr b = filled(c.b, 2.0);
        Arr r(add_arrays(a.get(), b.get()));
        EXPECT_EQ(shapeOf(r.get()), c.result);
        Arr r2(add_arrays(b.get(), a.get()));
        EXPECT_EQ(shapeOf(r2.get()), c.result);
        for (double v : valuesOf(r.get())) {
            EXPECT_EQ(v, 3.0);
        }
    }
}

TEST(Arithmetic, IncompatibleShapesRaise)
{
    Arr a = filled({2}, 1.0);
    Arr b = filled({3}, 1.0);
    // The result of a call that is expected to throw is still wrapped in Arr, so it is released if
    // the call returns after all.
    EXPECT_EQ(messageOf([&] { Arr(add_arrays(a.get(), b.get())); }), kBroadcast);
    Arr c = filled({2, 3}, 1.0);
    Arr d = filled({3, 2}, 1.0);
    // {2, 3} against {3, 2} fails on the last axis, where 3 and 2 differ and neither is 1.
    EXPECT_EQ(messageOf([&] { Arr(divide_arrays(c.get(), d.get())); }), kBroadcast);
    // The dependency's broadcast error is a runtime error.
    EXPECT_THROW(Arr(multiply_arrays(c.get(), d.get())), std::runtime_error);
}

TEST(Arithmetic, Operations)
{
    Arr a = make({2}, {5, 7});
    Arr b = make({2}, {1, 2});
    // The name substract_arrays is spelled as in the library's interface.
    EXPECT_TRUE(sameValues(valuesOf(Arr(substract_arrays(a.get(), b.get())).get()), {4, 5}));
    EXPECT_TRUE(sameValues(valuesOf(Arr(divide_arrays(a.get(), b.get())).get()), {5, 3.5}));
    EXPECT_TRUE(sameValues(valuesOf(Arr(multiply_arrays(a.get(), b.get())).get()), {5, 14}));
    EXPECT_TRUE(sameValues(valuesOf(Arr(add_arrays(a.get(), a.get())).get()), {10, 14}));
    EXPECT_TRUE(sameValues(valuesOf(Arr(substract_double(a.get(), 1)).get()), {4, 6}));
    EXPECT_TRUE(sameValues(valuesOf(Arr(add_double(a.get(), 0.5)).get()), {5.5, 7.5}));
    EXPECT_TRUE(sameValues(valuesOf(Arr(multiply_double(a.get(), -2)).get()), {-10, -14}));
    EXPECT_TRUE(sameValues(valuesOf(Arr(divide_double(a.get(), 2)).get()), {2.5, 3.5}));
    // The operands keep their values after all eight operations.
    EXPECT_TRUE(sameValues(valuesOf(a.get()), {5, 7}));
}

// Follows IEEE rules: 1/0 gives inf, -1/0 gives -inf and 0/0 gives NaN, for a scalar divisor and
// an array divisor alike. A NaN operand gives a NaN result.
TEST(Arithmetic, DivisionByZeroGivesInfinityAndNan)
{
    Arr a = make({3}, {1, -1, 0});
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(sameValues(valuesOf(Arr(divide_double(a.get(), 0)).get()), {inf, -inf, nan}));
    Arr z = filled({3}, 0.0);
    EXPECT_TRUE(sameValues(valuesOf(Arr(divide_arrays(a.get(), z.get())).get()), {inf, -inf, nan}));
    Arr n = make({2}, {nan, 1});
    EXPECT_TRUE(sameValues(valuesOf(Arr(add_double(n.get(), 1)).get()), {nan, 2}));
}

TEST(Arithmetic, BroadcastValuesMatchIndexWalk)
{
    // Fixed seeds make the random values the same on every run.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> dist(-10, 10);
    // The pairs cover rank 0 on either side, broadcasting both operands at once, and equal shapes.
    const std::vector<std::pair<std::vector<int64_t>, std::vector<int64_t>>> pairs = {
        {{4, 5}, {5}},
        {{4, 5}, {4, 1}},
        {{4, 1}, {1, 5}},
        {{3, 1, 5}, {1, 4, 1}},
        {{2, 3, 4, 5}, {3, 1, 5}},
        {{1, 1, 7}, {3, 2, 1}},
        {{6}, {}},
        {{}, {2, 2}},
        {{2, 1, 3}, {2, 1, 3}},
        {{33, 17}, {17}},
    };
    for (const auto& [sa, sb] : pairs) {
        Arr a = filled(sa, 0.0);
        Arr b = filled(sb, 0.0);
        // return_flat and assign_flat take an int index, so the loop counter is narrowed.
        for (int64_t i = 0; i < get_size(a.get()); ++i) {
            assign_flat(a.get(), static_cast<int>(i), dist(gen));
        }
        for (int64_t i = 0; i < get_size(b.get()); ++i) {
            assign_flat(b.get(), static_cast<int>(i), dist(gen));
        }
        std::vector<int64_t> shape;
        // naiveAdd also writes the expected result shape into shape.
        const auto want = naiveAdd(a.get(), b.get(), shape);
        Arr r(add_arrays(a.get(), b.get()));
        EXPECT_EQ(shapeOf(r.get()), shape);
        EXPECT_TRUE(sameValues(valuesOf(r.get()), want));
    }
}
