// Pixels of the colour-mesh image: the colour rule, its lookup table, row and column order,
// and the transform that scales the image onto the plot area.

#include "plotting/core/plots/image_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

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
        {&ab, 1.0, 0xFF605040},   // no segment contains the end: the last colour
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

// The table must give data2color's pixels for every value: cell ends, the values next to them,
// NaN, values off the unit interval, for maps with hard edges, narrow limits, transparent
// colours (the table's own marker) and a single handle.
TEST(ColourLookup, GivesTheRulesPixelsEverywhere)
{
    std::vector<HandleList> maps(plot::builtInColorMaps().begin(),
                                 plot::builtInColorMaps().end());
    maps.push_back({{0.0, kA}, {0.5, kA}, {0.5, kB}, {1.0, kB}});
    maps.push_back({{0.0, 0x00000000}, {0.3, 0x00000000}, {0.3, 0x80FF00FF}, {1.0, kB}});
    maps.push_back({{0.0, kA}});
    {
        plot::CBarData narrow({}, {}, {}, {});
        narrow.setHandleList(std::make_shared<HandleList>(plot::builtInColorMaps()[4]));
        narrow.setLimits({0.4, 0.4003});
        maps.push_back(narrow.cBarHandles());
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> xs = {kNaN, -0.0, 0.0, 1.0, -1e-300, 1.0000000000000002, 2.0, -3.0,
                              std::numeric_limits<double>::infinity()};
    for (std::uint32_t k = 0; k <= plot::ColourLookup::kCells; k += 97) {
        const double edge = static_cast<double>(k) / plot::ColourLookup::kCells;
        xs.push_back(edge);
        xs.push_back(std::nextafter(edge, 0.0));
        xs.push_back(std::nextafter(edge, 1.0));
    }
    for (int i = 0; i < 200000; ++i) {
        xs.push_back(unit(random));
    }
    for (const HandleList& map : maps) {
        const plot::ColourLookup lookup(map);
        std::size_t wrong = 0;
        for (double x : xs) {
            wrong += lookup(x) != plot::data2color(x, map) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u) << "map of " << map.size() << " stops";
        // The table only pays when few cells go the exact way.
        if (map.size() == 5) {
            EXPECT_LT(lookup.mixedCells(), plot::ColourLookup::kCells / 20);
        }
    }
    // Handles out of order: every value the exact way, same pixels.
    const HandleList unsorted = {{0.7, kB}, {0.2, kA}, {1.0, kA}};
    const plot::ColourLookup lookup(unsorted);
    for (double x : {0.1, 0.3, 0.8, 1.0}) {
        EXPECT_EQ(lookup(x), plot::data2color(x, unsorted));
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
    const std::vector<double> values = {kNaN, 1.0};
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
