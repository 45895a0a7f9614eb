#include "plotting/core/plots/line_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace plot = sorvan::plot;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// 0..10 across 1000 px, -1..1 across 400 px, unzoomed.
plot::PixelMapping unzoomed()
{
    return plot::PixelMapping::of(0, 10, -1, 2, 1000, 400, 1, 1, 0, 0);
}

plot::LineGeometry exact(const std::vector<double>& x, const std::vector<double>& y,
                         plot::PixelMapping m = unzoomed())
{
    plot::LineGeometryOptions options;
    options.decimate = false;
    return plot::lineGeometry(x, y, m, 1000, 400, options);
}

std::vector<QPointF> polyline(const plot::LineGeometry& g, std::size_t i)
{
    return {g.points.begin() + static_cast<std::ptrdiff_t>(g.starts[i]),
            g.points.begin() + static_cast<std::ptrdiff_t>(g.starts[i + 1])};
}

}  // namespace

TEST(PlotLineGeometry, Mapping)
{
    const plot::PixelMapping m = unzoomed();
    EXPECT_DOUBLE_EQ(m.x(0), 0);
    EXPECT_DOUBLE_EQ(m.x(5), 500);
    EXPECT_DOUBLE_EQ(m.x(10), 1000);
    // Larger values higher up.
    EXPECT_DOUBLE_EQ(m.y(1), 0);
    EXPECT_DOUBLE_EQ(m.y(0), 200);
    EXPECT_DOUBLE_EQ(m.y(-1), 400);
    // Zoomed twice about the left edge and moved 100 px left; vertically moved 50 px down.
    const plot::PixelMapping z = plot::PixelMapping::of(0, 10, -1, 2, 1000, 400, 2, 1, -100, 50);
    EXPECT_DOUBLE_EQ(z.x(5), 900);
    EXPECT_DOUBLE_EQ(z.y(0), 250);
    // Device pixels.
    EXPECT_DOUBLE_EQ(m.scaled(2).x(5), 1000);
}

TEST(PlotLineGeometry, DegenerateMappingsDrawNothing)
{
    const std::vector<plot::PixelMapping> mappings{
        plot::PixelMapping::of(0, 0, -1, 2, 1000, 400, 1, 1, 0, 0),
        plot::PixelMapping::of(0, 10, 3, 0, 1000, 400, 1, 1, 0, 0),
        plot::PixelMapping::of(kNaN, kNaN, -1, 2, 1000, 400, 1, 1, 0, 0),
        plot::PixelMapping::of(0, kInf, -1, 2, 1000, 400, 1, 1, 0, 0),
        plot::PixelMapping::of(0, 10, -1, 2, 1000, 400, 0, 1, 0, 0),
    };
    const std::vector<double> x{0, 1, 2}, y{0, 0.5, 1};
    for (const plot::PixelMapping& m : mappings) {
        EXPECT_FALSE(m.isValid());
        for (bool decimate : {false, true}) {
            plot::LineGeometryOptions options;
            options.decimate = decimate;
            const plot::LineGeometry g = plot::lineGeometry(x, y, m, 1000, 400, options);
            EXPECT_TRUE(g.points.empty());
            EXPECT_TRUE(g.dots.empty());
            EXPECT_TRUE(g.dotRuns.empty());
        }
    }
    EXPECT_TRUE(unzoomed().isValid());
}

TEST(PlotLineGeometry, GapsBreakTheLine)
{
    for (bool decimate : {false, true}) {
        plot::LineGeometryOptions options;
        options.decimate = decimate;
        // A NaN in either array and an infinity break the line; their neighbours keep their dots.
        const std::vector<double> x{0, 1, 2, 3, 4, 5, 6, 7};
        const std::vector<double> y{0, 0.5, kNaN, 0.5, 0, kInf, 0, 0.5};
        std::vector<double> xs = x;
        const plot::LineGeometry g = plot::lineGeometry(xs, y, unzoomed(), 1000, 400, options);
        ASSERT_EQ(g.polylineCount(), 3u) << decimate;
        EXPECT_EQ(polyline(g, 0), (std::vector<QPointF>{{0, 200}, {100, 100}}));
        EXPECT_EQ(polyline(g, 1), (std::vector<QPointF>{{300, 100}, {400, 200}}));
        EXPECT_EQ(polyline(g, 2), (std::vector<QPointF>{{600, 200}, {700, 100}}));
        EXPECT_EQ(g.dots.size(), 6u);
        EXPECT_TRUE(g.dotRuns.empty());
    }
}

TEST(PlotLineGeometry, SinglePointsAndShorterArrays)
{
    // One point: a dot, no segment.
    plot::LineGeometry one = exact({5}, {0});
    EXPECT_EQ(one.polylineCount(), 0u);
    EXPECT_EQ(one.dots, (std::vector<QPointF>{{500, 200}}));
    // All NaN: nothing.
    plot::LineGeometry none = exact({0, 1}, {kNaN, kNaN});
    EXPECT_EQ(none.polylineCount(), 0u);
    EXPECT_TRUE(none.dots.empty());
    // A scale of another length than its data: the shorter one counts, either way round.
    plot::LineGeometry shortY = exact({0, 1, 2, 3, 4}, {0, 1, 0});
    EXPECT_EQ(shortY.dots.size(), 3u);
    EXPECT_EQ(shortY.points.size(), 3u);
    plot::LineGeometry shortX = exact({0, 1}, {0, 1, 0, 1});
    EXPECT_EQ(shortX.dots.size(), 2u);
}

TEST(PlotLineGeometry, FarPointsAreClippedOnTheirLine)
{
    // Zoomed in a million times: the neighbours of the visible point lie far outside.
    const plot::PixelMapping m =
        plot::PixelMapping::of(0, 10, -1, 2, 1000, 400, 1e6, 1, -499999500, 0);
    for (bool decimate : {false, true}) {
        plot::LineGeometryOptions options;
        options.decimate = decimate;
        const std::vector<double> x{4, 5, 6};
        const std::vector<double> y{-1, 0, 1};
        const plot::LineGeometry g = plot::lineGeometry(x, y, m, 1000, 400, options);
        ASSERT_EQ(g.polylineCount(), 1u);
        const std::vector<QPointF> line = polyline(g, 0);
        ASSERT_EQ(line.size(), 3u);
        EXPECT_DOUBLE_EQ(line[0].x(), -64);
        EXPECT_DOUBLE_EQ(line[1].x(), 500);
        EXPECT_DOUBLE_EQ(line[2].x(), 1064);
        // Still on the segment towards the far point: 564 px of 1e8 px down 200 px.
        EXPECT_NEAR(line[0].y(), 200 + 200 * 564 / 1e8, 1e-9);
        EXPECT_EQ(g.dots, (std::vector<QPointF>{{500, 200}}));
    }
}

TEST(PlotLineGeometry, ThinnedLineKeepsEveryColumnsExtent)
{
    // A noisy walk of 200,000 points over 1000 columns, with two gaps.
    std::mt19937 random(7);
    std::normal_distribution<double> step(0.0, 0.01);
    const std::size_t n = 200000;
    std::vector<double> x(n), y(n);
    double v = 0;
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = 10.0 * static_cast<double>(k) / static_cast<double>(n - 1);
        v = std::clamp(v + step(random), -1.0, 1.0);
        y[k] = v;
    }
    y[70000] = kNaN;
    x[140000] = kNaN;
    const plot::LineGeometry full = exact(x, y);
    const plot::LineGeometry thin = plot::lineGeometry(x, y, unzoomed(), 1000, 400);
    EXPECT_EQ(thin.polylineCount(), full.polylineCount());
    EXPECT_EQ(thin.polylineCount(), 3u);
    EXPECT_LT(thin.points.size(), 4u * 1000u + 16u);

    // Per polyline and column: the same lowest and highest pixel, the same first and last point.
    using Extent = std::map<std::pair<std::size_t, int>, std::pair<double, double>>;
    const auto extents = [](const plot::LineGeometry& g) {
        Extent e;
        for (std::size_t i = 0; i < g.polylineCount(); ++i) {
            for (std::size_t k = g.starts[i]; k < g.starts[i + 1]; ++k) {
                const QPointF p = g.points[k];
                const auto key = std::make_pair(i, static_cast<int>(std::floor(p.x())));
                auto [it, added] = e.try_emplace(key, p.y(), p.y());
                it->second.first = std::min(it->second.first, p.y());
                it->second.second = std::max(it->second.second, p.y());
            }
        }
        return e;
    };
    EXPECT_EQ(extents(thin), extents(full));
    for (std::size_t i = 0; i < thin.polylineCount(); ++i) {
        EXPECT_EQ(polyline(thin, i).front(), polyline(full, i).front());
        EXPECT_EQ(polyline(thin, i).back(), polyline(full, i).back());
    }
}

TEST(PlotLineGeometry, DenseRunsDrawStrokesOfDots)
{
    const plot::PixelMapping m = unzoomed();
    std::vector<double> x, y;
    // Column 500: 50 points a fifth of a pixel apart going down from row 100.25: one stroke
    // along their path.
    for (int i = 0; i < 50; ++i) {
        x.push_back(5.0 + i * 1e-5);
        y.push_back(1.0 - (100.25 + 0.2 * i) / 200.0);
    }
    // Column 600: 20 points jumping between rows 150 and 250: two strokes of cells.
    for (int i = 0; i < 20; ++i) {
        x.push_back(6.0 + i * 1e-5);
        y.push_back(1.0 - (i % 2 == 0 ? 150.5 : 250.5) / 200.0);
    }
    // Column 700: a few points keep their dots exactly.
    x.push_back(7.0);
    y.push_back(0.0);
    x.push_back(7.001);
    y.push_back(0.0);
    const plot::LineGeometry g = plot::lineGeometry(x, y, m, 1000, 400);
    EXPECT_EQ(g.dots, (std::vector<QPointF>{{700, 200}, {700.1, 200}}));
    ASSERT_EQ(g.dotRuns.size(), 3u);
    // Along the path from the first to the last point (the lowest and highest), 50 dots over
    // 9.8 px.
    EXPECT_DOUBLE_EQ(g.dotRuns[0].from.y(), 100.25);
    EXPECT_NEAR(g.dotRuns[0].to.y(), 110.05, 1e-9);
    EXPECT_NEAR(g.dotRuns[0].to.x(), 500.049, 1e-9);
    EXPECT_NEAR(g.dotRuns[0].density, 50 / 9.8, 1e-3);
    // The scattered points: one short stroke per occupied row, 10 dots each, at the exact ends.
    EXPECT_DOUBLE_EQ(g.dotRuns[1].from.y(), 150.5);
    EXPECT_DOUBLE_EQ(g.dotRuns[1].to.y(), 150.5);
    EXPECT_DOUBLE_EQ(g.dotRuns[2].from.y(), 250.5);
    EXPECT_DOUBLE_EQ(g.dotRuns[2].to.y(), 250.5);
    EXPECT_DOUBLE_EQ(g.dotRuns[1].density, 10);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_GE(g.dotRuns[i].from.x(), 600);
        EXPECT_LT(g.dotRuns[i].from.x(), 601);
    }
}

TEST(PlotLineGeometry, DotsOutsideTheAreaAreLeftOut)
{
    // Centres more than a radius outside cannot touch the area.
    const plot::LineGeometry g = exact({-0.04, -0.02, 10.04, 5}, {0, 0, 0, 1.03});
    EXPECT_EQ(g.dots, (std::vector<QPointF>{{-2, 200}}));
    const plot::LineGeometry thin =
        plot::lineGeometry(std::vector<double>{-0.04, -0.02, 10.04, 5},
                           std::vector<double>{0, 0, 0, 1.03}, unzoomed(), 1000, 400);
    EXPECT_EQ(thin.dots, (std::vector<QPointF>{{-2, 200}}));
}

namespace {

// Points handed out a piece at a time, as the plot data's arrays are read.
class PiecewisePoints : public plot::LinePoints
{
public:
    PiecewisePoints(const std::vector<double>& x, const std::vector<double>& y) : _x(x), _y(y) {}
    std::size_t size() const override { return std::min(_x.size(), _y.size()); }
    void read(std::size_t offset, std::span<double> x, std::span<double> y) const override
    {
        std::copy_n(_x.begin() + static_cast<std::ptrdiff_t>(offset), x.size(), x.begin());
        std::copy_n(_y.begin() + static_cast<std::ptrdiff_t>(offset), y.size(), y.begin());
    }

private:
    const std::vector<double>& _x;
    const std::vector<double>& _y;
};

void expectSameGeometry(const plot::LineGeometry& a, const plot::LineGeometry& b)
{
    EXPECT_EQ(a.points, b.points);
    EXPECT_EQ(a.starts, b.starts);
    EXPECT_EQ(a.dots, b.dots);
    ASSERT_EQ(a.dotRuns.size(), b.dotRuns.size());
    for (std::size_t i = 0; i < a.dotRuns.size(); ++i) {
        EXPECT_EQ(a.dotRuns[i].from, b.dotRuns[i].from);
        EXPECT_EQ(a.dotRuns[i].to, b.dotRuns[i].to);
        EXPECT_EQ(a.dotRuns[i].density, b.dotRuns[i].density);
    }
}

}  // namespace

// A line read a piece at a time (tens of thousands of points each) is thinned exactly as the
// same points in plain memory: runs of one pixel column that start in one piece and end in a
// later one, scattered runs whose dots are counted from their start, gaps at a piece's edge.
TEST(PlotLineGeometry, ThinningReadInPiecesIsThatOfPlainMemory)
{
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.2);
    std::vector<double> x, y;
    // A smooth stretch, then 150,000 points in one column: quiet, then scattered from the
    // middle of the second piece on; then a noisy sweep.
    for (int k = 0; k < 60000; ++k) {
        x.push_back(k / 60000.0 * 3.0);
        y.push_back(std::sin(k / 3000.0));
    }
    for (int k = 0; k < 150000; ++k) {
        x.push_back(3.0004);
        y.push_back(k < 90000 ? 0.3 + 1e-7 * k : noise(random));
    }
    for (int k = 0; k < 120000; ++k) {
        x.push_back(3.01 + k / 120000.0 * 7.0);
        y.push_back(0.5 * std::sin(k / 700.0) + noise(random));
    }
    y[65535] = kNaN;
    y[196608] = kNaN;
    const PiecewisePoints pieces(x, y);
    const plot::PixelMapping zoomed =
        plot::PixelMapping::of(0, 10, -1, 2, 1000, 400, 3, 2, -900, -150);
    for (const plot::PixelMapping& m : {unzoomed(), zoomed}) {
        for (bool decimate : {true, false}) {
            plot::LineGeometryOptions options;
            options.decimate = decimate;
            plot::LineGeometryWorkspace plain, read;
            const plot::LineGeometry& a = plot::lineGeometry(x, y, m, 1000, 400, options, plain);
            const plot::LineGeometry& b = plot::lineGeometry(pieces, m, 1000, 400, options, read);
            ASSERT_FALSE(a.points.empty());
            expectSameGeometry(a, b);
        }
    }
}
