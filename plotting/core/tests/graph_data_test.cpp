#include "plotting/core/graph_widget/graph_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "array/base/generators.h"
#include "common/bounded_text.h"
#include "testing/errors.h"

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;
using nd::ndarray;
using nd::Slice;
using plot::XAxis;
using plot::YAxis;

namespace {

const double kNaN = std::nan("");
const double kInf = HUGE_VAL;

ndarray fromValues(const std::vector<std::int64_t>& shape, const std::vector<double>& values)
{
    ndarray a = nd::zeros(shape);
    a.flat().write(0, values);
    return a;
}

ndarray line(const std::vector<double>& values)
{
    return fromValues({static_cast<std::int64_t>(values.size())}, values);
}

std::vector<double> elements(const ndarray& a)
{
    return a.flat().toVector();
}

void expectElements(const ndarray& a, const std::vector<double>& expected, double tolerance = 1e-12)
{
    const std::vector<double> actual = elements(a);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(actual[i])) << "#" << i;
        } else {
            EXPECT_NEAR(actual[i], expected[i], tolerance) << "#" << i;
        }
    }
}

// A 3-D dataset of shape (5, 3, 4) with a few NaN, and its coordinates in
// reverse dimension order: c0 along axis 2, c1 along axis 1, c2 along axis 0.
struct Cube
{
    static constexpr std::int64_t D0 = 5, D1 = 3, D2 = 4;

    static double value(std::int64_t i, std::int64_t j, std::int64_t k)
    {
        if ((i + 2 * j + 3 * k) % 7 == 0 && i > 0) {
            return kNaN;
        }
        return 100.0 * i + 10.0 * j + k + 0.5 * std::sin(double(i * j + k));
    }

    static ndarray values()
    {
        std::vector<double> v;
        for (std::int64_t i = 0; i < D0; ++i)
            for (std::int64_t j = 0; j < D1; ++j)
                for (std::int64_t k = 0; k < D2; ++k)
                    v.push_back(value(i, j, k));
        return fromValues({D0, D1, D2}, v);
    }

    // NaN-ignoring mean over i in [i0, i1), j in [j0, j1), k in [k0, k1),
    // keeping the axes listed in keep (as loops in axis order).
    static double mean(std::int64_t i0, std::int64_t i1, std::int64_t j0, std::int64_t j1,
                       std::int64_t k0, std::int64_t k1)
    {
        double sum = 0;
        int n = 0;
        for (std::int64_t i = i0; i < i1; ++i)
            for (std::int64_t j = j0; j < j1; ++j)
                for (std::int64_t k = k0; k < k1; ++k) {
                    const double x = value(i, j, k);
                    if (!std::isnan(x)) {
                        sum += x;
                        ++n;
                    }
                }
        return n > 0 ? sum / n : kNaN;
    }

    static plot::GraphData graph()
    {
        return plot::GraphData(
            {line({0, 1, 2, 3}), line({10, 20, 30}), line({-2, -1, 0, 1, 2}), values()},
            {"f", "g", "h", "v"}, {"Hz", "s", "V", "A"});
    }
};

using sorvan::testkit::messageOf;

}  // namespace

TEST(GraphData, OneDimensionalLinePlots)
{
    const plot::GraphData g({line({3, 1, 2, kNaN}), line({5, kNaN, -4, 7})}, {"t", "v"},
                            {"s", "V"});
    const plot::PlotData x = g.generatePlotData({XAxis{}});
    ASSERT_EQ(x.arrays.size(), 2u);
    EXPECT_EQ(x.arrays[0].handle(), g.arrays[0].handle());  // used unchanged
    EXPECT_EQ(x.arrays[1].handle(), g.arrays[1].handle());
    EXPECT_EQ(x.names, (std::vector<QString>{"t", "v"}));
    EXPECT_EQ(x.units, (std::vector<QString>{"s", "V"}));
    EXPECT_FALSE(x.fft);
    // NaN-ignoring in a line plot, also for a NaN-tailed coordinate.
    EXPECT_EQ(x.xRange, (plot::ValueRange{3, 1}));
    EXPECT_EQ(x.yRange, (plot::ValueRange{7, -4}));

    const plot::PlotData y = g.generatePlotData({YAxis{}});
    EXPECT_EQ(y.names, (std::vector<QString>{"v", "t"}));
    EXPECT_EQ(y.arrays[0].handle(), g.arrays[1].handle());
    EXPECT_EQ(y.xRange, (plot::ValueRange{7, -4}));
    EXPECT_EQ(y.yRange, (plot::ValueRange{3, 1}));
}

TEST(GraphData, TwoDimensionalMeshAndTranspose)
{
    std::vector<double> v(12);
    for (int i = 0; i < 12; ++i) {
        v[i] = i;
    }
    const plot::GraphData g({line({0, 1, 2, 3}), line({10, 20, 30}), fromValues({3, 4}, v)},
                            {"x", "y", "z"}, {"s", "V", "A"});
    const plot::PlotData mesh = g.generatePlotData({XAxis{}, YAxis{}});
    ASSERT_EQ(mesh.arrays.size(), 3u);
    EXPECT_EQ(mesh.arrays[0].shape(), (std::vector<std::int64_t>{4}));
    EXPECT_EQ(mesh.arrays[1].shape(), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(mesh.arrays[2].shape(), (std::vector<std::int64_t>{3, 4}));
    expectElements(mesh.arrays[2], v);
    EXPECT_EQ(mesh.names, (std::vector<QString>{"x", "y", "z"}));
    EXPECT_EQ(mesh.xRange, (plot::ValueRange{3, 0}));
    EXPECT_EQ(mesh.yRange, (plot::ValueRange{30, 10}));

    // The whole map is shown as it is: the graph's own array, not a copy of it.
    EXPECT_EQ(mesh.arrays[2].handle(), g.arrays[2].handle());

    const plot::PlotData swapped = g.generatePlotData({YAxis{}, XAxis{}});
    EXPECT_NE(swapped.arrays[2].handle(), g.arrays[2].handle());
    EXPECT_EQ(swapped.arrays[0].shape(), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(swapped.arrays[1].shape(), (std::vector<std::int64_t>{4}));
    EXPECT_EQ(swapped.arrays[2].shape(), (std::vector<std::int64_t>{4, 3}));
    EXPECT_EQ(swapped.names, (std::vector<QString>{"y", "x", "z"}));
    // Transposed: element [c, r] is v[r, c].
    EXPECT_EQ(swapped.arrays[2].flat()[1], v[4]);
    EXPECT_EQ(swapped.arrays[2].flat()[3], v[1]);
}

// A colour mesh of the values themselves (or transposed) keeps their known range; a cut, an
// average or a transform has other numbers.
TEST(GraphData, ValuesRangeFollowsTheValuesThemselves)
{
    plot::GraphData map({line({0, 1, 2, 3}), line({10, 20, 30}),
                         fromValues({3, 4}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
                        {"x", "y", "z"}, {"s", "V", "A"});
    map.valuesRange = plot::ValueRange{11, 0};
    EXPECT_EQ(map.generatePlotData({XAxis{}, YAxis{}}).valuesRange, map.valuesRange);
    EXPECT_EQ(map.generatePlotData({YAxis{}, XAxis{}}).valuesRange, map.valuesRange);
    EXPECT_FALSE(map.generatePlotData({XAxis{}, Slice(1, 2)}).valuesRange);
    plot::GraphData fft = map;
    fft.fft = true;
    EXPECT_FALSE(fft.generatePlotData({XAxis{}, YAxis{}}).valuesRange);
    map.valuesRange.reset();
    EXPECT_FALSE(map.generatePlotData({XAxis{}, YAxis{}}).valuesRange);

    plot::GraphData cube = Cube::graph();
    cube.valuesRange = plot::ValueRange{500, -1};
    EXPECT_FALSE(cube.generatePlotData({XAxis{}, YAxis{}, Slice(2, 3)}).valuesRange);
    EXPECT_FALSE(cube.generatePlotData({XAxis{}, YAxis{}, Slice(0, -1)}).valuesRange);
}

TEST(GraphData, ThreeDimensionalReductions)
{
    using C = Cube;
    const plot::GraphData g = C::graph();
    struct Case
    {
        const char* what;
        plot::AxisDescriptorList list;
        std::vector<std::int64_t> shape;
        std::function<double(std::int64_t)> expected;  // by flat index of the result
        std::vector<QString> names;
    };
    const std::vector<Case> cases = {
        {"mesh, plane 2 of dimension 0",
         {XAxis{}, YAxis{}, Slice(2, 3)},
         {3, 4},
         [](std::int64_t f) { return C::mean(2, 3, f / 4, f / 4 + 1, f % 4, f % 4 + 1); },
         {"f", "g", "v"}},
        {"mesh, mean of the first five planes",
         {XAxis{}, YAxis{}, Slice(0, 5)},
         {3, 4},
         [](std::int64_t f) { return C::mean(0, 5, f / 4, f / 4 + 1, f % 4, f % 4 + 1); },
         {"f", "g", "v"}},
        {"x line, two averaged axes",
         {XAxis{}, Slice(1, 3), Slice(0, 2)},
         {4},
         [](std::int64_t f) { return C::mean(0, 2, 1, 3, f, f + 1); },
         {"f", "v"}},
        {"y line, values horizontal",
         {Slice(0, 2), YAxis{}, Slice(1, 4)},
         {3},
         [](std::int64_t f) { return C::mean(1, 4, f, f + 1, 0, 2); },
         {"v", "g"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const plot::PlotData p = g.generatePlotData(c.list);
        EXPECT_EQ(p.names, c.names);
        const ndarray& data =
            c.names.size() == 3 ? p.arrays[2] : (c.names[0] == "v" ? p.arrays[0] : p.arrays[1]);
        ASSERT_EQ(data.shape(), c.shape);
        std::vector<double> expected;
        for (std::int64_t f = 0; f < data.size(); ++f) {
            expected.push_back(c.expected(f));
        }
        expectElements(data, expected, 1e-9);
    }
    // A cut or an average is an array of its own, also over a whole axis (the cube's data stay).
    const plot::PlotData whole = g.generatePlotData({XAxis{}, YAxis{}, Slice(0, -1)});
    EXPECT_NE(whole.arrays[2].handle(), g.arrays[3].handle());
    EXPECT_EQ(g.arrays[3].shape(), (std::vector<std::int64_t>{C::D0, C::D1, C::D2}));
    // The mesh with the roles swapped shows the transposed plane.
    const plot::PlotData swapped = g.generatePlotData({YAxis{}, XAxis{}, Slice(0, 5)});
    ASSERT_EQ(swapped.arrays[2].shape(), (std::vector<std::int64_t>{4, 3}));
    EXPECT_NEAR(swapped.arrays[2].flat()[1 * 3 + 2], C::mean(0, 5, 2, 3, 1, 2), 1e-9);
}

TEST(GraphData, CoordinatesOfTheValuesShape)
{
    using C = Cube;
    // c0 varies along axis 2 and a little along axis 0; c1 along axis 1 and axis 2.
    std::vector<double> c0, c1;
    for (std::int64_t i = 0; i < C::D0; ++i)
        for (std::int64_t j = 0; j < C::D1; ++j)
            for (std::int64_t k = 0; k < C::D2; ++k) {
                c0.push_back(k + 0.01 * i);
                c1.push_back(10.0 * j + 0.1 * k);
            }
    const plot::GraphData g(
        {fromValues({C::D0, C::D1, C::D2}, c0), fromValues({C::D0, C::D1, C::D2}, c1),
         line({0, 1, 2, 3, 4}), C::values()},
        {"f", "g", "h", "v"}, {"", "", "", ""});
    const plot::PlotData p = g.generatePlotData({XAxis{}, YAxis{}, Slice(1, 3)});
    // x: averaged over planes 1 and 2 and over the y dimension.
    expectElements(p.arrays[0], {0.015, 1.015, 2.015, 3.015}, 1e-12);
    // y: averaged over planes 1 and 2 and over the x dimension.
    expectElements(p.arrays[1], {0.15, 10.15, 20.15}, 1e-12);

    const std::vector<plot::AxisMenuDataItemRaw> items = g.axisMenuItems();
    ASSERT_EQ(items.size(), 3u);
    expectElements(items[0].values, {0, 1, 2, 3});
    expectElements(items[1].values, {0, 10, 20});
    expectElements(items[2].values, {0, 1, 2, 3, 4});
    EXPECT_EQ(items[1].name, "g");
}

TEST(GraphData, ExtentOneAxisStaysAnArray)
{
    // Values of shape (3, 1): the plotted dimension has one element.
    const plot::GraphData g({line({7}), line({1, 2, 3}), fromValues({3, 1}, {1, 2, kNaN})},
                            {"x", "y", "v"}, {"s", "s", "V"});
    const plot::PlotData p = g.generatePlotData({XAxis{}, Slice(0, 3)});
    ASSERT_EQ(p.arrays.size(), 2u);
    EXPECT_EQ(p.arrays[1].shape(), (std::vector<std::int64_t>{1}));
    EXPECT_DOUBLE_EQ(p.arrays[1].flat()[0], 1.5);
    // One element: a constant range, widened.
    EXPECT_EQ(p.xRange, (plot::ValueRange{7.7, 6.3}));

    const plot::GraphData cube({line({7}), line({4}), line({1, 2}), fromValues({2, 1, 1}, {1, 3})},
                               {"x", "y", "z", "v"}, {"", "", "", ""});
    const plot::PlotData mesh = cube.generatePlotData({XAxis{}, YAxis{}, Slice(0, 2)});
    EXPECT_EQ(mesh.arrays[2].shape(), (std::vector<std::int64_t>{1, 1}));
    EXPECT_DOUBLE_EQ(mesh.arrays[2].flat()[0], 2.0);
}

TEST(GraphData, FftVariants)
{
    const std::vector<double> t = {0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<double> v = {1, 2, 3, 4, 5, 6, 7, 8};
    plot::GraphData g({line(t), line(v)}, {"t", "v"}, {"s", "V"}, true);

    // x only: 5 values, the first 0, against the first 5 coordinates.
    const plot::PlotData x = g.generatePlotData({XAxis{}});
    expectElements(x.arrays[0], {0, 1, 2, 3, 4});
    ASSERT_EQ(x.arrays[1].size(), 5);
    EXPECT_EQ(x.arrays[1].flat()[0], 0.0);
    EXPECT_NEAR(x.arrays[1].flat()[1], -4.0, 1e-9);  // Re of the first harmonic of 1..8
    EXPECT_FALSE(x.fft);

    // y only: the transform, nothing else changes.
    const plot::PlotData y = g.generatePlotData({YAxis{}});
    ASSERT_EQ(y.arrays[0].size(), 5);
    EXPECT_NEAR(y.arrays[0].flat()[0], 36.0, 1e-9);
    EXPECT_EQ(y.arrays[1].size(), 8);

    // The graph's own arrays are untouched.
    expectElements(g.arrays[1], v);

    // Colour mesh: two-dimensional transform with element [0, 0] set to 0.
    std::vector<double> m(12, 1.0);
    m[5] = 3.0;
    plot::GraphData mesh({line({0, 1, 2, 3}), line({0, 1, 2}), fromValues({3, 4}, m)},
                         {"x", "y", "z"}, {"", "", ""}, true);
    const plot::PlotData p = mesh.generatePlotData({XAxis{}, YAxis{}});
    EXPECT_EQ(p.arrays[2].shape(), (std::vector<std::int64_t>{3, 3}));
    EXPECT_EQ(p.arrays[2].flat()[0], 0.0);
    // The extra 2 at row 1, column 1 adds 2 e^{-2 pi i (u / 3 + v / 4)}.
    EXPECT_NEAR(p.arrays[2].flat()[1], 0.0, 1e-9);
    EXPECT_NEAR(p.arrays[2].flat()[2], -2.0, 1e-9);
    EXPECT_NEAR(p.arrays[2].flat()[3], 2 * std::cos(2 * M_PI / 3), 1e-9);
    expectElements(mesh.arrays[2], m);
}

TEST(GraphData, SweepRanges)
{
    struct Case
    {
        std::vector<double> x;
        plot::ValueRange mesh;
        plot::ValueRange line;
    };
    const std::vector<Case> cases = {
        {{0, 1, kNaN, kNaN}, {3, 0}, {1, 0}},
        {{5, kNaN, kNaN}, {6, 5}, {5.5, 4.5}},
        {{kNaN, kNaN}, {1, 0}, {kNaN, kNaN}},
        // A downward sweep: ordered (maximum, minimum).
        {{4, 3, 2, kNaN}, {4, 1}, {4, 2}},
        {{1, 2, 3}, {3, 1}, {3, 1}},
        // An infinity counts as a NaN: as an unwritten point, and in no range.
        {{0, 1, kInf, -kInf}, {3, 0}, {1, 0}},
        {{2, kInf, 5, kNaN}, {3, 2}, {5, 2}},
        {{kInf, kInf}, {1, 0}, {kNaN, kNaN}},
        {{-kInf, 2, 3, 4}, {4, 2}, {4, 2}},
        // A step too large to be extended over every point: the finite values' range.
        {{0, 1e308, kNaN}, {1e308, 0}, {1e308, 0}},
    };
    for (const Case& c : cases) {
        const std::int64_t n = static_cast<std::int64_t>(c.x.size());
        const ndarray xs = line(c.x);
        const plot::PlotData mesh({xs, line({0, 1}), nd::zeros({2, n})}, {"x", "y", "z"},
                                  {"", "", ""});
        EXPECT_EQ(mesh.xRange, c.mesh) << c.x[0];
        const plot::PlotData ln({xs, line(std::vector<double>(c.x.size(), 1.0))}, {"x", "v"},
                                {"", ""});
        if (std::isnan(c.line.max)) {
            EXPECT_TRUE(std::isnan(ln.xRange.max) && std::isnan(ln.xRange.min));
        } else {
            EXPECT_EQ(ln.xRange, c.line) << c.x[0];
        }
    }
    EXPECT_EQ(plot::return_min_max_nan_compat(line({kNaN})), (plot::ValueRange{1, 0}));
}

TEST(GraphData, DegenerateRangesAreUsable)
{
    const plot::PlotData zeros({line({1, 2, 3}), line({0, 0, 0})}, {"x", "v"}, {"", ""});
    EXPECT_EQ(zeros.yRange, (plot::ValueRange{1, -1}));
    const plot::PlotData empty;
    EXPECT_EQ(empty.xRange, (plot::ValueRange{0, 0}));
    EXPECT_EQ(empty.yRange, (plot::ValueRange{0, 0}));
    EXPECT_EQ(plot::usableRange({2, 5}), (plot::ValueRange{5, 2}));
    EXPECT_EQ(plot::usableRange({-5, -5}), (plot::ValueRange{-4.5, -5.5}));
}

TEST(GraphData, Errors)
{
    const plot::GraphData g = Cube::graph();
    EXPECT_EQ(messageOf([&] {
                  g.generatePlotData({Slice(0, 1), Slice(0, 1), Slice(0, 1)});
              }),
              "No Axis to Plot, this should not happen.");
    EXPECT_THROW(g.generatePlotData({XAxis{}, YAxis{}}), std::invalid_argument);
    EXPECT_THROW(g.generatePlotData({XAxis{}, XAxis{}, Slice(0, 1)}), std::invalid_argument);
    EXPECT_THROW(plot::GraphData().generatePlotData({}), std::invalid_argument);
    // updateGraphWidget is the same reduction.
    EXPECT_EQ(plot::updateGraphWidget({XAxis{}, YAxis{}, Slice(2, 3)}, g).names,
              (std::vector<QString>{"f", "g", "v"}));
}

// Names and units come from the file: a long one is cut to a bounded text ending in "…" (never
// inside a surrogate pair), a short one stays as it is; the plot data made from them keep them.
TEST(GraphData, LongNamesAndUnitsAreBounded)
{
    const QString longName = QStringLiteral("Power ") + QString(200000, QLatin1Char('x'));
    // A pair of UTF-16 units (U+1F600) where the cut would fall.
    QString pair = QString(sorvan::kShownTextLength - 2, QLatin1Char('y'));
    pair += QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
    const plot::GraphData g({line({1, 2, 3}), line({4, 5, 6})}, {longName, QStringLiteral("Signal")},
                            {pair, QStringLiteral("V")});
    ASSERT_EQ(g.names[0].size(), sorvan::kShownTextLength);
    EXPECT_TRUE(g.names[0].startsWith(QStringLiteral("Power xxx")));
    EXPECT_EQ(g.names[0].back(), QChar(0x2026));
    EXPECT_EQ(g.names[1], QStringLiteral("Signal"));
    EXPECT_EQ(g.units[0], QString(sorvan::kShownTextLength - 2, QLatin1Char('y')) + QChar(0x2026));
    EXPECT_EQ(g.units[1], QStringLiteral("V"));
    const plot::PlotData p = g.generatePlotData({XAxis{}});
    EXPECT_EQ(p.names, g.names);
}
