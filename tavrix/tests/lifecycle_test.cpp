/*
 * Checks the life of the library's arrays: creation at rank 0 and with zero extents, row-major
 * flat access, shape queries, deleting null, error messages for out-of-range and negative
 * arguments, and print_array output. Large arrays are checked for every element, fill value and
 * sign of zero, and impossible sizes must throw std::bad_alloc. HeaderWorksFromC calls the
 * function compiled as C in header_c_check.c.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "tavrix/tests/test_arrays.h"

// Defined in header_c_check.c, which is compiled as C, hence the C linkage.
extern "C" double tavrix_c_header_check(void);

using namespace tavrix_test;

TEST(Lifecycle, HeaderWorksFromC)
{
    // [2, 3] filled with 1.5 sums to 6 × 1.5 = 9.
    EXPECT_EQ(tavrix_c_header_check(), 9.0);
}

TEST(Lifecycle, RankZeroHoldsOneElement)
{
    // Rank 0 takes no extents, so null is passed. The array still holds one element.
    Arr a(create_xarray(0, nullptr, 2.5));
    EXPECT_EQ(get_ndim(a.get()), 0);
    EXPECT_EQ(get_size(a.get()), 1);
    int64_t untouched = 77;
    // get_shape returns the rank and writes no extent when the rank is 0.
    EXPECT_EQ(get_shape(a.get(), &untouched), 0);
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(return_flat(a.get(), 0), 2.5);
}

TEST(Lifecycle, ExtentZeroHasNoElements)
{
    Arr a = filled({3, 0}, 1.0);
    EXPECT_EQ(get_size(a.get()), 0);
    EXPECT_EQ(shapeOf(a.get()), (std::vector<int64_t>{3, 0}));
}

TEST(Lifecycle, FlatAccessIsRowMajor)
{
    Arr a = filled({2, 3}, 1.5);
    // Flat 5 is the last element of 2 × 3. Flat 4 is row 1, column 1, since 1 × 3 + 1 = 4.
    EXPECT_EQ(return_flat(a.get(), 5), 1.5);
    assign_flat(a.get(), 4, 7.0);
    // Row 1, column 1.
    const slice rc[2] = {{1, 1, 1, {}}, {1, 1, 1, {}}};
    Arr e(slice_array(a.get(), rc, 2));
    EXPECT_EQ(return_flat(e.get(), 0), 7.0);
    int64_t shape[2] = {0, 0};
    EXPECT_EQ(get_shape(a.get(), shape), 2);
    EXPECT_EQ(shape[0], 2);
    EXPECT_EQ(shape[1], 3);
}

TEST(Lifecycle, DeleteNullIsIgnored)
{
    // Must return without error.
    delete_xarray(nullptr);
}

TEST(Lifecycle, RefusesWhatWouldReachOutsideTheArray)
{
    Arr a = filled({2, 2}, 0.0);
    // 4 is one past the last of 4 elements.
    EXPECT_EQ(messageOf([&] { return_flat(a.get(), 4); }), "Flat index 4 out of range.");
    EXPECT_EQ(messageOf([&] { assign_flat(a.get(), -1, 1.0); }), "Flat index -1 out of range.");
    EXPECT_EQ(messageOf([&] { get_size(nullptr); }), "Null array handle.");
    const int64_t bad[1] = {-2};
    EXPECT_EQ(messageOf([&] { create_xarray(1, bad, 0.0); }), "Negative extent.");
    EXPECT_EQ(messageOf([&] { create_xarray(-1, bad, 0.0); }), "Negative rank.");
    // The refused calls leave a unchanged.
    EXPECT_TRUE(sameValues(valuesOf(a.get()), {0, 0, 0, 0}));
}

namespace {

// Captures stdout for the duration of print_array.
std::string printed(xarray_handle a)
{
    ::testing::internal::CaptureStdout();
    print_array(a);
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Lifecycle, PrintArray)
{
    // Empty prints {}, and rank 0 prints its value without braces.
    EXPECT_EQ(printed(filled({0}, 1.0).get()), "contents of array\n{}\n");
    EXPECT_EQ(printed(make({3}, {1, 2, 3}).get()), "contents of array\n{ 1.,  2.,  3.}\n");
    EXPECT_EQ(printed(make({2, 2}, {1, 2, 3, 4}).get()),
              "contents of array\n{{ 1.,  2.},\n { 3.,  4.}}\n");
    EXPECT_EQ(printed(Arr(create_xarray(0, nullptr, 2.5)).get()), "contents of array\n 2.5\n");
}

// Blocks of 4 MiB and more get a mapping of their own and results of 16 MiB and more are
// written past the cache; an odd extent leaves a partial page and unaligned tails.
TEST(Lifecycle, LargeArraysKeepEveryElement)
{
    // An odd column count. 3 × 700001 doubles take about 16.8 MB.
    const int64_t cols = 700001;
    const int64_t total = 3 * cols;
    Arr a = filled({3, cols}, 0.0);
    for (int64_t i = 0; i < total; ++i) {
        assign_flat(a.get(), static_cast<int>(i), static_cast<double>(i % 1000));
    }
    Arr row = filled({cols}, 0.5);
    // row broadcasts across the 3 rows of a.
    Arr sum(add_arrays(a.get(), row.get()));
    Arr scaled(multiply_double(a.get(), 2.0));
    // Every value 0..999 occurs, so normalize maps x to (x - 0) / 999.
    Arr unit(normalize(a.get()));
    int64_t wrong = 0;
    for (int64_t i = 0; i < total; ++i) {
        const double x = static_cast<double>(i % 1000);
        const int f = static_cast<int>(i);
        // Mismatches are counted rather than each expected, so a failure reports one number
        // instead of millions of lines.
        wrong += return_flat(sum.get(), f) != x + 0.5;
        wrong += return_flat(scaled.get(), f) != 2 * x;
        wrong += return_flat(unit.get(), f) != x / 999;
    }
    EXPECT_EQ(wrong, 0);

    const int64_t axis[1] = {0};
    Arr m(mean(a.get(), axis, 1));
    ASSERT_EQ(shapeOf(m.get()), (std::vector<int64_t>{cols}));
    for (int64_t j : {int64_t{0}, int64_t{1}, cols / 2, cols - 1}) {
        // Column j of row r holds (r·cols + j) % 1000, and the mean along axis 0 averages the
        // three rows.
        const double want =
            static_cast<double>(j % 1000 + (j + cols) % 1000 + (j + 2 * cols) % 1000) / 3;
        EXPECT_DOUBLE_EQ(return_flat(m.get(), static_cast<int>(j)), want) << j;
    }
}

// A large block of zeros is taken as the system hands it out, unwritten: also right after a
// block of the same size with other values went, and never for -0.0.
TEST(Lifecycle, LargeArraysHoldTheirFill)
{
    const int64_t count = int64_t{1} << 20;  // 8 MiB: a mapping of its own
    for (double fill : {0.0, -0.0, 1.5, 0.0}) {
        {
            // Releases a block of the same size filled with 7.0 just before a is made.
            Arr before = filled({count}, 7.0);
        }
        Arr a = filled({2, count / 2}, fill);
        int64_t wrong = 0;
        // Every 97th element is sampled, and the last element is checked separately.
        for (int64_t i = 0; i < count; i += 97) {
            const double v = return_flat(a.get(), static_cast<int>(i));
            // -0.0 == 0.0 is true, so signbit is what tells them apart.
            wrong += v != fill || std::signbit(v) != std::signbit(fill);
        }
        const double last = return_flat(a.get(), static_cast<int>(count - 1));
        wrong += last != fill || std::signbit(last) != std::signbit(fill);
        EXPECT_EQ(wrong, 0) << fill;
    }
}

// Sizes whose byte count is near the top of the address space used to wrap to a tiny block.
TEST(Lifecycle, ImpossibleSizesRaiseAllocationFailure)
{
    // Each n times 8 bytes overflows 64 bits or exceeds any memory.
    for (const int64_t n :
         {(int64_t{1} << 61) - 1, (int64_t{1} << 61) - 100000, int64_t{1} << 62, INT64_MAX}) {
        EXPECT_THROW(create_xarray(1, &n, 0.0), std::bad_alloc) << n;
    }
    const int64_t square[2] = {int64_t{1} << 32, int64_t{1} << 32};
    // The extents multiply to 2^64 elements, which overflows int64_t.
    EXPECT_THROW(create_xarray(2, square, 0.0), std::bad_alloc);
}
