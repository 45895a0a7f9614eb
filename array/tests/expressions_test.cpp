#include "array/expressions/expressions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "array/base/generators.h"
#include "array/bindings/tavrix_bindings.h"
#include "testing/errors.h"

namespace nd = sorvan::nd;
using nd::ndarray;

namespace {

ndarray fromValues(const std::vector<int64_t>& shape, const std::vector<double>& values)
{
    ndarray a = nd::zeros(shape);
    a.flat().write(0, values);
    return a;
}

using sorvan::testkit::messageOf;

const double kNaN = std::nan("");

}  // namespace

TEST(Expressions, FftRankIsChecked)
{
    const std::string message = "innapropriate number of dimensions";
    EXPECT_EQ(messageOf([] { nd::rFFT(nd::zeros({2, 2})); }), message);
    EXPECT_EQ(messageOf([] { nd::rFFT(nd::zeros({})); }), message);
    EXPECT_EQ(messageOf([] { nd::rFFT2(nd::zeros({4})); }), message);
    EXPECT_EQ(messageOf([] { nd::rFFT2(nd::zeros({2, 2, 2})); }), message);
}

TEST(Expressions, FftValues)
{
    // 1 + cos(2 pi k / 4): terms 4 at 0, 2 at 1, 0 at 2.
    ndarray f = nd::rFFT(fromValues({4}, {2, 1, 0, 1}));
    EXPECT_EQ(f.shape(), (std::vector<int64_t>{3}));
    EXPECT_NEAR(f.flat()[0], 4.0, 1e-12);
    EXPECT_NEAR(f.flat()[1], 2.0, 1e-12);
    EXPECT_NEAR(f.flat()[2], 0.0, 1e-12);

    ndarray g = nd::rFFT2(fromValues({2, 4}, {1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(g.shape(), (std::vector<int64_t>{2, 3}));
    EXPECT_NEAR(g.flat()[0], 8.0, 1e-12);
    for (int64_t i = 1; i < g.size(); ++i) {
        EXPECT_NEAR(g.flat()[i], 0.0, 1e-12);
    }
}

TEST(Expressions, Histogram)
{
    nd::Histogram h = nd::histogram(fromValues({4}, {0, 1, 2, 3}));
    ASSERT_EQ(h.counts.size(), 30);
    ASSERT_EQ(h.edges.size(), 31);
    const std::vector<double> counts = h.counts.flat().toVector();
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0.0), 4.0);
    EXPECT_EQ(counts.front(), 1.0);
    EXPECT_EQ(counts.back(), 1.0);
    for (int64_t i = 0; i <= 30; ++i) {
        EXPECT_NEAR(h.edges.flat()[i], 0.1 * static_cast<double>(i), 1e-12);
    }

    // NaN values are left out of the range and the counts.
    nd::Histogram n = nd::histogram(fromValues({3}, {kNaN, 5, 8}));
    const std::vector<double> c = n.counts.flat().toVector();
    EXPECT_EQ(std::accumulate(c.begin(), c.end(), 0.0), 2.0);
    EXPECT_EQ(n.edges.flat()[0], 5.0);
    EXPECT_EQ(n.edges.flat()[30], 8.0);
}

TEST(Expressions, NanMaxAndNanMin)
{
    ndarray a = fromValues({2, 2}, {1, kNaN, 7, 2});
    EXPECT_EQ(nd::nanmax(a), 7.0);
    EXPECT_EQ(nd::nanmin(a), 1.0);
    EXPECT_TRUE(std::isnan(nd::nanmin(fromValues({2}, {kNaN, kNaN}))));
    EXPECT_TRUE(std::isnan(nd::nanmax(fromValues({2}, {kNaN, kNaN}))));
    EXPECT_EQ(nd::nanmax(fromValues({}, {3})), 3.0);
}

TEST(Expressions, MeanAxisRules)
{
    ndarray a = fromValues({2, 3}, {1, 2, 3, 4, 5, kNaN});

    const nd::NumberOrArray rows = nd::mean(a, std::vector<int64_t>{1});
    ASSERT_TRUE(std::holds_alternative<ndarray>(rows));
    const ndarray& r = std::get<ndarray>(rows);
    EXPECT_EQ(r.shape(), (std::vector<int64_t>{2}));
    EXPECT_EQ(r.flat().toVector(), (std::vector<double>{2.0, 4.5}));

    // Repeated and unsorted axes are cleaned up before the library sees them.
    EXPECT_TRUE(std::get<ndarray>(nd::mean(a, std::vector<int64_t>{1, 1})) == r);
    const nd::NumberOrArray all = nd::mean(a, std::vector<int64_t>{1, 0, 1});
    ASSERT_TRUE(std::holds_alternative<double>(all));
    EXPECT_DOUBLE_EQ(std::get<double>(all), 3.0);

    const nd::NumberOrArray whole = nd::mean(a);
    ASSERT_TRUE(std::holds_alternative<double>(whole));
    EXPECT_DOUBLE_EQ(std::get<double>(whole), 3.0);

    // One element left, though not every axis was reduced: a number.
    const nd::NumberOrArray single =
        nd::mean(fromValues({1, 3}, {3, 6, 9}), std::vector<int64_t>{1});
    ASSERT_TRUE(std::holds_alternative<double>(single));
    EXPECT_EQ(std::get<double>(single), 6.0);

    EXPECT_TRUE(std::get<ndarray>(nd::average(a, std::vector<int64_t>{1})) == r);

    EXPECT_EQ(messageOf([&] { nd::mean(a, std::vector<int64_t>{2}); }),
              "Axis 2 out of bounds for reduction.");
}

TEST(Expressions, Normalize)
{
    ndarray n = nd::normalize(fromValues({3}, {2, 4, 6}));
    EXPECT_EQ(n.flat().toVector(), (std::vector<double>{0, 0.5, 1}));
}

TEST(Expressions, ExpressionsLookUpTheirExportOnEveryCall)
{
    ndarray a = fromValues({4}, {1, 2, 3, 4});
    (void)nd::nanmax(a);
    (void)nd::normalize(a);
    (void)(a + 1.0);
    const int64_t before = nd::TavrixBindings::lookupCount();
    (void)nd::nanmax(a);
    (void)nd::normalize(a);
    (void)nd::histogram(a);
    (void)nd::rFFT(a);
    EXPECT_EQ(nd::TavrixBindings::lookupCount() - before, 4);

    const int64_t shared = nd::TavrixBindings::lookupCount();
    for (int i = 0; i < 10; ++i) {
        (void)(a + 1.0);
        (void)a.flat()[2];
    }
    EXPECT_EQ(nd::TavrixBindings::lookupCount(), shared);
}

TEST(Expressions, ResultsAreOwned)
{
    const int64_t baseline = nd::detail::liveArrays();
    {
        ndarray a = fromValues({2, 2}, {1, 2, 3, 4});
        (void)nd::histogram(a);
        (void)nd::mean(a);
        (void)nd::mean(a, std::vector<int64_t>{0});
        (void)nd::rFFT2(a);
        EXPECT_THROW(nd::mean(a, std::vector<int64_t>{5}), std::runtime_error);
    }
    EXPECT_EQ(nd::detail::liveArrays(), baseline);
}
