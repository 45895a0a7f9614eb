/*
 * Blends two ARGB colours channel by channel and computes a colour's relative luminance.
 */
#include "plotting/core/colour_bar/colour_interpolation.h"

#include <cmath>

namespace sorvan::plot {

namespace {

int channel(int a, int b, double t)
{
    // Example: a = 0, b = 255 and t = 0.5 give 127.5, returned as 127.
    const double v = a + (b - a) * t;
    // The comparisons also send NaN to 0; the cast truncates toward zero.
    if (!(v > 0.0)) {
        return 0;
    }
    if (v >= 255.0) {
        return 255;
    }
    return static_cast<int>(v);
}

double linearChannel(int c)
{
    const double s = c / 255.0;
    // Undoes the sRGB gamma: small values use the linear segment and the others the power curve;
    // 255 gives 1.0.
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

}  // namespace

ArgbColour interpolateColour(ArgbColour a, ArgbColour b, double t)
{
    return argb(channel(alphaOf(a), alphaOf(b), t), channel(redOf(a), redOf(b), t),
                channel(greenOf(a), greenOf(b), t), channel(blueOf(a), blueOf(b), t));
}

double relativeLuminance(ArgbColour c)
{
    return 0.2126 * linearChannel(redOf(c)) + 0.7152 * linearChannel(greenOf(c)) +
           0.0722 * linearChannel(blueOf(c));
}

}  // namespace sorvan::plot
