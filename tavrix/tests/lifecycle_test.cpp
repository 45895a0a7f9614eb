#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tavrix/tests/test_arrays.h"

extern "C" double tavrix_c_header_check(void);

using namespace tavrix_test;

TEST(Lifecycle, HeaderWorksFromC)
{
    EXPECT_EQ(tavrix_c_header_check(), 9.0);
}

TEST(Lifecycle, RankZeroHoldsOneElement)
{
    Arr a(create_xarray(0, nullptr, 2.5));
    EXPECT_EQ(get_ndim(a.get()), 0);
    EXPECT_EQ(get_size(a.get()), 1);
    int64_t untouched = 77;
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
    delete_xarray(nullptr);
}

TEST(Lifecycle, RefusesWhatWouldReachOutsideTheArray)
{
    Arr a = filled({2, 2}, 0.0);
    EXPECT_EQ(messageOf([&] { return_flat(a.get(), 4); }), "Flat index 4 out of range.");
    EXPECT_EQ(messageOf([&] { assign_flat(a.get(), -1, 1.0); }), "Flat index -1 out of range.");
    EXPECT_EQ(messageOf([&] { get_size(nullptr); }), "Null array handle.");
    const int64_t bad[1] = {-2};
    EXPECT_EQ(messageOf([&] { create_xarray(1, bad, 0.0); }), "Negative extent.");
    EXPECT_EQ(messageOf([&] { create_xarray(-1, bad, 0.0); }), "Negative rank.");
    EXPECT_TRUE(sameValues(valuesOf(a.get()), {0, 0, 0, 0}));
}

namespace {

std::string printed(xarray_handle a)
{
    ::testing::internal::CaptureStdout();
    print_array(a);
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Lifecycle, PrintArray)
{
    EXPECT_EQ(printed(filled({0}, 1.0).get()), "contents of array\n{}\n");
    EXPECT_EQ(printed(make({3}, {1, 2, 3}).get()), "contents of array\n{ 1.,  2.,  3.}\n");
    EXPECT_EQ(printed(make({2, 2}, {1, 2, 3, 4}).get()),
              "contents of array\n{{ 1.,  2.},\n { 3.,  4.}}\n");
    EXPECT_EQ(printed(Arr(create_xarray(0, nullptr, 2.5)).get()), "contents of array\n 2.5\n");
}
