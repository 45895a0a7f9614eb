/*
 * Tests LinePlotState end to end: the view transform it shares with its settings, how updatePlot
 * treats repeated, new and malformed plot data, and the ranges, grid and pixel mapping of the
 * LineData it builds. The local helpers build one-dimensional arrays and a two-line plot data set
 * that the tests feed into a fresh state.
 */
#include "plotting/core/plots/line_plot_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "array/base/generators.h"

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;

namespace {

// Builds a one-dimensional array holding these values, in order, for use as one line of plot data.
nd::ndarray line(const std::vector<double>& values)
{
    nd::ndarray a = nd::zeros({static_cast<std::int64_t>(values.size())});
    // The array starts as zeros of the right length, and the values are written over it from flat
    // index 0.
    a.flat().write(0, values);
    return a;
}

// 0..10 s against 2..5 mV.
plot::PlotData timeAndBias()
{
    // The third bias value is NaN. The axis names and units are matched by position to the two
    // arrays.
    return plot::PlotData({line({0, 2.5, 5, 7.5, 10}), line({2, 5, std::nan(""), 3, 4})},
                          {"Time", "Bias"}, {"s", "mV"});
}

}  // namespace

TEST(PlotLinePlotState, SettingsShareTheTransform)
{
    plot::LinePlotState state;
    EXPECT_TRUE(state.transform->isIdentity());
    plot::Settings1D given = plot::returnSettings1DDefault();
    state.setSettings(given);
    // setSettings takes over the given settings' transform object itself rather than a copy, so
    // the state and the settings hold the same pointer.
    EXPECT_EQ(state.transform.get(), given.imageTransfrom.get());

    // Settings taken before a zoom show the zoom.
    const plot::PlotSettings taken = state.getSettings();
    state.transform->setScaleX(2.0);
    EXPECT_EQ(taken.settings1D().imageTransfrom->scaleX(), 2.0);
    EXPECT_EQ(given.imageTransfrom->scaleX(), 2.0);
}

TEST(PlotLinePlotState, NewDataKeepTheViewAndReplaceTheAxes)
{
    plot::LinePlotState state;
    EXPECT_FALSE(state.hasData());
    const plot::PlotData first = timeAndBias();
    // updatePlot returns true when it has taken the data and rebuilt the plot.
    ASSERT_TRUE(state.updatePlot(first));
    state.transform->setTranslateX(-30);
    const auto xAxis = state.xAxisData;
    EXPECT_EQ(xAxis->name, "Time");
    EXPECT_EQ(state.yAxisData->baseUnit(), "V");

    // The same plot data again (a copy sharing its arrays) changes nothing.
    EXPECT_FALSE(state.updatePlot(plot::PlotData(first)));
    // Pointer equality shows the axis object was not rebuilt.
    EXPECT_EQ(state.xAxisData, xAxis);

    // New data of equal content replace the axes; the view stays.
    EXPECT_TRUE(state.updatePlot(timeAndBias()));
    EXPECT_NE(state.xAxisData, xAxis);
    // The line data refers to the rebuilt x axis, not the one captured before.
    EXPECT_EQ(state.lineData->xAxis, state.xAxisData);
    EXPECT_EQ(state.transform->translateX(), -30);
}

TEST(PlotLinePlotState, MalformedPlotDataAreRefused)
{
    plot::LinePlotState state;
    // A single array cannot give both x and y, so updatePlot throws and the state keeps no data.
    const plot::PlotData one({line({1, 2})}, {"Time"}, {"s"});
    EXPECT_THROW(state.updatePlot(one), std::invalid_argument);
    EXPECT_FALSE(state.hasData());
}

TEST(PlotLineData, RangesInTheDatasetsUnitsAndTheShorterArray)
{
    plot::LinePlotState state;
    // A scale of another length than its data.
    const plot::PlotData data({line({0, 1, 2, 3, 4}), line({2, 5, 3})}, {"Time", "Bias"},
                              {"ms", "mV"});
    ASSERT_TRUE(state.updatePlot(data));
    const plot::LineData& l = *state.lineData;
    // The size is that of the shorter array: 3 of the y values against 5 of the scale.
    EXPECT_EQ(l.size(), 3u);
    std::vector<double> x(2), y(2);
    // Reads from index 1 as many points as the output vectors hold, here 2.
    l.read(1, x, y);
    EXPECT_EQ(x, (std::vector<double>{1, 2}));
    EXPECT_EQ(y, (std::vector<double>{5, 3}));
    EXPECT_DOUBLE_EQ(l.xMin(), 0);
    // dx and dy are spans, not steps: x runs 0..4, so 4; y runs 2..5, so 3.
    EXPECT_DOUBLE_EQ(l.dx(), 4);
    EXPECT_DOUBLE_EQ(l.yMin(), 2);
    EXPECT_DOUBLE_EQ(l.dy(), 3);
    // The grid lies at the ticks: 0..4 ms over 400 px at 1 ms.
    plot::ViewTransform identity;
    EXPECT_EQ(l.xGrid(400, identity), (std::vector<double>{0, 100, 200, 300, 400}));
    EXPECT_EQ(state.xAxisData->unit, "ms");
    // Into 400 by 300 px: x = 1 lies a quarter along 0..4, so at 100; y is flipped, so the largest
    // value 5 maps to 0 and the smallest value 2 maps to 300.
    const plot::PixelMapping m = l.mapping({400, 300}, identity);
    EXPECT_DOUBLE_EQ(m.x(1), 100);
    EXPECT_DOUBLE_EQ(m.y(5), 0);
    EXPECT_DOUBLE_EQ(m.y(2), 300);
}
