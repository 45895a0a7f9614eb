/*
 * Tests the expressions against the loaded library: rank checks, FFT and histogram values, NaN and
 * infinity handling in the reductions and finiteRange, the axis rules of mean, the export lookups
 * each call costs, and that every returned handle is released. Arrays are built by zeroing a shape
 * and writing values in flat order.
 */
#include "array/expressions/expressions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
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
    // zeros({}) is rank 0, which rFFT also rejects.
    EXPECT_EQ(messageOf([] { nd::rFFT(nd::zeros({})); }), message);
    EXPECT_EQ(messageOf([] { nd::rFFT2(nd::zeros({4})); }), message);
    EXPECT_EQ(messageOf([] { nd::rFFT2(nd::zeros({2, 2, 2})); }), message);
}

TEST(Expressions, FftValues)
{
    // 1 + cos(2 pi k / 4): terms 4 at 0, 2 at 1, 0 at 2.
    ndarray f = nd::rFFT(fromValues({4}, {2, 1, 0, 1}));
    // n = 4 gives 4 / 2 + 1 = 3 terms.
    EXPECT_EQ(f.shape(), (std::vector<int64_t>{3}));
    EXPECT_NEAR(f.flat()[0], 4.0, 1e-12);
    EXPECT_NEAR(f.flat()[1], 2.0, 1e-12);
    EXPECT_NEAR(f.flat()[2], 0.0, 1e-12);

    // [2, 4] gives [2, 3]; a constant array has only the zero term, its sum 8.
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
    // The range 0 .. 3 over 30 bins gives width 0.1, so the edges run 0, 0.1, ... 3.0, with 0 in
    // the first bin and 3 in the last.
    for (int64_t i = 0; i <= 30; ++i) {
        EXPECT_NEAR(h.edges.flat()[i], 0.1 * static_cast<double>(i), 1e-12);
    }

    // NaN values are left out of the range and the counts.
    nd::Histogram n = nd::histogram(fromValues({3}, {kNaN, 5, 8}));
    const std::vector<double> c = n.counts.flat().toVector();
    EXPECT_EQ(std::accumulate(c.begin(), c.end(), 0.0), 2.0);
    // Only 5 and 8 set the range.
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

// Infinities are passed over as NaN is, wherever they lie among many pieces of a large array and
// in the tail of a piece, while nanmin and nanmax keep them.
TEST(Expressions, FiniteRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        std::vector<double> values;
        double lowest;
        double highest;
    };
    // 100,003 elements fill four pieces, the last partial; -2 and 3 lie in different pieces, and 3
    // is in the tail of the last.
    std::vector<double> large(100003);
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = std::sin(0.001 * static_cast<double>(i));
    }
    large[40000] = -2.0;
    large[100002] = 3.0;
    // Infinities make nanmin and nanmax infinite, which sends finiteRange into its own pass.
    large[7] = inf;
    large[99999] = -inf;
    const std::vector<Case> cases = {
        {"no infinity", {1, kNaN, 7, 2}, 1, 7},
        {"both infinities", {-inf, 1, kNaN, inf, 7, 2, inf}, 1, 7},
        {"one -inf", {4, -inf, 5}, 4, 5},
        {"one finite value", {inf, 5, -inf}, 5, 5},
        {"infinities and NaN only", {inf, kNaN, -inf}, kNaN, kNaN},
        {"nothing", {}, kNaN, kNaN},
        {"large", large, -2.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const sorvan::NumberRange range =
            nd::finiteRange(fromValues({static_cast<std::int64_t>(c.values.size())}, c.values));
        // A NaN lowest marks the cases whose range must be empty, both ends NaN.
        if (std::isnan(c.lowest)) {
            EXPECT_TRUE(range.empty());
            EXPECT_TRUE(std::isnan(range.lowest) && std::isnan(range.highest));
        } else {
            EXPECT_EQ(range.lowest, c.lowest);
            EXPECT_EQ(range.highest, c.highest);
        }
    }
    // In parts of a million elements, run in any order by the runner given: the extremes in the
    // last part, an infinity in the first.
    std::vector<double> parts(2500000, 0.5);
    // Three parts: the -inf in part 0 forces the pass, and -7 and 8 both lie in part 2.
    parts[3] = -inf;
    parts[2400000] = -7.0;
    parts[2499999] = 8.0;
    std::size_t ran = 0;
    const sorvan::NumberRange range =
        nd::finiteRange(fromValues({static_cast<std::int64_t>(parts.size())}, parts),
                        [&ran](std::size_t count, const std::function<void(std::size_t)>& part) {
                            // Runs the parts last to first; the result must not depend on their
                            // order.
                            for (std::size_t k = count; k-- > 0;) {
                                part(k);
                                ++ran;
                            }
                        });
    EXPECT_EQ(ran, 3u);
    EXPECT_EQ(range.lowest, -7.0);
    EXPECT_EQ(range.highest, 8.0);

    // The library's own exports keep them.
    EXPECT_EQ(nd::nanmax(fromValues({3}, {1, inf, 2})), inf);
    EXPECT_EQ(nd::nanmin(fromValues({3}, {1, -inf, 2})), -inf);
}

TEST(Expressions, MeanAxisRules)
{
    ndarray a = fromValues({2, 3}, {1, 2, 3, 4, 5, kNaN});

    // Axis 1 over [[1, 2, 3], [4, 5, NaN]]: row means 2 and (4 + 5) / 2 = 4.5, the NaN left out.
    const nd::NumberOrArray rows = nd::mean(a, std::vector<int64_t>{1});
    ASSERT_TRUE(std::holds_alternative<ndarray>(rows));
    const ndarray& r = std::get<ndarray>(rows);
    EXPECT_EQ(r.shape(), (std::vector<int64_t>{2}));
    EXPECT_EQ(r.flat().toVector(), (std::vector<double>{2.0, 4.5}));

    // Repeated and unsorted axes are cleaned up before the library sees them.
    EXPECT_TRUE(std::get<ndarray>(nd::mean(a, std::vector<int64_t>{1, 1})) == r);
    // {1, 0, 1} becomes {0, 1}, every axis, so the single element (1 + 2 + 3 + 4 + 5) / 5 = 3
    // comes back as a double.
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

    // _reduction does not check axes, so this text comes from the library's own exception.
    EXPECT_EQ(messageOf([&] { nd::mean(a, std::vector<int64_t>{2}); }),
              "Axis 2 out of bounds for reduction.");
}

TEST(Expressions, Normalize)
{
    ndarray n = nd::normalize(fromValues({3}, {2, 4, 6}));
    // 2 .. 6 maps through (x - 2) / 4 to 0, 0.5, 1.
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
    // Operators and flat reads use only the shared table, so repeating them adds no lookups.
    for (int i = 0; i < 10; ++i) {
        (void)(a + 1.0);
        (void)a.flat()[2];
    }
    EXPECT_EQ(nd::TavrixBindings::lookupCount(), shared);
}

TEST(Expressions, ResultsAreOwned)
{
    // Back to the baseline means every result was released, the two histogram arrays included, and
    // the failing mean kept nothing.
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
