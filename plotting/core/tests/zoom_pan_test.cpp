/*
 * Tests the helpers that edit a ViewTransform for zooming and panning: a zoom about an anchor
 * point, the scales chosen for a wheel step and for a right-button drag, and a pan measured from
 * the transform held at the press. A local helper builds transforms from scales and translations,
 * so each case states its expected numbers directly.
 */
#include "plotting/core/plots/zoom_pan.h"

#include <gtest/gtest.h>

#include <vector>

namespace plot = sorvan::plot;

namespace {

// Sets only scales and translations; every other matrix entry keeps its default.
plot::ViewTransform transform(double sx, double sy, double tx, double ty)
{
    plot::ViewTransform t;
    t.setScaleX(sx);
    t.setScaleY(sy);
    t.setTranslateX(tx);
    t.setTranslateY(ty);
    return t;
}

}  // namespace

TEST(PlotZoomPan, UpdateZoomKeepsThePointUnderTheAnchor)
{
    struct Case
    {
        plot::ViewTransform before;
        QPointF anchor;
        plot::ViewScales scales;
        double tx, ty;
    };
    // Worked case: scale 1 to 2 about x = 100 needs tx = -100, since 2 × 100 - 100 = 100; in the
    // second, the point under 300 is (300 + 100) / 2 = 200, and 4 × 200 - 500 = 300.
    const std::vector<Case> cases{
        {transform(1, 1, 0, 0), {100, 50}, {2, 2}, -100, -50},
        {transform(2, 1, -100, 0), {300, 0}, {4, 1}, -500, 0},
        {transform(1, 1, 0, 0), {400, 200}, {0.8, 0.8}, 80, 40},
        {transform(1.25, 0.5, 20, -10), {0, 0}, {2.5, 1}, 40, -20},
    };
    for (const Case& c : cases) {
        plot::ViewTransform t = c.before;
        plot::updateZoom(t, c.anchor, c.scales);
        EXPECT_DOUBLE_EQ(t.scaleX(), c.scales.sx);
        EXPECT_DOUBLE_EQ(t.scaleY(), c.scales.sy);
        EXPECT_DOUBLE_EQ(t.translateX(), c.tx) << c.anchor.x();
        EXPECT_DOUBLE_EQ(t.translateY(), c.ty) << c.anchor.y();
    }
}

TEST(PlotZoomPan, UpdateZoomResetsDepthAndKeepsTheRest)
{
    plot::ViewTransform t;
    // Depth entries and two unrelated cells are set; the zoom must reset (2,2) and (2,3) to 0 and
    // (3,3) to 1, and leave (0,1) and (3,0) alone.
    t.at(2, 2) = 3;
    t.at(3, 3) = 4;
    t.at(2, 3) = 5;
    t.at(0, 1) = 7;
    t.at(3, 0) = 9;
    plot::updateZoom(t, {10, 10}, {2, 2});
    EXPECT_EQ(t.at(2, 2), 0);
    EXPECT_EQ(t.at(3, 3), 1);
    EXPECT_EQ(t.at(2, 3), 0);
    EXPECT_EQ(t.at(0, 1), 7);
    EXPECT_EQ(t.at(3, 0), 9);
}

TEST(PlotZoomPan, WheelDirection)
{
    const plot::ViewTransform t = transform(2, 4, 0, 0);
    // Towards the user (negative delta) zooms out, away zooms in, whatever the step size.
    EXPECT_EQ(plot::wheelScales(t, -120), (plot::ViewScales{1.6, 3.2}));
    // One step out multiplies by 0.8 (2 to 1.6), one step in by 1.25 (2 to 2.5); -15 gives the
    // same as -120, so only the sign counts.
    EXPECT_EQ(plot::wheelScales(t, -15), (plot::ViewScales{1.6, 3.2}));
    EXPECT_EQ(plot::wheelScales(t, 120), (plot::ViewScales{2.5, 5}));
    // A purely sideways scroll does nothing.
    EXPECT_FALSE(plot::wheelScales(t, 0).has_value());
}

TEST(PlotZoomPan, RightDragScales)
{
    struct Case
    {
        double pressSx, pressSy;
        QPointF displacement;
        double width, height;
        plot::ViewScales expected;
    };
    // The cases fit s × (1 + 4 × d / size): 125 of 1000 gives 2 × 1.5 = 3, 100 of 400 gives 1 × 2
    // = 2, and -125 of 1000 gives 0.5.
    const std::vector<Case> cases{
        // A quarter of the width to the left doubles the horizontal scale.
        {1, 1, {250, 0}, 1000, 400, {2, 1}},
        {2, 1, {125, 100}, 1000, 400, {3, 2}},
        // Right and down zoom out, never below 0.1.
        {1, 1, {-125, -50}, 1000, 400, {0.5, 0.5}},
        {1, 1, {-2000, -4000}, 1000, 400, {0.1, 0.1}},
        // Back at the press point: the view at the press.
        {1.5, 0.7, {0, 0}, 1000, 400, {1.5, 0.7}},
        // No size yet: nothing to relate the drag to.
        {1.5, 0.7, {100, 100}, 0, -1, {1.5, 0.7}},
    };
    for (const Case& c : cases) {
        const plot::ViewScales s = plot::rightDragScales(transform(c.pressSx, c.pressSy, 5, 5),
                                                         c.displacement, c.width, c.height);
        EXPECT_DOUBLE_EQ(s.sx, c.expected.sx) << c.displacement.x();
        EXPECT_DOUBLE_EQ(s.sy, c.expected.sy) << c.displacement.y();
    }
}

TEST(PlotZoomPan, PanFollowsThePointerWhateverTheScale)
{
    // The result is the start translation plus the displacement, 10 + 3 and 20 - 4, whatever t
    // held before; scales and the depth entry stay those of start.
    plot::ViewTransform start = transform(3, 0.5, 10, 20);
    start.at(2, 3) = 5;
    plot::ViewTransform t = start;
    t.setTranslateX(-1000);
    plot::panTo(t, start, {3, -4});
    EXPECT_EQ(t.translateX(), 13);
    EXPECT_EQ(t.translateY(), 16);
    EXPECT_EQ(t.at(2, 3), 5);
    EXPECT_EQ(t.scaleX(), 3);
    EXPECT_EQ(t.scaleY(), 0.5);
}
