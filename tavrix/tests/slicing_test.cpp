/*
 * Checks the C slicing interface against expected values and against xtensor. Slice records pass
 * as a pointer and a count. slice_array returns a new view handle that Arr frees, the two assign
 * functions write through the records in place, and transpose returns an array with its axes
 * reversed. Arrays come from iota, so each expected value is also the element's row-major flat
 * index. Errors are checked by the text messageOf returns, followed by a check that the target
 * kept its values.
 */
#include <gtest/gtest.h>

#include <xtensor/xarray.hpp>
#include <xtensor/xdynamic_view.hpp>

#include <cstdint>
#include <vector>

#include "tavrix/array_slices.h"
#include "tavrix/tests/test_arrays.h"

using namespace tavrix_test;

namespace {

// Start and stop are both i with 1 in the third field; the cases below expect such a record to
// pick element i and drop its axis.
slice idx(int64_t i)
{
    return slice{i, i, 1, {}};
}

// 0 in the third field makes a range from start up to, but not including, stop;
// RangesResolveAgainstTheExtent lists how negative and overlong bounds resolve.
slice rng(int64_t start, int64_t stop)
{
    return slice{start, stop, 0, {}};
}

}  // namespace

TEST(Slicing, IndexRecordsDropAxes)
{
    Arr a = iota({3, 4});
    struct Case
    {
        std::vector<slice> records;
        std::vector<int64_t> shape;
        std::vector<double> values;
    };
    // On the 3 by 4 iota, idx(1) then idx(2) leaves a rank-0 result holding 1*4+2 = 6, and rng(-2,
    // 4) on the extent-4 axis starts at 4-2 = 2, giving rows 1..2 and columns 2..3.
    const std::vector<Case> cases = {
        {{idx(1)}, {4}, {4, 5, 6, 7}},
        {{idx(1), rng(0, -1)}, {4}, {4, 5, 6, 7}},
        {{rng(0, -1), idx(2)}, {3}, {2, 6, 10}},
        {{idx(1), idx(2)}, {}, {6}},
        {{}, {3, 4}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {{rng(1, 3), rng(-2, 4)}, {2, 2}, {6, 7, 10, 11}},
    };
    for (const auto& c : cases) {
        Arr s(slice_array(a.get(), c.records.data(), static_cast<int>(c.records.size())));
        EXPECT_EQ(shapeOf(s.get()), c.shape);
        EXPECT_TRUE(sameValues(valuesOf(s.get()), c.values));
    }
}

TEST(Slicing, RangesResolveAgainstTheExtent)
{
    Arr a = iota({5});
    struct Case
    {
        int64_t start, stop;
        std::vector<double> values;
    };
    // On extent 5, stop -1 after start 0 takes the whole axis, but after start 1 it resolves to 4,
    // giving 1..3. Start -2 becomes 3, bounds past either end are clamped (0,10 and -10,2), and a
    // start at or past stop gives nothing.
    const std::vector<Case> cases = {
        {1, 3, {1, 2}},     {0, -1, {0, 1, 2, 3, 4}}, {1, -1, {1, 2, 3}}, {-2, 5, {3, 4}},
        {3, 1, {}},         {0, 10, {0, 1, 2, 3, 4}}, {-10, 2, {0, 1}},   {0, 0, {}},
        {-3, 5, {2, 3, 4}},
    };
    for (const auto& c : cases) {
        const slice r = rng(c.start, c.stop);
        Arr s(slice_array(a.get(), &r, 1));
        EXPECT_TRUE(sameValues(valuesOf(s.get()), c.values)) << c.start << ", " << c.stop;
        // The xtensor form of the same records selects the same elements.
        const xt::xarray<double> x = {0, 1, 2, 3, 4};
        const xt::xarray<double> v = xt::dynamic_view(x, generate_array_slices(&r, 1));
        EXPECT_TRUE(sameValues(std::vector<double>(v.begin(), v.end()), c.values));
    }
}

TEST(Slicing, GeneratedSlicesMatchSliceArray)
{
    Arr a = iota({3, 4, 2});
    // Filled through data() in storage order, so x holds the same values as iota({3, 4, 2}).
    xt::xarray<double> x = xt::zeros<double>({3, 4, 2});
    for (std::size_t i = 0; i < x.size(); ++i) {
        x.data()[i] = static_cast<double>(i);
    }
    const std::vector<std::vector<slice>> lists = {
        {idx(2)}, {rng(0, -1), rng(1, 3)}, {rng(1, -1), idx(0), rng(-1, 2)}, {}};
    for (const auto& records : lists) {
        const int n = static_cast<int>(records.size());
        Arr s(slice_array(a.get(), records.data(), n));
        const xt::xarray<double> v = xt::dynamic_view(x, generate_array_slices(records.data(), n));
        EXPECT_EQ(shapeOf(s.get()), std::vector<int64_t>(v.shape().begin(), v.shape().end()));
        EXPECT_TRUE(sameValues(valuesOf(s.get()), std::vector<double>(v.begin(), v.end())));
    }
}

TEST(Slicing, TooManySlicesWritesNothing)
{
    Arr a = iota({2, 2});
    // Three records for a rank-2 array; all three entry points must refuse them with the same
    // message.
    const slice three[3] = {idx(0), idx(0), idx(0)};
    Arr src = filled({}, 9.0);
    const std::string msg = "Too many slices for view.";
    EXPECT_EQ(messageOf([&] { Arr(slice_array(a.get(), three, 3)); }), msg);
    EXPECT_EQ(messageOf([&] { assign_double_to_slice(a.get(), 9.0, three, 3); }), msg);
    EXPECT_EQ(messageOf([&] { assign_array_to_slice(a.get(), src.get(), three, 3); }), msg);
    EXPECT_TRUE(sameValues(valuesOf(a.get()), {0, 1, 2, 3}));
}

TEST(Slicing, IndexOutsideItsAxisIsRefused)
{
    Arr a = iota({2, 3});
    const slice bad[2] = {idx(1), idx(3)};
    EXPECT_EQ(messageOf([&] { assign_double_to_slice(a.get(), 9.0, bad, 2); }),
              "Index 3 out of range for axis 1 of extent 3.");
    const slice negative = idx(-1);
    // A negative index is refused rather than counted from the end, unlike range bounds.
    EXPECT_FALSE(messageOf([&] { Arr(slice_array(a.get(), &negative, 1)); }).empty());
    EXPECT_TRUE(sameValues(valuesOf(a.get()), {0, 1, 2, 3, 4, 5}));
}

TEST(Slicing, AssignDouble)
{
    Arr a = iota({3, 4});
    const slice column[2] = {rng(0, -1), idx(1)};
    assign_double_to_slice(a.get(), -1.0, column, 2);
    const slice block[2] = {rng(1, 3), rng(2, 4)};
    assign_double_to_slice(a.get(), -2.0, block, 2);
    // Column 1 is flat 1, 5, 9; rows 1..2 by columns 2..3 is flat 6, 7, 10, 11.
    EXPECT_TRUE(sameValues(valuesOf(a.get()), {0, -1, 2, 3, 4, -1, -2, -2, 8, -1, -2, -2}));
    // No records means the whole array.
    assign_double_to_slice(a.get(), 5.0, nullptr, 0);
    EXPECT_TRUE(sameValues(valuesOf(a.get()), std::vector<double>(12, 5.0)));
}

TEST(Slicing, AssignArray)
{
    Arr a = iota({3, 4});
    const slice block[2] = {rng(1, 3), rng(0, 2)};
    // Four elements like the 2 by 2 block, yet refused: the shape must match, not only the count.
    Arr wrong = make({4}, {9, 9, 9, 9});
    EXPECT_EQ(messageOf([&] { assign_array_to_slice(a.get(), wrong.get(), block, 2); }),
              "size of the array do not match");
    EXPECT_TRUE(sameValues(valuesOf(a.get()), valuesOf(iota({3, 4}).get())));

    Arr src = make({2, 2}, {-1, -2, -3, -4});
    assign_array_to_slice(a.get(), src.get(), block, 2);
    EXPECT_TRUE(sameValues(valuesOf(a.get()), {0, 1, 2, 3, -1, -2, 6, 7, -3, -4, 10, 11}));
    EXPECT_TRUE(sameValues(valuesOf(src.get()), {-1, -2, -3, -4}));

    // A strided view: every row of column 3.
    const slice column[2] = {rng(0, -1), idx(3)};
    Arr col = make({3}, {30, 31, 32});
    assign_array_to_slice(a.get(), col.get(), column, 2);
    // Column 3 is flat 3, 7, 11, one element per row, four apart.
    EXPECT_TRUE(sameValues(valuesOf(a.get()), {0, 1, 2, 30, -1, -2, 6, 31, -3, -4, 10, 32}));

    // The whole array onto itself.
    assign_array_to_slice(a.get(), a.get(), nullptr, 0);
    EXPECT_TRUE(sameValues(valuesOf(a.get()), {0, 1, 2, 30, -1, -2, 6, 31, -3, -4, 10, 32}));
}

TEST(Transpose, ReversesAxes)
{
    Arr a = iota({2, 3, 4});
    Arr t(transpose(a.get()));
    EXPECT_EQ(shapeOf(t.get()), (std::vector<int64_t>{4, 3, 2}));
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 4; ++k) {
                // t[k][j][i] at flat k*6+j*2+i must equal a[i][j][k] at flat i*12+j*4+k, with
                // strides taken from shapes {4,3,2} and {2,3,4}.
                EXPECT_EQ(return_flat(t.get(), k * 6 + j * 2 + i),
                          return_flat(a.get(), i * 12 + j * 4 + k));
            }
        }
    }
    // Rank 2 goes through the tiled path; sizes that are not tile multiples.
    Arr m = iota({37, 70});
    Arr mt(transpose(m.get()));
    EXPECT_EQ(shapeOf(mt.get()), (std::vector<int64_t>{70, 37}));
    for (int i = 0; i < 37; ++i) {
        for (int j = 0; j < 70; ++j) {
            // ASSERT stops at the first wrong element instead of reporting up to 2590 failures.
            ASSERT_EQ(return_flat(mt.get(), j * 37 + i), i * 70 + j);
        }
    }
    // Reversing one axis changes nothing, and a rank-0 array keeps rank 0 and its single value.
    Arr v = make({3}, {1, 2, 3});
    EXPECT_TRUE(sameValues(valuesOf(Arr(transpose(v.get())).get()), {1, 2, 3}));
    Arr s = filled({}, 4.0);
    Arr st(transpose(s.get()));
    EXPECT_EQ(get_ndim(st.get()), 0);
    EXPECT_EQ(return_flat(st.get(), 0), 4.0);
}
