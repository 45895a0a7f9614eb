/*
 * Checks the unit and tick helpers against worked examples: the unit and SI prefix tables, the
 * order of magnitude of a number, tick placement with its shared offset, the choice of one SI
 * prefix for a single value or for a set of values, the split of a prefixed unit into base unit
 * and factor, and the number-to-text forms. Each test walks a table of cases and compares the
 * result field by field, streaming the input on failure so the broken case can be found. The tests
 * share no state and may run in any order.
 */
#include "plotting/core/utility/unit_and_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace plot = sorvan::plot;

namespace {

// NaN and infinity feed the degenerate-input cases, the pass-through cases of formatNumber and the
// special texts.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Builds the QString from UTF-8 bytes explicitly, so units holding Ω or µ compare by their
// characters.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

}  // namespace

// The checks pin both size and position: units index 10 is Ω, siPrefixes index 10 is "K" with
// factor 1e3, while siPrefixesGen is keyed by the exponent, uses lower-case "k" for 3 and an empty
// prefix for 0.
TEST(UnitTables, SizesAndOrder)
{
    EXPECT_EQ(plot::units().size(), 17u);
    EXPECT_EQ(plot::units().front(), "s");
    EXPECT_EQ(plot::units()[10], u8("Ω"));
    EXPECT_EQ(plot::units().back(), "K");
    ASSERT_EQ(plot::siPrefixes().size(), 18u);
    EXPECT_EQ(plot::siPrefixes()[2].first, u8("µ"));
    EXPECT_EQ(plot::siPrefixes()[10].first, "K");
    EXPECT_EQ(plot::siPrefixes()[10].second, 1e3);
    EXPECT_EQ(plot::siPrefixesGen().size(), 17u);
    EXPECT_EQ(plot::siPrefixesGen().at(-6), u8("µ"));
    EXPECT_EQ(plot::siPrefixesGen().at(3), "k");
    EXPECT_EQ(plot::siPrefixesGen().at(0), "");
}

TEST(OrderOfMagnitude, Examples)
{
    struct Case
    {
        double x;
        std::int64_t expected;
    };
    // The cases fit a count of digits before the point: 999 gives 3, 1000 gives 4, 0.5 gives 0,
    // 0.05 gives -1; zero gives 1 like 1, and the sign is ignored, so -12345 gives 5.
    for (const Case& c : std::vector<Case>{{0, 1},
                                           {1, 1},
                                           {-1, 1},
                                           {5, 1},
                                           {10, 2},
                                           {999, 3},
                                           {1000, 4},
                                           {0.5, 0},
                                           {0.05, -1},
                                           {-12345, 5}}) {
        EXPECT_EQ(plot::getOrderOfMagnitude(c.x), c.expected) << c.x;
    }
}

TEST(GetTicks, Examples)
{
    struct Case
    {
        double min, max;
        std::int64_t count;
        double offset;
        std::vector<double> ticks;
    };
    // Ticks are relative to offset: 12345..12350 with offset 12340 gives 5..10, the values
    // 12345..12350 at step 1; -3..7 with count 4 starts at -2.5, the first multiple of the step
    // 2.5 at or above min.
    const std::vector<Case> cases = {
        {0, 10, 5, 0, {0, 2.5, 5, 7.5, 10}},
        {-3, 7, 4, 0, {-2.5, 0, 2.5, 5}},
        {12345, 12350, 4, 12340, {5, 6, 7, 8, 9, 10}},
        // Single tick above max: the step is wider than the range.
        {0.1, 0.9, 1, 0, {1.0}},
        // A tick on max is kept for a positive max ...
        {5, 10, 5, 0, {5, 6, 7, 8, 9, 10}},
        // ... and left out for a negative one (the bound is max + max * 1e-9).
        {-10, -5, 5, 0, {-10, -9, -8, -7, -6}},
    };
    for (const Case& c : cases) {
        const plot::Ticks t = plot::getTicks(c.min, c.max, c.count);
        EXPECT_EQ(t.offset, c.offset) << c.min << ".." << c.max;
        // ASSERT on the size ends the case before the index loop could read past the shorter
        // vector.
        ASSERT_EQ(t.ticks.size(), c.ticks.size()) << c.min << ".." << c.max;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            EXPECT_NEAR(t.ticks[i], c.ticks[i], 1e-12) << c.min << ".." << c.max << " #" << i;
        }
    }
}

TEST(GetTicks, NoTicksForDegenerateInput)
{
    // Equal bounds, a NaN or infinite bound and a reversed range all give no ticks and a zero
    // offset; so do zero and negative counts below.
    for (auto [min, max] : std::vector<std::pair<double, double>>{
             {3, 3}, {kNaN, 1}, {0, kNaN}, {-kInf, 1}, {0, kInf}, {10, 0}}) {
        const plot::Ticks t = plot::getTicks(min, max, 5);
        EXPECT_EQ(t.offset, 0.0);
        EXPECT_TRUE(t.ticks.empty()) << min << ".." << max;
    }
    EXPECT_TRUE(plot::getTicks(0, 10, 0).ticks.empty());
    EXPECT_TRUE(plot::getTicks(0, 10, -3).ticks.empty());
}

TEST(GetTicks, ZeroTickIsPositiveZero)
{
    // ceil(-1e-9) is -0.0, and repeated additions land a hair off zero.
    for (auto [min, max, count] :
         std::vector<std::tuple<double, double, int>>{{0, 10, 5}, {-0.3, 0.3, 6}, {-0.7, 0.2, 9}}) {
        const plot::Ticks t = plot::getTicks(min, max, count);
        bool sawZero = false;
        for (double tick : t.ticks) {
            // Any tick within 1e-12 of zero must be exactly +0.0, so its label cannot read "-0";
            // each case must also hold such a tick, or the check would pass vacuously.
            if (std::fabs(tick) < 1e-12) {
                EXPECT_EQ(tick, 0.0);
                EXPECT_FALSE(std::signbit(tick)) << min << ".." << max;
                sawZero = true;
            }
        }
        EXPECT_TRUE(sawZero) << min << ".." << max;
    }
}

TEST(FormatNumber, Examples)
{
    struct Case
    {
        double x;
        double value;
        const char* unit;
    };
    // The prefix follows the magnitude: 0.5 V is 500 mV, 12345 V is 12.345 kV, -0.02 V is -20 mV,
    // 2.5e9 V is 2.5 GV.
    for (const Case& c : std::vector<Case>{{0.5, 500, "mV"},
                                           {0.001, 1, "mV"},
                                           {12345, 12.345, "kV"},
                                           {-0.02, -20, "mV"},
                                           {1e-6, 1, "µV"},
                                           {3, 3, "V"},
                                           {2.5e9, 2.5, "GV"}}) {
        const plot::ScaledValue r = plot::formatNumber(c.x, "V");
        // The tolerance is relative, 1e-9 of the expected value.
        EXPECT_NEAR(r.value, c.value, 1e-9 * std::fabs(c.value)) << c.x;
        EXPECT_EQ(r.unit, u8(c.unit)) << c.x;
    }
    // Zero, NaN and infinity keep their value and the bare unit.
    for (double x : {0.0, kNaN, kInf}) {
        const plot::ScaledValue r = plot::formatNumber(x, "V");
        EXPECT_TRUE(r.value == x || (std::isnan(x) && std::isnan(r.value)));
        EXPECT_EQ(r.unit, "V");
    }
}

TEST(FormatNumber, BeyondThePrefixTable)
{
    // 1.5e27 lies past the largest prefix, so the unit carries an explicit power of ten instead.
    const plot::ScaledValue r = plot::formatNumber(1.5e27, "V");
    EXPECT_DOUBLE_EQ(r.value, 1.5);
    EXPECT_EQ(r.unit, u8("×1e27 V"));
}

TEST(FormatNumbers, SharedPrefixFromLargestMagnitude)
{
    // The middle tick carries the rounding of a repeated addition.
    const std::vector<double> ticks = {0.2, 0.2 + 0.1, 0.4};
    // Guards the premise: if 0.2 + 0.1 were exactly 0.3 the middle tick would carry no rounding to
    // hide.
    ASSERT_NE(ticks[1], 0.3);
    const plot::ScaledValues r = plot::formatNumbers(ticks, "V");
    // The largest magnitude, 0.4, selects milli for all three, and labelText's six decimals hide
    // the stray digits of 300.00000000000006.
    EXPECT_EQ(r.unit, "mV");
    ASSERT_EQ(r.values.size(), 3u);
    EXPECT_EQ(plot::labelText(r.values[0]), "200");
    EXPECT_EQ(plot::labelText(r.values[1]), "300");
    EXPECT_EQ(plot::labelText(r.values[2]), "400");
    EXPECT_NEAR(r.values[1], 300, 1e-9);

    // 0.5 and 2000 share kilo: 0.0005 k and 2 k.
    const plot::ScaledValues mixed = plot::formatNumbers({0.5, 0.0, 2000, kNaN}, "Hz");
    // Here 2000 has the largest magnitude, so kilo applies to all; zero stays zero and NaN passes
    // through.
    EXPECT_EQ(mixed.unit, "kHz");
    EXPECT_DOUBLE_EQ(mixed.values[0], 0.0005);
    EXPECT_EQ(mixed.values[1], 0.0);
    EXPECT_DOUBLE_EQ(mixed.values[2], 2.0);
    EXPECT_TRUE(std::isnan(mixed.values[3]));
}

TEST(FormatNumbers, OnlyZerosComeBackUnchanged)
{
    const std::vector<double> zeros = {0.0, 0.0};
    // Only zeros leave no magnitude to choose a prefix from, so values and the unit come back as
    // given; an empty input gives an empty result.
    const plot::ScaledValues r = plot::formatNumbers(zeros, "uA");
    EXPECT_EQ(r.values, zeros);
    EXPECT_EQ(r.unit, "uA");
    EXPECT_TRUE(plot::formatNumbers({}, "V").values.empty());
}

TEST(UnitFilter, Examples)
{
    struct Case
    {
        const char* unit;
        const char* base;
        double factor;
    };
    // As the cases show, a leading prefix is split off for mV, uA, µA, kHz, kg, meV and mΩ, "KK"
    // reads as kilo-K while "K" alone stays whole, and mbar, dB and m are kept whole with factor
    // 1.
    for (const Case& c : std::vector<Case>{{"mV", "V", 1e-3},
                                           {"uA", "A", 1e-6},
                                           {"µA", "A", 1e-6},
                                           {"kHz", "Hz", 1e3},
                                           {"K", "K", 1.0},
                                           {"KK", "K", 1e3},
                                           {"kg", "g", 1e3},
                                           {"meV", "eV", 1e-3},
                                           {"m", "m", 1.0},
                                           {"mΩ", "Ω", 1e-3},
                                           {"mbar", "mbar", 1.0},
                                           {"dB", "dB", 1.0},
                                           {"", "", 1.0}}) {
        const plot::BaseUnit r = plot::unitFilter(u8(c.unit));
        EXPECT_EQ(r.unit, u8(c.base)) << c.unit;
        EXPECT_EQ(r.factor, c.factor) << c.unit;
    }
}

TEST(LabelText, Examples)
{
    struct Case
    {
        double x;
        const char* text;
    };
    // Six decimals with trailing zeros trimmed: 1e-7 becomes "0", and -1e-9 gives "0", not "-0";
    // from 1e21 on the exponent form is used.
    for (const Case& c : std::vector<Case>{{1.5, "1.5"},
                                           {100, "100"},
                                           {0, "0"},
                                           {-0.0, "0"},
                                           {-1e-9, "0"},
                                           {1e-6, "0.000001"},
                                           {-12.34, "-12.34"},
                                           {1e-7, "0"},
                                           {123456.7891234, "123456.789123"},
                                           {kNaN, "NaN"},
                                           {kInf, "Infinity"},
                                           {-kInf, "-Infinity"},
                                           {1e21, "1e+21"},
                                           {1.5e30, "1.5e+30"},
                                           // Exact halves of the sixth decimal round up.
                                           {0.0078125, "0.007813"},
                                           {-2.5078125, "-2.507813"},
                                           {0.5, "0.5"},
                                           {0.0078124, "0.007812"}}) {
        EXPECT_EQ(plot::labelText(c.x), c.text) << c.x;
    }
}

TEST(DefaultDecimalText, ShortestRoundTrip)
{
    struct Case
    {
        double x;
        const char* text;
    };
    // Shortest digits that read back to the same double: fixed with a ".0" tail for whole numbers
    // from 1e-6 up to 1e20, exponent form at 1e-7 and below and at 1e21 and above.
    for (const Case& c : std::vector<Case>{{3, "3.0"},
                                           {-3, "-3.0"},
                                           {0, "0.0"},
                                           {0.1, "0.1"},
                                           {0.1 + 0.2, "0.30000000000000004"},
                                           {2.5e-3, "0.0025"},
                                           {1e-6, "0.000001"},
                                           {1e-7, "1e-7"},
                                           {1.5e-7, "1.5e-7"},
                                           {123456789, "123456789.0"},
                                           {1e20, "100000000000000000000.0"},
                                           {1e21, "1e+21"},
                                           {-2.5e22, "-2.5e+22"},
                                           {kNaN, "NaN"},
                                           {-kInf, "-Infinity"}}) {
        EXPECT_EQ(plot::defaultDecimalText(c.x), c.text) << c.x;
    }
    for (double x : {0.1, 1.0 / 3, 6.02214076e23, 5e-324, 1.7976931348623157e308}) {
        EXPECT_EQ(plot::defaultDecimalText(x).toDouble(), x);
    }
}
