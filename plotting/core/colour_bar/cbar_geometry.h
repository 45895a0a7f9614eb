#pragma once

#include <span>

#include "plotting/core/graph_widget/plot_settings.h"

namespace sorvan::plot {

// The colour bar's geometry, in its own pixels (x to the right, y down, origin top-left), for
// the painter and the gesture layer. Three columns: the histogram with the limit lines
// (0 < x < 20), the bar with the handle circles (20 < x < 35), the end values and the title.
// Positions p of the bar lie at y = 7.5 + p * (height - 15).
namespace cbar {

inline constexpr double kHistWidth = 20.0;
inline constexpr double kBarLeft = 20.0;
inline constexpr double kBarWidth = 15.0;
inline constexpr double kBarRight = kBarLeft + kBarWidth;
inline constexpr double kBandInset = 7.5;  // half the bar's width: its rounded ends
inline constexpr double kHandleHitRadius = 7.5;
inline constexpr double kLimitHitDistance = 3.0;
inline constexpr double kBoxWidth = 70.0;

// Length of the band positions are measured on.
inline double bandLength(double height)
{
    return height - 2 * kBandInset;
}

// Strict on both sides: a pointer on a column's edge is in neither.
inline bool inHist(double x)
{
    return 0.0 < x && x < kHistWidth;
}
inline bool inCBar(double x)
{
    return kBarLeft < x && x < kBarRight;
}

// The bar position under a pointer at y, clamped to [0, 1].
double localPos2AxisPos(double y, double height);

// The first handle in list order whose circle the point lies on, -1 for none (also outside the
// bar column).
int onColorHandle(double x, double y, double height, std::span<const ColourHandle> handles);

// Whether the window between the limits can be moved as a whole: whenever it is narrower than
// the whole bar.
bool windowCanBeGrabbed(ColourLimits limits);

// What a hovering pointer marks: a handle (index into the list), a limit (0 lower, 1 upper) or
// the window between them; limits in stored, ascending order.
struct HoverTarget
{
    enum Kind { None, Handle, Limit, Window };
    Kind kind = None;
    int index = -1;

    friend bool operator==(const HoverTarget&, const HoverTarget&) = default;
};
HoverTarget hoverTarget(double x, double y, double height, std::span<const ColourHandle> handles,
                        ColourLimits limits);

// Where an overlay of the given size opens beside the bar, in window coordinates: its right
// edge 5 px left of `anchorX` of the bar (the bar's left edge for the colour-map menu, the
// histogram's right edge for the colour picker), centred on the pointer's window y and kept
// within the bar's height (its top at the bar's top when it is taller), then within the window.
struct OverlayPlacement
{
    double left = 0.0;
    double top = 0.0;
};
OverlayPlacement overlayPlacement(double barLeft, double barTop, double barHeight, double anchorX,
                                  double pointerY, double overlayWidth, double overlayHeight,
                                  double windowWidth, double windowHeight);

}  // namespace cbar

// The row of the colour-map menu under a pointer at y from the menu's top edge: (y - 8) / 20
// truncated toward zero. Rows 0 to 6 are maps; anything else (7 in the lowest 10 px, negative
// above the menu) is no row.
int checkWhichColorSelected(double localY);
inline constexpr int kColorMapRowHeight = 20;
inline constexpr int kColorMapMenuPadding = 8;

}  // namespace sorvan::plot
