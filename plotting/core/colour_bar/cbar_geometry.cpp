/*
 * Maps pointer coordinates on the colour bar to bar positions, handles, limits and the movable
 * window, and places overlays beside the bar inside the window. The functions keep no state;
 * hoverTarget combines onColorHandle and the limit tests in order of precedence.
 */
#include "plotting/core/colour_bar/cbar_geometry.h"

#include <algorithm>
#include <cmath>

namespace sorvan::plot {

namespace cbar {

double localPos2AxisPos(double y, double height)
{
    // Example: a height of 215 gives a band of 200, so y = 107.5 maps to 0.5.
    const double p = (y - kBandInset) / bandLength(height);
    // A NaN (a bar without band) goes to 0 like a pointer above the bar.
    if (!(p > 0.0)) {
        return 0.0;
    }
    return std::min(p, 1.0);
}

int onColorHandle(double x, double y, double height, std::span<const ColourHandle> handles)
{
    if (!inCBar(x)) {
        return -1;
    }
    const double band = y - kBandInset;
    const double length = bandLength(height);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        // A hit means within 7.5 px of a handle's centre along the band; when circles overlap, the
        // first match in list order wins.
        if (std::fabs(band - handles[i].position * length) < kHandleHitRadius) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool windowCanBeGrabbed(ColourLimits limits)
{
    return limits.high - limits.low < 1.0;
}

HoverTarget hoverTarget(double x, double y, double height, std::span<const ColourHandle> handles,
                        ColourLimits limits)
{
    // Handles take precedence over limits, and limits over the window. The window's interior stops
    // 3 px short of each limit line, so a pointer near a line is never also inside the window.
    const int handle = onColorHandle(x, y, height, handles);
    if (handle != -1) {
        return {HoverTarget::Handle, handle};
    }
    if (inHist(x)) {
        const double band = y - kBandInset;
        const double length = bandLength(height);
        const double limit[2] = {limits.low, limits.high};
        for (int k = 0; k < 2; ++k) {
            if (std::fabs(band - limit[k] * length) < kLimitHitDistance) {
                return {HoverTarget::Limit, k};
            }
            if (limits.low * length + kLimitHitDistance < band &&
                band < limits.high * length - kLimitHitDistance && windowCanBeGrabbed(limits)) {
                return {HoverTarget::Window, -1};
            }
        }
    }
    return {};
}

OverlayPlacement overlayPlacement(double barLeft, double barTop, double barHeight, double anchorX,
                                  double pointerY, double overlayWidth, double overlayHeight,
                                  double windowWidth, double windowHeight)
{
    OverlayPlacement p;
    p.left = barLeft + anchorX - overlayWidth - 5.0;
    // Example: bar top 100, overlay height 80 and pointer at 110 give centred = 70, which is
    // raised to the bar's top, 100.
    const double centred = pointerY - overlayHeight / 2.0;
    const double lowest = barTop + barHeight - overlayHeight;
    if (centred < barTop) {
        p.top = barTop;
    } else if (centred > lowest) {
        p.top = lowest;
    } else {
        p.top = centred;
    }
    // Then inside the window, so that no part opens off screen.
    p.left = std::clamp(p.left, 0.0, std::max(0.0, windowWidth - overlayWidth));
    p.top = std::clamp(p.top, 0.0, std::max(0.0, windowHeight - overlayHeight));
    return p;
}

}  // namespace cbar

int checkWhichColorSelected(double localY)
{
    const double row = (localY - kColorMapMenuPadding) / kColorMapRowHeight;
    // A NaN or infinite row would make the int cast undefined, so -1 is returned instead. Example:
    // y = 50 gives 42 / 20 = 2.1, so row 2.
    if (!std::isfinite(row)) {
        return -1;
    }
    return static_cast<int>(std::trunc(row));
}

}  // namespace sorvan::plot
