/*
 * Tests of ndarray and its helpers: making arrays (zeros, fromShape, linspace), flat reads and
 * writes with bounds checks, indexing that yields a number or an array, assignment, broadcasting
 * arithmetic, transpose, equality and hashing, and printing. Copies share one native array, and
 * liveArrays counts those still alive. iota and fromValues build inputs through the flat view, and
 * asArray and asNumber unwrap a NumberOrArray result. Slice, idx_to_slices and Range are checked
 * at the end.
 */
#include "array/base/ndarray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "array/base/generators.h"
#include "array/base/idx_to_slices.h"
#include "array/bindings/tavrix_bindings.h"
#include "array/utility/range.h"
#include "testing/errors.h"

namespace nd = sorvan::nd;
using nd::IndexList;
using nd::ndarray;
using nd::Slice;

namespace {

// A new array of that shape holding 0, 1, 2, ... in flat order.
ndarray iota(const std::vector<int64_t>& shape)
{
    // Flat order is row-major: iota({3, 4}) holds 4, 5, 6, 7 in row 1, which the indexing tests
    // rely on.
    ndarray a = nd::zeros(shape);
    for (int64_t i = 0; i < a.size(); ++i) {
        a.flat()[i] = static_cast<double>(i);
    }
    return a;
}

ndarray fromValues(const std::vector<int64_t>& shape, const std::vector<double>& values)
{
    ndarray a = nd::zeros(shape);
    a.flat().write(0, values);
    return a;
}

ndarray asArray(const nd::NumberOrArray& v)
{
    // EXPECT_TRUE does not stop the test, so on a mismatch std::get still runs and throws
    // std::bad_variant_access.
    EXPECT_TRUE(std::holds_alternative<ndarray>(v));
    return std::get<ndarray>(v);
}

double asNumber(const nd::NumberOrArray& v)
{
    EXPECT_TRUE(std::holds_alternative<double>(v));
    return std::get<double>(v);
}

using sorvan::testkit::messageOf;

}  // namespace

TEST(NdArray, ZerosAndFromShape)
{
    ndarray a = nd::zeros({2, 3});
    EXPECT_EQ(a.shape(), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(a.ndim(), 2);
    EXPECT_EQ(a.size(), 6);
    EXPECT_EQ(a.flat().toVector(), std::vector<double>(6, 0.0));

    // A rank-0 array has one element, because the product of no extents is 1.
    ndarray scalar = ndarray::fromShape({});
    EXPECT_TRUE(scalar.shape().empty());
    EXPECT_EQ(scalar.size(), 1);
    EXPECT_EQ(scalar.flat()[0], 0.0);

    // A zero extent gives size 0 but keeps the shape.
    ndarray empty = nd::zeros({3, 0});
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.shape(), (std::vector<int64_t>{3, 0}));

    EXPECT_THROW(nd::zeros({2, -1}), std::invalid_argument);
}

TEST(NdArray, SharedTableReportsSixtyFourBitCounts)
{
    ndarray a = nd::zeros({4, 5, 6});
    nd::TavrixBindings& table = ndarray::xtensorNdArray();
    EXPECT_EQ(table.get_ndim(a.handle()), 3);
    EXPECT_EQ(table.get_size(a.handle()), 120);
    // Checked at compile time: the binding's counts are 64-bit.
    static_assert(std::is_same_v<decltype(table.get_size(a.handle())), int64_t>);
}

TEST(NdArray, Linspace)
{
    // Both ends are included, so the step is (1 - 0) / (5 - 1) = 0.25.
    ndarray a = nd::linspace(0, 1.0, 5);
    EXPECT_EQ(a.shape(), (std::vector<int64_t>{5}));
    EXPECT_EQ(a.flat().toVector(), (std::vector<double>{0, 0.25, 0.5, 0.75, 1.0}));
    ndarray b = nd::linspace(0, 100.0, 31);
    // The last point may be off by rounding, so it is compared within a tolerance.
    EXPECT_NEAR(b.flat()[30], 100.0, 1e-12);
    EXPECT_THROW(nd::linspace(0, 1, 1), std::invalid_argument);
}

TEST(NdArray, FlatReadWriteAndBulk)
{
    ndarray a = nd::zeros({2, 3});
    // In shape {2, 3}, flat index 4 is row 1, column 1 (1 * 3 + 1).
    a.flat()[4] = 7.0;
    EXPECT_EQ(asNumber(a[{1, 1}]), 7.0);
    const ndarray& c = a;
    EXPECT_EQ(c.flat()[4], 7.0);

    // Writing at 1 gives 0, 1, 2, 3, 7, 0; reading 4 values from index 2 then gives 2, 3, 7, 0.
    a.flat().write(1, std::vector<double>{1, 2, 3});
    std::vector<double> out(4);
    a.flat().read(2, out);
    EXPECT_EQ(out, (std::vector<double>{2, 3, 7, 0}));

    // The view writes through every copy.
    ndarray copy = a;
    // The copy shares storage, so a write through it shows in a.
    copy.flat().set(0, -1.0);
    EXPECT_EQ(a.flat().get(0), -1.0);
}

TEST(NdArray, FlatIndexOutsideTheArrayIsRefused)
{
    ndarray a = nd::zeros({2, 3});
    // Index 6 is one past the end of the 6 elements.
    EXPECT_EQ(messageOf([&] { (void)a.flat().get(6); }),
              "Flat index 6 is out of bounds for an array of size 6");
    EXPECT_THROW(a.flat().get(-1), std::out_of_range);
    EXPECT_THROW(a.flat().set(6, 1.0), std::out_of_range);
    // An index far beyond the size is refused, not wrapped.
    EXPECT_THROW(a.flat()[int64_t{1} << 40] = 1.0, std::out_of_range);
    std::vector<double> three(3);
    // Reading 3 values from index 4 would need indices 4 to 6, so it is refused; reading from 3
    // covers 3 to 5 exactly.
    EXPECT_THROW(a.flat().read(4, three), std::out_of_range);
    EXPECT_THROW(a.flat().write(-1, three), std::out_of_range);
    EXPECT_NO_THROW(a.flat().read(3, three));
    EXPECT_THROW(nd::zeros({0}).flat().get(0), std::out_of_range);
}

TEST(NdArray, IndexingGivesNumberOrArray)
{
    ndarray a = iota({3, 4});

    // The integer index drops axis 0, so the row has shape {4}.
    const ndarray row = asArray(a[{1, Slice(0, -1)}]);
    EXPECT_EQ(row.shape(), (std::vector<int64_t>{4}));
    EXPECT_EQ(row.flat().toVector(), (std::vector<double>{4, 5, 6, 7}));

    EXPECT_EQ(asArray(a[1]).flat().toVector(), (std::vector<double>{4, 5, 6, 7}));
    // With every axis given an integer, the result is a double.
    EXPECT_EQ(asNumber(a[{1, 2}]), 6.0);

    const ndarray column = asArray(a[{Slice(0, -1), 2}]);
    // Column 2 of iota({3, 4}) holds 2 + 4k.
    EXPECT_EQ(column.flat().toVector(), (std::vector<double>{2, 6, 10}));

    const ndarray middle = asArray(a[{Slice(1, 3), Slice(1, -1)}]);
    EXPECT_EQ(middle.shape(), (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(middle.flat().toVector(), (std::vector<double>{5, 6, 9, 10}));

    // A negative start counts from the end: -2 on an axis of 3 is row 1, so rows 1 and 2 are
    // taken.
    EXPECT_EQ(asArray(a[Slice(-2, 3)]).shape(), (std::vector<int64_t>{2, 4}));
    // A start past the stop selects nothing.
    EXPECT_EQ(asArray(a[Slice(2, 1)]).size(), 0);

    // A slice result with one element also collapses to a number.
    EXPECT_EQ(asNumber(nd::zeros({1, 1})[Slice(0, 1)]), 0.0);

    // sliceArray never collapses to a number.
    ndarray one = a.sliceArray({1, 2});
    EXPECT_EQ(one.ndim(), 0);
    EXPECT_EQ(one.flat()[0], 6.0);

    // The source is unchanged and the result is a copy.
    std::get<ndarray>(a[0]).flat()[0] = 99;
    EXPECT_EQ(a.flat()[0], 0.0);
}

TEST(NdArray, IndexingErrors)
{
    ndarray a = iota({3, 4});
    EXPECT_EQ(messageOf([&] { (void)a[{1, 2, 0}]; }), "Too many slices for view.");
    // An index equal to the extent is out of range.
    EXPECT_EQ(messageOf([&] { (void)a[{3}]; }), "Index 3 is out of bounds for axis 0 with size 3");
    EXPECT_EQ(messageOf([&] {
                  (void)a[{0, 4}];
              }),
              "Index 4 is out of bounds for axis 1 with size 4");
    // A negative integer index is refused, while a negative slice start is accepted.
    EXPECT_THROW((void)a[{-1}], std::out_of_range);
    EXPECT_THROW(a.assign({0, 7}, 1), std::out_of_range);
    // An axis of size 0 has no valid index.
    EXPECT_THROW((void)nd::zeros({0, 2})[0], std::out_of_range);
}

TEST(NdArray, AssignmentRules)
{
    ndarray a = iota({3, 4});
    a.assign({0, 0}, 5);
    EXPECT_EQ(a.flat()[0], 5.0);
    a.assign({1}, 0);
    EXPECT_EQ(asArray(a[1]).flat().toVector(), (std::vector<double>{0, 0, 0, 0}));
    a.assign({Slice(0, -1), 3}, -2);
    EXPECT_EQ(asArray(a[{Slice(0, -1), 3}]).flat().toVector(), (std::vector<double>{-2, -2, -2}));

    // The snapshot shows that refused assignments leave the array untouched.
    const std::vector<double> before = a.flat().toVector();
    EXPECT_EQ(messageOf([&] { a.assign({0}, 0.5); }),
              "Type double is not supported for an addition operation");
    EXPECT_EQ(messageOf([&] { a.assign({0}, nd::zeros({4})); }),
              "Type ndarray is not supported for an addition operation");
    EXPECT_EQ(a.flat().toVector(), before);
}

TEST(NdArray, Arithmetic)
{
    ndarray a = fromValues({3}, {1, 2, 3});
    ndarray b = fromValues({2, 3}, {10, 20, 30, 40, 50, 60});

    EXPECT_EQ((a - 1.0).flat().toVector(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(a.subtract(int64_t{1}).flat().toVector(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ((a + 0.5).flat().toVector(), (std::vector<double>{1.5, 2.5, 3.5}));
    EXPECT_EQ((a * 2.0).flat().toVector(), (std::vector<double>{2, 4, 6}));

    // a broadcasts over each row of b. Row 0 gives 1-10, 2-20, 3-30 = -9, -18, -27.
    ndarray d = a - b;
    EXPECT_EQ(d.shape(), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(d.flat().toVector(), (std::vector<double>{-9, -18, -27, -39, -48, -57}));
    EXPECT_EQ((b + a).flat().toVector(), (std::vector<double>{11, 22, 33, 41, 52, 63}));

    // Operands are unchanged.
    EXPECT_EQ(a.flat().toVector(), (std::vector<double>{1, 2, 3}));

    EXPECT_EQ(messageOf([&] { (void)a.multiply(b); }),
              "Type ndarray is not supported for an addition operation");
    // Trailing extents 3 and 2 cannot broadcast.
    EXPECT_EQ(messageOf([&] {
                  (void)(a + fromValues({2}, {1, 2}));
              }),
              "Incompatible dimension of arrays, compile in DEBUG for more info");
}

TEST(NdArray, TransposeReversesAxes)
{
    ndarray a = iota({2, 3, 4});
    ndarray t = a.T();
    EXPECT_EQ(t.shape(), (std::vector<int64_t>{4, 3, 2}));
    // The transpose moves (i, j, k) to (k, j, i).
    EXPECT_EQ(asNumber(t[{3, 1, 0}]), asNumber(a[{0, 1, 3}]));
    EXPECT_EQ(asNumber(t[{2, 0, 1}]), asNumber(a[{1, 0, 2}]));
}

TEST(NdArray, EqualityAndHash)
{
    ndarray a = fromValues({2, 2}, {1, 2, 3, 4});
    ndarray b = fromValues({2, 2}, {1, 2, 3, 4});
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(std::hash<ndarray>{}(a), b.hash());

    // Equal values in a different shape are not equal.
    EXPECT_FALSE(a == fromValues({4}, {1, 2, 3, 4}));
    EXPECT_FALSE(a == fromValues({2, 2}, {1, 2, 3, 5}));
    // 0.0 and -0.0 must compare equal and hash equally.
    EXPECT_TRUE(fromValues({2}, {0.0, 1}) == fromValues({2}, {-0.0, 1}));
    EXPECT_EQ(fromValues({2}, {0.0, 1}).hash(), fromValues({2}, {-0.0, 1}).hash());

    ndarray n = fromValues({2}, {1, std::nan("")});
    // A NaN element makes the array unequal to itself.
    EXPECT_FALSE(n == n);
    EXPECT_TRUE(nd::zeros({}) == nd::zeros({}));
    EXPECT_TRUE(nd::zeros({0}) == nd::zeros({0}));
    // Both are empty, but their shapes differ.
    EXPECT_FALSE(nd::zeros({0}) == nd::zeros({0, 0}));
}

TEST(NdArray, ToStringPrintsAndReturnsEmpty)
{
    ndarray a = fromValues({2}, {1, 2});
    testing::internal::CaptureStdout();
    // toString writes to stdout and returns "", so the output has to be captured.
    const std::string text = a.toString();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text, "");
    EXPECT_NE(printed.find("contents of array\n"), std::string::npos);
    EXPECT_NE(printed.find("{ 1.,  2.}"), std::string::npos) << printed;
}

TEST(NdArray, CopiesShareOneNativeArrayFreedOnce)
{
    // Arrays made elsewhere may still be alive, so counts are taken relative to this baseline.
    const int64_t baseline = nd::detail::liveArrays();
    {
        ndarray a = nd::zeros({3});
        std::vector<ndarray> copies(100, a);
        // a and its 100 copies make 101 handles, all on one native array.
        EXPECT_EQ(a.useCount(), 101);
        EXPECT_EQ(nd::detail::liveArrays(), baseline + 1);
        copies.back().flat()[2] = 4.0;
        EXPECT_EQ(a.flat()[2], 4.0);
        ndarray moved = std::move(copies.front());
        copies.clear();
        // The move adds no handle, so only a and moved remain.
        EXPECT_EQ(moved.useCount(), 2);
    }
    EXPECT_EQ(nd::detail::liveArrays(), baseline);

    // Results that collapse to a number and failing operations free theirs too.
    {
        ndarray a = iota({3, 4});
        (void)a[{1, 2}];
        // Collapsed results and failed operations release their native arrays, so only a is still
        // alive.
        EXPECT_THROW((void)(a[{1, 2, 3}]), std::runtime_error);
        EXPECT_THROW((void)(a + nd::zeros({5})), std::runtime_error);
        EXPECT_EQ(nd::detail::liveArrays(), baseline + 1);
    }
    EXPECT_EQ(nd::detail::liveArrays(), baseline);
}

TEST(NdArray, FromPointerRefusesNull)
{
    EXPECT_THROW(ndarray::fromPointer(nullptr), std::invalid_argument);
}

TEST(Slice, TextHashAndEquality)
{
    EXPECT_EQ(Slice(2, 5).toString(), "Slice of array, start : 2 | stop : 5");
    EXPECT_EQ(Slice(0, -1).toString(), "Slice of array, start : 0 | stop : -1");
    EXPECT_EQ(Slice(2, 5).hash(), Slice(2, 5).hash());
    // The hash depends on the order of start and stop.
    EXPECT_NE(Slice(2, 5).hash(), Slice(5, 2).hash());
    EXPECT_EQ(Slice(2, 5), Slice(2, 5));
    std::unordered_set<Slice> set{Slice(1, 2), Slice(1, 2), Slice(2, 1)};
    // The duplicate Slice(1, 2) merges, leaving 2 of the 3 inserted.
    EXPECT_EQ(set.size(), 2u);
}

TEST(IdxToSlices, EncodesRecords)
{
    // An integer index becomes a record with start equal to stop and is_index 1; a slice keeps its
    // bounds with is_index 0. Padding must be zeroed.
    const std::vector<slice> records = nd::idx_to_slices({3, Slice(-2, 7)});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].start, 3);
    EXPECT_EQ(records[0].stop, 3);
    EXPECT_EQ(records[0].is_index, 1);
    EXPECT_EQ(records[1].start, -2);
    EXPECT_EQ(records[1].stop, 7);
    EXPECT_EQ(records[1].is_index, 0);
    for (const slice& r : records) {
        for (uint8_t p : r.padding) {
            EXPECT_EQ(p, 0);
        }
    }
    EXPECT_TRUE(nd::idx_to_slices({}).empty());
}

TEST(Range, CountsFromZero)
{
    std::vector<int64_t> seen;
    for (int64_t i : nd::Range(4)) {
        seen.push_back(i);
    }
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2, 3}));
    // Range(0) yields nothing.
    EXPECT_EQ(nd::Range(0).begin(), nd::Range(0).end());

    // The cursor starts at -1, so the first moveNext lands on 0.
    nd::RangeIterator it = nd::Range(2).iterator();
    EXPECT_EQ(it.start, -1);
    EXPECT_TRUE(it.moveNext());
    EXPECT_EQ(it.current(), 0);
    EXPECT_TRUE(it.moveNext());
    EXPECT_EQ(it.current(), 1);
    // Advancing from 1 reaches stop 2, so moveNext returns false.
    EXPECT_FALSE(it.moveNext());
}
