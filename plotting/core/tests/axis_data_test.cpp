/*
 * Tests AxisData: scaling to a base unit, widening of constant ranges, ordering of the ends, tick
 * positions and labels under zoom and pan, the offset label, value labels, and the inverse mapping
 * from a fraction to a value. The helpers split a TickMap into its positions and its labels, so
 * that whole sequences compare at once.
 */
#include "plotting/core/plots/axis_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <QStringList>

namespace plot = sorvan::plot;

namespace {

std::vector<double> positions(const plot::TickMap& map)
{
    std::vector<double> out;
    for (const auto& [p, label] : map) {
        out.push_back(p);
    }
    return out;
}

QStringList labels(const plot::TickMap& map)
{
    QStringList out;
    for (const auto& [p, label] : map) {
        out << label;
    }
    return out;
}

}  // namespace

TEST(PlotAxisData, ScalesToBaseUnit)
{
    // The range is given as (max, min) in the stated unit and stored in base units, so 5 mV
    // becomes 0.005. The unit reads "V" until generateTicks picks a display prefix, and then it
    // reads "mV".
    plot::AxisData axis({5, 2}, "Bias", "mV");
    EXPECT_EQ(axis.baseUnit(), "V");
    EXPECT_DOUBLE_EQ(axis.baseUnitScaling, 1e-3);
    EXPECT_DOUBLE_EQ(axis.range.max, 0.005);
    EXPECT_DOUBLE_EQ(axis.range.min, 0.002);
    EXPECT_EQ(axis.unit, "V");
    const plot::TickMap ticks = axis.generateTicks(600, 1, 0);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(axis.unit, "mV");
    EXPECT_EQ(ticks.front().second, "2");
    EXPECT_TRUE(axis.offsetLabel.isEmpty());
}

TEST(PlotAxisData, ConstantRangesAreWidened)
{
    struct Case
    {
        double v, max, min;
    };
    // A constant value v is widened by 0.1·|v| on each side, or by 1 at zero. For example, 5 gives
    // 4.5..5.5.
    for (const Case& c : std::vector<Case>{{5, 5.5, 4.5}, {-5, -4.5, -5.5}, {0, 1, -1}}) {
        plot::AxisData axis({c.v, c.v}, "x", "s");
        EXPECT_DOUBLE_EQ(axis.range.max, c.max) << c.v;
        EXPECT_DOUBLE_EQ(axis.range.min, c.min) << c.v;
    }
    // An all-zero coordinate still gets ticks instead of a division by zero.
    plot::AxisData zero({0, 0}, "x", "s");
    const plot::TickMap ticks = zero.generateTicks(600, 1, 0);
    EXPECT_FALSE(ticks.empty());
    for (const auto& [p, label] : ticks) {
        EXPECT_TRUE(std::isfinite(p));
    }
}

TEST(PlotAxisData, ReversedRangeIsOrdered)
{
    // Passing the ends swapped still yields max 10 and min 0.
    plot::AxisData axis({0, 10}, "x", "s");
    EXPECT_EQ(axis.range.max, 10);
    EXPECT_EQ(axis.range.min, 0);
}

TEST(PlotAxisData, NonFiniteRangeShowsNoTicks)
{
    // A NaN end gives no ticks and no offset, and the unit falls back from "ms" to the base "s".
    plot::AxisData axis({std::nan(""), 0}, "x", "ms");
    EXPECT_TRUE(axis.generateTicks(600, 1, 0).empty());
    EXPECT_TRUE(axis.offsetLabel.isEmpty());
    EXPECT_EQ(axis.unit, "s");
}

TEST(PlotAxisData, UnzoomedPositions)
{
    plot::AxisData axis({10, 0}, "t", "s");
    const plot::TickMap h = axis.generateTicks(600, 1, 0);
    // With 0..10 over 600 px and a step of 2.5, each tick is 150 px apart.
    EXPECT_EQ(positions(h), (std::vector<double>{0, 150, 300, 450, 600}));
    EXPECT_EQ(labels(h), (QStringList{"0", "2.5", "5", "7.5", "10"}));
    // Vertical: values grow upwards.
    const plot::TickMap v = axis.generateTicks(600, 1, 0, true);
    // Vertical positions are mirrored: 600 − p.
    EXPECT_EQ(positions(v), (std::vector<double>{600, 450, 300, 150, 0}));
}

TEST(PlotAxisData, ZoomAndPan)
{
    plot::AxisData axis({10, 0}, "t", "s");
    // Scale 2: 0..5 visible, step 1.
    const plot::TickMap zoomed = axis.generateTicks(600, 2, 0);
    EXPECT_EQ(labels(zoomed), (QStringList{"0", "1", "2", "3", "4", "5"}));
    // Pan by a fifth of the length: the visible range moves by a fifth of its span.
    const plot::TickMap panned = axis.generateTicks(600, 1, 120);
    EXPECT_EQ(labels(panned).front(), "2.5");
    EXPECT_DOUBLE_EQ(panned.front().first, 30.0);
}

TEST(PlotAxisData, OffsetLabel)
{
    plot::AxisData axis({12350, 12345}, "Bias", "V");
    const plot::TickMap ticks = axis.generateTicks(480, 1, 0);
    // The labels are 12345..12350 minus the offset of 12340, at 96 px per unit from 0 to 480.
    EXPECT_EQ(labels(ticks), (QStringList{"5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(axis.unit, "V");
    EXPECT_EQ(axis.offsetLabel, "Offset: +12.34 kV");
    EXPECT_DOUBLE_EQ(ticks.front().first, 0.0);
    EXPECT_DOUBLE_EQ(ticks.back().first, 480.0);

    plot::AxisData negative({-9999.5, -10000.5}, "t", "s");
    negative.generateTicks(480, 1, 0);
    EXPECT_EQ(negative.offsetLabel, "Offset: -10 ks");
}

TEST(PlotAxisData, ValueToLabel)
{
    plot::AxisData axis({1, 0}, "Bias", "mV");
    // Each value gets its own prefix: 0.0015 V reads "1.5 mV", while 0 and NaN stay in the base
    // "V".
    EXPECT_EQ(axis.valueToLabel(0.0015), "1.5 mV");
    EXPECT_EQ(axis.valueToLabel(0), "0 V");
    EXPECT_EQ(axis.valueToLabel(std::nan("")), "NaN V");
    EXPECT_EQ(axis.valueToLabel(2e-6), QString::fromUtf8("2 µV"));
}

TEST(PlotAxisData, CurrentValueInvertsTheMapping)
{
    plot::AxisData axis({10, 0}, "t", "s");
    EXPECT_DOUBLE_EQ(axis.getCurrentVal(0.5, 0, 1), 5.0);
    EXPECT_DOUBLE_EQ(axis.getCurrentVal(0.5, 0, 1, true), 5.0);
    // Vertically the fraction counts from the top, so 0.25 gives 10 − 2.5 = 7.5.
    EXPECT_DOUBLE_EQ(axis.getCurrentVal(0.25, 0, 1, true), 7.5);
    // Zoomed twice, panned by a tenth: (0.5 - 0.1) * 10 / 2.
    EXPECT_DOUBLE_EQ(axis.getCurrentVal(0.5, 0.1, 2), 2.0);
}
