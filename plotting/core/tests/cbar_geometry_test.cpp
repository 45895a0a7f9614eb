// Hit rules of the colour bar's gestures and of the colour-map menu, at their exact thresholds,
// and where the overlays open.

#include "plotting/core/colour_bar/cbar_geometry.h"

#include <gtest/gtest.h>

namespace plot = sorvan::plot;
namespace cbar = sorvan::plot::cbar;
using plot::ColourHandle;
using Target = cbar::HoverTarget;

namespace {
constexpr std::uint32_t kA = 0xFF102030;
constexpr std::uint32_t kB = 0xFF405060;
}  // namespace

TEST(CBarGeometry, Columns)
{
    EXPECT_FALSE(cbar::inHist(0.0));
    EXPECT_TRUE(cbar::inHist(0.1));
    EXPECT_TRUE(cbar::inHist(19.9));
    EXPECT_FALSE(cbar::inHist(20.0));
    EXPECT_FALSE(cbar::inCBar(20.0));
    EXPECT_TRUE(cbar::inCBar(20.1));
    EXPECT_TRUE(cbar::inCBar(34.9));
    EXPECT_FALSE(cbar::inCBar(35.0));
}

TEST(CBarGeometry, PositionUnderThePointerIsClamped)
{
    EXPECT_DOUBLE_EQ(cbar::localPos2AxisPos(150.0, 300.0), 0.5);
    EXPECT_DOUBLE_EQ(cbar::localPos2AxisPos(7.5, 300.0), 0.0);
    EXPECT_DOUBLE_EQ(cbar::localPos2AxisPos(292.5, 300.0), 1.0);
    EXPECT_DOUBLE_EQ(cbar::localPos2AxisPos(-40.0, 300.0), 0.0);  // dragged above the bar
    EXPECT_DOUBLE_EQ(cbar::localPos2AxisPos(900.0, 300.0), 1.0);  // and below it
}

TEST(CBarGeometry, HandleHitWithinSevenAndAHalfPixels)
{
    const std::vector<ColourHandle> one = {{0.5, kA}};  // centre y = 150 on a 300 px bar
    struct Case
    {
        double x, y;
        int expected;
    };
    const Case cases[] = {
        {27, 142.6, 0}, {27, 157.4, 0}, {27, 142.5, -1}, {27, 157.5, -1},
        {27, 150, 0},   {20, 150, -1},  {35, 150, -1},   {10, 150, -1},  // outside the bar column
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cbar::onColorHandle(c.x, c.y, 300.0, one), c.expected) << c.x << "," << c.y;
    }
    // Two handles 5 px apart: the first in list order wins, whichever lies higher.
    const double fivePx = 5.0 / 285.0;
    const std::vector<ColourHandle> pair = {{0.5 + fivePx, kB}, {0.5, kA}};
    EXPECT_EQ(cbar::onColorHandle(27, 152.5, 300.0, pair), 0);
    const std::vector<ColourHandle> swapped = {{0.5, kA}, {0.5 + fivePx, kB}};
    EXPECT_EQ(cbar::onColorHandle(27, 152.5, 300.0, swapped), 0);
    EXPECT_EQ(cbar::onColorHandle(27, 160.0, 300.0, swapped), 1);
}

TEST(CBarGeometry, LimitsAndWindowInTheHistogramColumn)
{
    // Height 303: a band of 288 px; the limits at band 72 and 216.
    const std::vector<ColourHandle> handles = {{0.0, kA}, {1.0, kB}};
    const plot::ColourLimits limits{0.25, 0.75};
    struct Case
    {
        double band;
        Target expected;
    };
    const Case cases[] = {
        {68.9, {}},
        {69.0, {}},
        {69.1, {Target::Limit, 0}},
        {74.9, {Target::Limit, 0}},
        {75.0, {}},
        {75.1, {Target::Window, -1}},
        {144.0, {Target::Window, -1}},
        {212.9, {Target::Window, -1}},
        {213.0, {}},
        {213.1, {Target::Limit, 1}},
        {218.9, {Target::Limit, 1}},
        {219.0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cbar::hoverTarget(10.0, c.band + 7.5, 303.0, handles, limits), c.expected)
            << "band " << c.band;
    }
    // Handles come first; the label column holds nothing.
    EXPECT_EQ(cbar::hoverTarget(27.0, 7.5, 303.0, handles, limits), (Target{Target::Handle, 0}));
    EXPECT_EQ(cbar::hoverTarget(50.0, 144.0, 303.0, handles, limits), Target{});
}

TEST(CBarGeometry, WindowGrabbedWheneverNarrowerThanTheBar)
{
    const std::vector<ColourHandle> handles = {{0.0, kA}};
    struct Case
    {
        plot::ColourLimits limits;
        bool grabbable;
    };
    const Case cases[] = {
        {{0.0, 1.0}, false},  // the whole bar
        {{0.0, 0.5}, true},   // stopped at the top end
        {{0.5, 1.0}, true},   // stopped at the bottom end
        {{0.2, 0.6}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cbar::windowCanBeGrabbed(c.limits), c.grabbable);
        const double middle = 7.5 + (c.limits.low + c.limits.high) / 2 * 285.0;
        EXPECT_EQ(cbar::hoverTarget(10.0, middle, 300.0, handles, c.limits).kind == Target::Window,
                  c.grabbable)
            << c.limits.low << " " << c.limits.high;
    }
}

TEST(CBarGeometry, MenuRows)
{
    struct Case
    {
        double y;
        int row;
    };
    const Case cases[] = {{3, 0},     {0, 0},   {27.9, 0}, {28, 1},  {47.9, 1},
                          {147.9, 6}, {148, 7}, {157, 7},  {-15, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(plot::checkWhichColorSelected(c.y), c.row) << c.y;
    }
}

TEST(CBarGeometry, OverlaysStayBesideTheBarAndInTheWindow)
{
    struct Case
    {
        double barLeft, barTop, barHeight, pointerY, windowWidth, windowHeight;
        double left, top;
    };
    // The 150 x 158 colour-map menu, anchored 15 px into the bar.
    const Case cases[] = {
        {500, 100, 300, 250, 800, 600, 360, 171},  // centred on the pointer
        {500, 100, 300, 110, 800, 600, 360, 100},  // not above the bar's top
        {500, 100, 300, 390, 800, 600, 360, 242},  // not below its bottom
        {500, 100, 100, 130, 800, 600, 360, 100},  // a short bar: pointer high
        {500, 100, 100, 300, 800, 600, 360, 42},   // a short bar: pointer low
        {100, 100, 300, 250, 800, 600, 0, 171},    // not off the window's left edge
        {500, 100, 300, 390, 800, 200, 360, 42},   // nor its bottom
    };
    for (const Case& c : cases) {
        const cbar::OverlayPlacement p =
            cbar::overlayPlacement(c.barLeft, c.barTop, c.barHeight, 15.0, c.pointerY, 150.0, 158.0,
                                   c.windowWidth, c.windowHeight);
        EXPECT_DOUBLE_EQ(p.left, c.left) << c.barLeft << " " << c.pointerY;
        EXPECT_DOUBLE_EQ(p.top, c.top) << c.barLeft << " " << c.pointerY;
    }
}
