#include "plotting/core/plots/pcolor_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "array/base/generators.h"
#include "array/expressions/expressions.h"
#include "common/number_range.h"

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;

namespace {

// A map of rows x cols values of many magnitudes, with NaN here and there, over its scales.
plot::PlotData map(std::int64_t rows, std::int64_t cols)
{
    std::vector<double> v(static_cast<std::size_t>(rows * cols));
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = i % 997 == 5 ? std::numeric_limits<double>::quiet_NaN()
                            : std::sin(0.001 * static_cast<double>(i)) * std::exp(i % 13);
    }
    nd::ndarray values = nd::zeros({rows, cols});
    values.flat().write(0, v);
    return plot::PlotData({nd::linspace(0.0, 1.0, cols), nd::linspace(0.0, 1.0, rows), values},
                          {"x", "y", "z"}, {"m", "m", "V"});
}

std::vector<plot::PixelWord> pixelsOf(const plot::PreparedMesh& mesh)
{
    plot::PixelBuffer out(static_cast<std::size_t>(mesh.source->n() * mesh.source->m()));
    mesh.source->colour(plot::returnSettings2DDefault().handles, mesh.orientation, out, false);
    return {out.data(), out.data() + out.size()};
}

}  // namespace

// With the values' range known (the reader found it), one pass over a large map makes both the
// codes and the histogram: the same histogram and the same picture as the passes that find the
// range first. A range that is not the values' is found anew.
TEST(PrepareMesh, AKnownRangeGivesTheSameHistogramAndPicture)
{
    const plot::PlotData plain = map(1100, 1000);
    const std::vector<double> values = plain.arrays[2].flat().toVector();
    double lo = HUGE_VAL;
    double hi = -HUGE_VAL;
    for (double v : values) {
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    const plot::PreparedMesh found = plot::prepareMesh(plain);
    ASSERT_TRUE(found.source->keepsCodes());
    const std::vector<plot::PixelWord> picture = pixelsOf(found);

    for (const plot::ValueRange range :
         {plot::ValueRange{hi, lo}, plot::ValueRange{hi / 2, lo}, plot::ValueRange{hi, lo / 2}}) {
        SCOPED_TRACE(range.max);
        plot::PlotData known = plain;
        known.valuesRange = range;
        const plot::PreparedMesh mesh = plot::prepareMesh(known);
        EXPECT_EQ(mesh.histogram.counts, found.histogram.counts);
        EXPECT_EQ(mesh.histogram.edges, found.histogram.edges);
        EXPECT_TRUE(mesh.source->keepsCodes());
        EXPECT_TRUE(pixelsOf(mesh) == picture);
    }
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kTiniest = std::numeric_limits<double>::denorm_min();

// A map of n rows by m columns of these values, over plain scales.
plot::PlotData meshOf(const std::vector<double>& v, std::int64_t n, std::int64_t m)
{
    nd::ndarray values = nd::zeros({n, m});
    values.flat().write(0, v);
    return plot::PlotData({nd::linspace(0.0, 1.0, m), nd::linspace(0.0, 1.0, n), values},
                          {"x", "y", "z"}, {"m", "m", "V"});
}

// 90 values evenly from lo to hi, spaced in long double (whose range holds the width of any span
// of doubles, and subnormal doubles as normal numbers); none lies on an inner edge of 30 bins.
std::vector<double> ramp(double lo, double hi)
{
    std::vector<double> v(90);
    for (std::size_t k = 0; k < v.size(); ++k) {
        const long double t = static_cast<long double>(k) / 89.0L;
        v[k] = static_cast<double>(lo + (static_cast<long double>(hi) - lo) * t);
    }
    return v;
}

std::vector<double> with(std::vector<double> v, std::vector<std::pair<std::size_t, double>> at)
{
    for (const auto& [i, x] : at) {
        v[i] = x;
    }
    return v;
}

int channelStep(plot::PixelWord a, plot::PixelWord b)
{
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                       static_cast<int>((b >> shift) & 0xFF)));
    }
    return most;
}

// The image of prepared data with these handles, as data rows (row 0 first).
std::vector<plot::PixelWord> rowsOf(const plot::PreparedMesh& mesh, const plot::HandleList& handles)
{
    const std::int64_t n = mesh.source->n();
    const std::int64_t m = mesh.source->m();
    plot::PixelBuffer out(static_cast<std::size_t>(n * m));
    mesh.source->colour(handles, mesh.orientation, out, false);
    std::vector<plot::PixelWord> rows;
    for (std::int64_t r = n - 1; r >= 0; --r) {  // the top image row is the last data row
        rows.insert(rows.end(), out.data() + r * m, out.data() + (r + 1) * m);
    }
    return rows;
}

}  // namespace

// Infinities among the values, and spans at the ends of what a double holds: the colour range,
// the bar's end values and histogram are those of the finite values, as of the same data without
// the infinities; +inf takes the colour of the top of the range and -inf of its bottom whatever
// the colour limits, NaN black; every finite value its own colour, also where the span's width
// overflows a double or is subnormal. With the span unknown, and as the reader finds it (NaN
// passed over, infinities not).
TEST(PrepareMesh, InfinitiesAndExtremeSpans)
{
    struct Case
    {
        const char* what;
        std::vector<double> values;
        std::int64_t n = 9;
        std::int64_t m = 10;
    };
    std::vector<double> allInfinite(90);
    for (std::size_t k = 0; k < allInfinite.size(); ++k) {
        allInfinite[k] = k % 3 == 0 ? -kInf : k % 3 == 1 ? kInf : kNaN;
    }
    // Integers over a span of a power of two lie on the colour table's cell edges: the image
    // goes over to plain values.
    std::vector<double> onCellEdges(64 * 64);
    for (std::size_t k = 0; k < onCellEdges.size(); ++k) {
        onCellEdges[k] = static_cast<double>((k * 7) % 65);
    }
    const std::vector<Case> cases = {
        {"one -inf", with(ramp(-3.0, 6.0), {{17, -kInf}})},
        {"one +inf", with(ramp(-3.0, 6.0), {{17, kInf}})},
        {"both, in place of the ends", with(ramp(-3.0, 6.0), {{0, kInf}, {89, -kInf}})},
        {"all infinite", allInfinite},
        {"infinities with NaN",
         with(ramp(-3.0, 6.0), {{5, -kInf}, {6, kNaN}, {40, kInf}, {41, kNaN}})},
        {"one +inf beside equal values", with(std::vector<double>(90, 2.5), {{3, kInf}})},
        {"overflowing span", with(ramp(-kLargest, kLargest), {{30, kNaN}})},
        {"overflowing span with infinities",
         with(ramp(-kLargest, kLargest), {{7, kInf}, {8, -kInf}})},
        {"subnormal span", with(ramp(0.0, 2003 * kTiniest), {{30, kNaN}})},
        {"on the table's cell edges, one +inf", with(onCellEdges, {{100, kInf}}), 64, 64},
    };
    for (const Case& c : cases) {
        for (const bool readerRange : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (readerRange ? ", the reader's range" : ""));
            const std::vector<double>& v = c.values;
            std::vector<double> finite = v;
            long double lo = kInf;
            long double hi = -kInf;
            for (double& x : finite) {
                x = std::isfinite(x) ? x : kNaN;
                if (std::isfinite(x)) {
                    lo = std::min<long double>(lo, x);
                    hi = std::max<long double>(hi, x);
                }
            }
            const bool anyFinite = lo <= hi;
            plot::PlotData data = meshOf(v, c.n, c.m);
            if (readerRange) {
                sorvan::NumberRange read;
                read.add(v);
                if (!read.empty()) {
                    data.valuesRange = plot::ValueRange{read.highest, read.lowest};
                }
            }
            const plot::PreparedMesh mesh = plot::prepareMesh(data);
            const plot::PreparedMesh without = plot::prepareMesh(meshOf(finite, c.n, c.m));

            // The histogram: 30 bins over the finite values, counted here by the rule's arithmetic
            // (where it can divide the span), or in long double.
            const bool plain = anyFinite && std::isfinite(static_cast<double>(hi - lo) * 1e10) &&
                               static_cast<double>(hi - lo) > 1e-280;
            std::vector<double> counts(30, 0.0);
            for (double x : finite) {
                if (std::isfinite(x)) {
                    const double l = static_cast<double>(lo);
                    const double h = static_cast<double>(hi);
                    const long double t = h == l  ? 30
                                          : plain ? (x - l) * 30 * (1 / (h - l))
                                                  : (x - lo) / (hi - lo) * 30;
                    counts[std::min<std::size_t>(static_cast<std::size_t>(t), 29)] += 1;
                }
            }
            const auto [least, most] = std::minmax_element(counts.begin(), counts.end());
            std::vector<double> normalised;
            for (double k : counts) {
                normalised.push_back(*most > *least ? (k - *least) / (*most - *least) : k - *least);
            }
            const plot::CBarData bar(mesh.histogram.counts, mesh.histogram.edges, "z", "V");
            const plot::CBarData barOfValues(data.arrays[2], "z", "V");
            for (const plot::CBarData* b : {&bar, &barOfValues}) {
                EXPECT_EQ(b->histCounts(), normalised);
                EXPECT_EQ(b->histCounts(), without.histogram.counts);
                ASSERT_EQ(b->binEdges().size(), 31u);
                if (!anyFinite) {
                    EXPECT_FALSE(b->hasFiniteRange());
                    continue;
                }
                EXPECT_EQ(b->zMin(), static_cast<double>(lo));
                EXPECT_EQ(b->zMax(), static_cast<double>(hi));
                EXPECT_EQ(b->binEdges(), without.histogram.edges);
                for (std::size_t k = 0; k < 31; ++k) {
                    const long double expected = lo + (hi - lo) * k / 30;
                    EXPECT_LE(std::abs(b->binEdges()[k] - expected), (hi - lo) * 1e-3L) << k;
                }
            }
            if (plain) {
                // The array library's own histogram of the values without the infinities.
                const nd::Histogram library = nd::histogram(meshOf(finite, c.n, c.m).arrays[2]);
                EXPECT_EQ(bar.binEdges(), library.edges.flat().toVector());
                EXPECT_EQ(bar.histCounts(), nd::normalize(library.counts).flat().toVector());
            }

            // The pixels, without colour limits and under limits that leave both ends of the map
            // unused.
            for (const plot::ColourLimits limits :
                 {plot::ColourLimits{0.0, 1.0}, plot::ColourLimits{0.2, 0.7}}) {
                SCOPED_TRACE(limits.low);
                plot::CBarData model(std::vector<double>(30, 0.0), std::vector<double>(31, 0.0),
                                     "z", "V");
                model.setHandleList(
                    std::make_shared<plot::HandleList>(plot::returnSettings2DDefault().handles));
                model.setLimits(limits);
                const plot::HandleList handles = model.cBarHandles();
                const std::vector<plot::PixelWord> pixels = rowsOf(mesh, handles);
                const std::vector<plot::PixelWord> pixelsWithout = rowsOf(without, handles);
                ASSERT_EQ(pixels.size(), v.size());
                const plot::PixelWord top = plot::data2color(1.0, handles);
                const plot::PixelWord bottom = plot::data2color(0.0, handles);
                ASSERT_NE(top, bottom);
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (std::isnan(v[i])) {
                        EXPECT_EQ(pixels[i], plot::kNanPixel) << i;
                    } else if (v[i] == kInf) {
                        EXPECT_EQ(pixels[i], anyFinite && hi == lo ? bottom : top) << i;
                    } else if (v[i] == -kInf) {
                        EXPECT_EQ(pixels[i], bottom) << i;
                    } else {
                        EXPECT_EQ(pixels[i], pixelsWithout[i]) << i;
                        const long double t = hi > lo ? (v[i] - lo) / (hi - lo) : 0;
                        EXPECT_LE(channelStep(pixels[i],
                                              plot::data2color(static_cast<double>(t), handles)),
                                  1)
                            << i;
                    }
                }
            }
        }
    }
}
