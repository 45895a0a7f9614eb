#include "plotting/core/plots/pcolor_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "array/base/generators.h"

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
