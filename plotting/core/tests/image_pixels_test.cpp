// Pixels of the colour-mesh image: the colour rule, its lookup table, row and column order,
// and the transform that scales the image onto the plot area.

#include "plotting/core/plots/image_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "plotting/core/colour_bar/built_in_color_maps.h"

namespace plot = sorvan::plot;
using plot::ColourHandle;
using plot::HandleList;
using plot::PixelWord;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint32_t kA = 0xFF102030;
constexpr std::uint32_t kB = 0xFF405060;
const HandleList kGrey = {{0.0, 0xFF000000}, {1.0, 0xFFFFFFFF}};

// Pixel words as R, G, B, A bytes: 0xAABBGGRR.
constexpr PixelWord grey(int g)
{
    return 0xFF000000u | static_cast<PixelWord>(g) << 16 | static_cast<PixelWord>(g) << 8 |
           static_cast<PixelWord>(g);
}

int channelDistance(PixelWord a, PixelWord b)
{
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                 static_cast<int>((b >> shift) & 0xFF)));
    }
    return d;
}

HandleList withLimits(const HandleList& map, double low, double high)
{
    plot::CBarData data({}, {}, {}, {});
    data.setHandleList(std::make_shared<HandleList>(map));
    data.setLimits({low, high});
    return data.cBarHandles();
}

}  // namespace

TEST(Data2Color, Table)
{
    const HandleList ab = {{0.0, kA}, {1.0, kB}};
    const HandleList hardEdge = {{0.0, kA}, {0.5, kA}, {0.5, kB}, {1.0, kB}};
    struct Case
    {
        const HandleList* handles;
        double x;
        PixelWord expected;
    };
    const Case cases[] = {
        {&ab, 0.0, 0xFF302010},
        {&ab, 1.0, 0xFF605040},  // no segment contains the end: the last
                                 // colour
        {&ab, 0.5, 0xFF483828},
        {&ab, kNaN, 0xFF000000},  // opaque black whatever the handles
        {&ab, -0.1, 0xFF605040},  // below the first position: the last colour too
        {&ab, 1.5, 0xFF605040},
        {&hardEdge, 0.4999, 0xFF302010},
        {&hardEdge, 0.5, 0xFF605040},
        {&kGrey, 0.25, grey(63)},
        {&kGrey, 0.75, grey(191)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plot::data2color(c.x, *c.handles), c.expected) << c.x;
    }
}

TEST(Data2Color, LimitsClampToTheEndColours)
{
    plot::CBarData data({}, {}, {}, {});
    data.setHandleList(std::make_shared<HandleList>(HandleList{{0.0, kA}, {1.0, kB}}));
    data.setLimits({0.25, 0.75});
    const HandleList handles = data.cBarHandles();
    for (double x : {0.0, 0.1, 0.25}) {
        EXPECT_EQ(plot::data2color(x, handles), 0xFF302010u) << x;
    }
    for (double x : {0.75, 0.9, 1.0}) {
        EXPECT_EQ(plot::data2color(x, handles), 0xFF605040u) << x;
    }
    EXPECT_EQ(plot::data2color(0.5, handles), 0xFF483828u);
}

// The table's pixels are data2color's or a channel step from them, for every map, however
// narrow the colour limits; exact at both ends of the data and outside the limits.
TEST(ColourLookup, WithinAChannelStepOfTheRule)
{
    std::vector<HandleList> maps(plot::builtInColorMaps().begin(), plot::builtInColorMaps().end());
    maps.push_back(withLimits(plot::builtInColorMaps()[6], 0.25, 0.75));
    maps.push_back(withLimits(plot::builtInColorMaps()[4], 0.4, 0.41));
    maps.push_back(withLimits(plot::builtInColorMaps()[1], 0.9, 0.9001));  // below 1/256
    maps.push_back({{0.0, 0x00000000}, {0.3, 0x40FF00FF}, {1.0, kB}});
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const HandleList& map : maps) {
        const plot::ColourLookup lookup(map);
        int worst = 0;
        for (int i = 0; i < 100000; ++i) {
            const double x = unit(random);
            worst = std::max(worst, channelDistance(lookup(x), plot::data2color(x, map)));
        }
        EXPECT_LE(worst, 1) << "map of " << map.size() << " stops";
        for (double x : {0.0, 1.0, kNaN, -0.5, 1.5}) {
            EXPECT_EQ(lookup(x), plot::data2color(x, map)) << x;
        }
    }
    // Outside narrow limits every value is exact.
    const HandleList narrow = withLimits(plot::builtInColorMaps()[4], 0.4, 0.41);
    const plot::ColourLookup lookup(narrow);
    for (double x : {0.1, 0.3999, 0.41, 0.6, 0.99}) {
        EXPECT_EQ(lookup(x), plot::data2color(x, narrow)) << x;
    }
    // A window that narrow still gets its own 4096 cells.
    EXPECT_GE(lookup.cellCount(), 4096u * 100u);
}

TEST(ColourLookup, HardEdgesAndUnsortedHandles)
{
    const HandleList edge = {{0.0, kA}, {0.5, kA}, {0.5, kB}, {1.0, kB}};
    const plot::ColourLookup lookup(edge);
    for (double x : {0.0, 0.25, 0.499, 0.501, 0.75, 1.0}) {
        EXPECT_EQ(lookup(x), plot::data2color(x, edge)) << x;
    }
    // Handles out of order are looked up by the rule's first matching segment.
    const HandleList unsorted = {{0.7, kB}, {0.2, kA}, {1.0, kA}};
    const plot::ColourLookup byRule(unsorted);
    for (double x : {0.1, 0.8, 0.95}) {
        EXPECT_LE(channelDistance(byRule(x), plot::data2color(x, unsorted)), 1) << x;
    }
}

// The image reads the values as they are, with normalising folded into the table: the lowest
// value takes the first colour, the highest the last, NaN black, whatever their span; an
// infinity the colour of the end of its sign.
TEST(ColourLookup, PreparedValuesOfAnySpan)
{
    std::vector<double> values = {-40.0, -30.0, 0.0, kNaN, 60.0};
    plot::ValueSpan span;
    plot::prepareValues(values, span);
    EXPECT_EQ(span.lo, -40.0);
    EXPECT_EQ(span.hi, 60.0);
    EXPECT_TRUE(std::isinf(values[3]));
    const plot::ColourLookup lookup(kGrey, span);
    std::vector<PixelWord> out(5, 0u);
    lookup.colourRun(values.data(), 5, false, out.data());
    // Normalised: 0, 0.1, 0.4, NaN, 1.
    EXPECT_EQ(out[0], grey(0));
    EXPECT_LE(channelDistance(out[1], grey(25)), 1);
    EXPECT_LE(channelDistance(out[2], grey(102)), 1);
    EXPECT_EQ(out[3], 0xFF000000u);
    EXPECT_EQ(out[4], grey(255));

    // All values equal: normalised to 0, the first colour.
    std::vector<double> constant = {3.0, 3.0, kNaN};
    plot::ValueSpan constantSpan;
    plot::prepareValues(constant, constantSpan);
    plot::ColourLookup({{0.0, kA}, {1.0, kB}}, constantSpan)
        .colourRun(constant.data(), 3, false, out.data());
    EXPECT_EQ(out[0], 0xFF302010u);
    EXPECT_EQ(out[1], 0xFF302010u);
    EXPECT_EQ(out[2], 0xFF000000u);

    // Infinities: the span is the finite values'; +inf is drawn as the highest, -inf as the
    // lowest. Without a finite value, the same at the ends of [0, 1].
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        std::vector<double> values;
        plot::ValueSpan span;
        std::vector<PixelWord> pixels;
    };
    const Case cases[] = {
        {{1.0, inf, 1.5, -inf, 2.0, kNaN},
         {1.0, 2.0},
         {grey(0), grey(255), grey(127), grey(0), grey(255), 0xFF000000u}},
        // Both ends are the one value: all of it normalises to 0.
        {{-inf, 5.0, inf}, {5.0, 5.0}, {grey(0), grey(0), grey(0)}},
        {{inf, kNaN, -inf}, {0.0, 1.0}, {grey(255), 0xFF000000u, grey(0)}},
    };
    for (const Case& c : cases) {
        std::vector<double> v = c.values;
        plot::ValueSpan found;
        EXPECT_TRUE(plot::prepareValues(v, found));
        const plot::ValueSpan settled = plot::settleValues(v, found, true);
        EXPECT_EQ(settled.lo, c.span.lo);
        EXPECT_EQ(settled.hi, c.span.hi);
        std::vector<PixelWord> pixels(v.size(), 0u);
        plot::ColourLookup(kGrey, settled)
            .colourRun(v.data(), static_cast<std::int64_t>(v.size()), false, pixels.data());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            EXPECT_LE(channelDistance(pixels[i], c.pixels[i]), 1) << c.values[i];
        }
    }
}

// The image of a large array keeps 32-bit codes of its values: every pixel is the one the values
// themselves give, for values on the table's cell edges, next to the ends of the span, far from
// 0, NaN, and for narrow, hard-edged and unsorted maps; only few values are read back.
TEST(ValueCodes, SamePixelsAsTheValues)
{
    struct Values
    {
        const char* what;
        std::vector<double> values;
    };
    std::vector<Values> sets;
    {
        std::mt19937_64 random(9);
        std::normal_distribution<double> noise(0.0, 1.0);
        std::vector<double> field(200000);
        for (std::size_t i = 0; i < field.size(); ++i) {
            field[i] = std::sin(1e-4 * static_cast<double>(i)) + 0.1 * noise(random);
        }
        for (std::size_t i = 0; i < field.size(); i += 997) {
            field[i] = kNaN;
        }
        sets.push_back({"noisy field with NaN", field});
    }
    {
        // 0 .. 4096 over a default table of 4096 cells: every value on a cell's edge.
        std::vector<double> edges;
        for (int k = 0; k <= 4096; ++k) {
            edges.push_back(k);
            edges.push_back(k + 0.5);
        }
        sets.push_back({"cell edges", edges});
    }
    {
        const double lo = -3.0, hi = 5.0;
        sets.push_back({"next to the ends",
                        {lo, std::nextafter(lo, 0.0), std::nextafter(std::nextafter(lo, 0.0), 0.0),
                         1.0, std::nextafter(hi, 0.0), std::nextafter(std::nextafter(hi, 0.0), 0.0),
                         hi, kNaN, lo, hi}});
    }
    {
        std::vector<double> far;
        for (int k = 0; k < 5000; ++k) {
            far.push_back(1e9 + 1e-6 * k);
        }
        sets.push_back({"far from 0", far});
    }
    sets.push_back({"signed zeros", {-0.0, 0.0, -1.0, 1.0, -0.0, 0.5, kNaN}});
    sets.push_back({"all equal", {2.5, 2.5, kNaN, 2.5}});
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double largest = std::numeric_limits<double>::max();
    constexpr double tiniest = std::numeric_limits<double>::denorm_min();
    sets.push_back({"infinities", {-inf, 3.0, inf, kNaN, -1.0, 0.25, inf, -inf}});
    sets.push_back({"infinities beside equal values", {-inf, 2.5, kNaN, inf, 2.5}});
    {
        // A width that overflows a double, and one of subnormal numbers.
        std::vector<double> wide = {-largest, largest, 0.0, -inf, kNaN};
        std::vector<double> subnormal = {0.0, 10 * tiniest, inf};
        for (int k = 1; k < 2000; ++k) {
            wide.push_back(largest * std::sin(0.01 * k));
            subnormal.push_back(std::ldexp(1.0, -1074 + k % 40) + k * tiniest);
        }
        sets.push_back({"overflowing width", wide});
        sets.push_back({"subnormal span", subnormal});
    }

    const HandleList viridis = plot::builtInColorMaps()[6];
    struct Table
    {
        const char* what;
        HandleList handles;
    };
    const Table tables[] = {
        {"grey", kGrey},
        {"map squeezed into a half", withLimits(viridis, 0.25, 0.75)},
        {"map over an odd window", withLimits(viridis, 0.3, 0.71)},
        {"narrowest window", withLimits(viridis, 0.5, 0.5 + 1.0 / 256)},
        {"hard edge", {{0.0, kA}, {0.5, kA}, {0.5, kB}, {1.0, kB}}},
        {"unsorted", {{0.7, kB}, {0.2, kA}, {1.0, 0xFF00FF00}}},
    };
    for (const Values& set : sets) {
        std::vector<double> prepared = set.values;
        plot::ValueSpan span;
        span = plot::settleValues(prepared, span, plot::prepareValues(prepared, span));
        ASSERT_TRUE(plot::ValueCodes::usable(span)) << set.what;
        const plot::ValueCodes coding(span);
        std::vector<std::uint32_t> codes(set.values.size());
        plot::ValueSpan seen;
        coding.encode(set.values, codes.data(), seen);
        EXPECT_EQ(seen.lo, span.lo) << set.what;
        EXPECT_EQ(seen.hi, span.hi) << set.what;
        // Two at a time or one by one, the same codes.
        for (std::size_t i = 0; i < std::min<std::size_t>(set.values.size(), 20000); ++i) {
            std::uint32_t one = 0;
            plot::ValueSpan ignored;
            coding.encode(std::span(&set.values[i], 1), &one, ignored);
            ASSERT_EQ(one, codes[i]) << set.what << " #" << i;
        }
        const auto m = static_cast<std::int64_t>(set.values.size());
        for (const Table& table : tables) {
            SCOPED_TRACE(std::string(set.what) + ", " + table.what);
            const plot::ColourLookup lookup(table.handles, span);
            std::vector<PixelWord> fromValues(set.values.size()), fromCodes(set.values.size());
            plot::buildPixels(prepared, 1, m, lookup, {}, fromValues);
            // Read from the end (one by one) and from the start (eight at a time where the
            // processor can).
            for (bool reversed : {true, false}) {
                std::int64_t readBack = 0;
                plot::buildPixels(
                    codes, 1, m, lookup, coding,
                    [&](std::int64_t i) {
                        ++readBack;
                        return set.values[static_cast<std::size_t>(i)];
                    },
                    {reversed, false}, fromCodes);
                if (reversed) {
                    std::reverse(fromCodes.begin(), fromCodes.end());
                }
                EXPECT_EQ(fromCodes, fromValues) << (reversed ? "from the end" : "from the start");
                if (set.values.size() > 100000) {
                    EXPECT_LT(readBack, m / 100);
                }
            }
        }
    }
}

// Values outside the span given code as its ends, and the span seen tells them; infinities code
// as the ends too, and are not seen (the span is the finite values').
TEST(ValueCodes, ValuesOutsideTheSpanCodeAsItsEnds)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const plot::ValueCodes coding(plot::ValueSpan{0.0, 10.0});
    const std::vector<double> values = {-5.0, 20.0, 0.0, 10.0, kNaN, inf, -inf};
    std::vector<std::uint32_t> codes(values.size());
    plot::ValueSpan seen;
    coding.encode(values, codes.data(), seen);
    constexpr std::uint32_t top = plot::ValueCodes::kHighest;
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{0, top, 0, top, plot::ValueCodes::kNan, top, 0}));
    EXPECT_EQ(seen.lo, -5.0);
    EXPECT_EQ(seen.hi, 20.0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t one = 0;
        plot::ValueSpan ignored;
        coding.encode(std::span(&values[i], 1), &one, ignored);
        EXPECT_EQ(one, codes[i]) << i;
    }
}

TEST(BuildPixels, RowsFromTheHighestYIndexAndDescendingAxesFlipped)
{
    // [[a, b], [c, d], [e, f]]: three rows (y index), two columns (x index).
    const std::vector<double> values = {0.0, 0.125, 0.25, 0.5, 0.75, 1.0};
    const PixelWord a = grey(0), b = grey(31), c = grey(63), d = grey(127), e = grey(191),
                    f = grey(255);
    struct Case
    {
        plot::ImageOrientation orientation;
        std::vector<PixelWord> image;  // 2 wide, 3 high, from the top row
    };
    const Case cases[] = {
        {{false, false}, {e, f, c, d, a, b}},
        {{false, true}, {a, b, c, d, e, f}},
        {{true, false}, {f, e, d, c, b, a}},
        {{true, true}, {b, a, d, c, f, e}},
    };
    const plot::ColourLookup lookup(kGrey);
    for (const Case& k : cases) {
        std::vector<PixelWord> out(6, 0u);
        plot::buildPixels(values, 3, 2, lookup, k.orientation, out);
        EXPECT_EQ(out, k.image) << k.orientation.descendingX << k.orientation.descendingY;
    }
}

TEST(BuildPixels, NanIsOpaqueBlackAndShortBuffersAreLeftAlone)
{
    std::vector<double> values = {kNaN, 1.0};
    plot::ValueSpan span{0.0, 1.0};
    plot::prepareValues(values, span);
    std::vector<PixelWord> out(2, 0u);
    plot::buildPixels(values, 1, 2, plot::ColourLookup({{0.0, kA}, {1.0, kB}}), {}, out);
    EXPECT_EQ(out, (std::vector<PixelWord>{0xFF000000u, 0xFF605040u}));
    std::vector<PixelWord> small(1, 7u);
    plot::buildPixels(values, 1, 2, plot::ColourLookup(kGrey), {}, small);
    EXPECT_EQ(small[0], 7u);
}

TEST(GetTranformation, ScalesImagePixelsOntoThePlotArea)
{
    // A 100 x 50 image on a 400 x 300 area.
    const plot::ViewTransform identity;
    const plot::ViewTransform t = plot::getTranformation(400, 300, identity, 50, 100);
    EXPECT_DOUBLE_EQ(t.scaleX(), 4.0);
    EXPECT_DOUBLE_EQ(t.scaleY(), 6.0);
    EXPECT_DOUBLE_EQ(t.translateX(), 0.0);

    plot::ViewTransform zoomed;
    zoomed.setScaleX(2.0);
    zoomed.setScaleY(0.5);
    zoomed.setTranslateX(-30.0);
    zoomed.setTranslateY(12.0);
    const plot::ViewTransform z = plot::getTranformation(400, 300, zoomed, 50, 100);
    EXPECT_DOUBLE_EQ(z.scaleX(), 8.0);
    EXPECT_DOUBLE_EQ(z.scaleY(), 3.0);
    EXPECT_DOUBLE_EQ(z.translateX(), -30.0);
    EXPECT_DOUBLE_EQ(z.translateY(), 12.0);
    // The view itself is left as it was.
    EXPECT_DOUBLE_EQ(zoomed.scaleX(), 2.0);
}
