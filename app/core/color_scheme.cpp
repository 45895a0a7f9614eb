/*
 * Builds colour schemes in CIE Lab/LCh space. An sRGB colour is linearised, turned into XYZ under
 * the D65 white and then into Lab; rgbOf and colorOf run the way back. fromLch keeps tone and hue
 * and lowers the chroma by bisection until the colour fits sRGB. colorSchemeFromSeed spreads the
 * seed's hue and chroma over six palettes and picks one tone per role, and colorSchemeOf overrides
 * three roles with a theme's fixed colours.
 */
#include "app/core/color_scheme.h"

#include "app/core/theme_notifier.h"

#include <algorithm>
#include <cmath>

namespace sorvan::app {

namespace {

constexpr double kPi = 3.14159265358979323846;
// D65 white point.
constexpr double kXn = 0.95047, kYn = 1.0, kZn = 1.08883;

struct Lab
{
    double l, a, b;
};

double toLinear(double c)
{
    // The sRGB transfer curve: linear below the small threshold, a 2.4 power above it; fromLinear
    // inverts it.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double fromLinear(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double labF(double t)
{
    constexpr double d = 6.0 / 29.0;
    // Cube root above (6/29)^3 and a straight line below it, which avoids the cube root's infinite
    // slope at zero.
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}

double labFInv(double t)
{
    constexpr double d = 6.0 / 29.0;
    return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
}

Lab labOf(const QColor& c)
{
    const double r = toLinear(c.redF()), g = toLinear(c.greenF()), b = toLinear(c.blueF());
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / kXn), fy = labF(y / kYn), fz = labF(z / kZn);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// Linear sRGB of a Lab colour; false when it lies outside the gamut.
bool rgbOf(const Lab& lab, double rgb[3])
{
    const double fy = (lab.l + 16) / 116;
    const double fx = fy + lab.a / 500;
    const double fz = fy - lab.b / 200;
    const double x = kXn * labFInv(fx), y = kYn * labFInv(fy), z = kZn * labFInv(fz);
    rgb[0] = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    rgb[1] = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    rgb[2] = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    constexpr double eps = 1e-9;
    // The small tolerance lets colours that land on the gamut edge through despite rounding.
    return std::all_of(rgb, rgb + 3, [](double v) { return v >= -eps && v <= 1 + eps; });
}

QColor colorOf(const double linear[3])
{
    auto channel = [](double v) {
        // Out-of-gamut linear values are clamped before encoding, and the rounded 0..255 result is
        // clamped again.
        return std::clamp(static_cast<int>(std::lround(fromLinear(std::clamp(v, 0.0, 1.0)) * 255)),
                          0, 255);
    };
    return QColor(channel(linear[0]), channel(linear[1]), channel(linear[2]));
}

QColor fromLch(double l, double chroma, double hueDegrees)
{
    const double h = hueDegrees * kPi / 180;
    double rgb[3];
    // Lower the chroma until the colour fits; tone and hue stay.
    double lo = 0, hi = chroma;
    // A colour that already fits at the full chroma is returned unchanged.
    if (rgbOf({l, chroma * std::cos(h), chroma * std::sin(h)}, rgb)) {
        return colorOf(rgb);
    }
    // lo holds 0 or a chroma that fitted, and hi holds one that did not; 30 halvings narrow them
    // to chroma / 2^30.
    for (int i = 0; i < 30; ++i) {
        const double mid = (lo + hi) / 2;
        if (rgbOf({l, mid * std::cos(h), mid * std::sin(h)}, rgb)) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    // Recomputed because the last probe may have been the failing mid.
    rgbOf({l, lo * std::cos(h), lo * std::sin(h)}, rgb);
    return colorOf(rgb);
}

// One tonal palette: a hue and a chroma at every tone.
struct TonalPalette
{
    double hue;
    double chroma;
    QColor tone(double t) const { return fromLch(t, chroma, hue); }
};

}  // namespace

double toneOfColor(const QColor& color)
{
    return labOf(color).l;
}

double hueOfColor(const QColor& color)
{
    const Lab lab = labOf(color);
    double h = std::atan2(lab.b, lab.a) * 180 / kPi;
    // atan2 gives -180..180 degrees; for example a = 0, b = -10 gives -90, which is shifted to
    // 270.
    return h < 0 ? h + 360 : h;
}

double chromaOfColor(const QColor& color)
{
    const Lab lab = labOf(color);
    return std::hypot(lab.a, lab.b);
}

QColor toneOf(const QColor& seed, double tone, double maxChroma)
{
    // The chroma is the smaller of the seed's and maxChroma, so a grey seed stays grey.
    return fromLch(tone, std::min(maxChroma, chromaOfColor(seed)), hueOfColor(seed));
}

ColorScheme colorSchemeFromSeed(const QColor& seed, bool dark)
{
    const double hue = hueOfColor(seed);
    const double chroma = chromaOfColor(seed);
    // The proportions of a tonal-spot scheme: a lively primary, calmer secondary and tertiary,
    // nearly grey neutrals that still lean to the seed's hue.
    const TonalPalette p{hue, std::max(chroma, 48.0)};
    const TonalPalette s{hue, 16};
    // fmod wraps the shifted hue: a seed hue of 330 gives a tertiary hue of 30.
    const TonalPalette t{std::fmod(hue + 60, 360), 24};
    const TonalPalette n{hue, 4};
    const TonalPalette nv{hue, 8};
    // The error palette ignores the seed: its hue is fixed at 25 and its chroma at 84.
    const TonalPalette e{25, 84};

    ColorScheme c;
    c.isDark = dark;
    // Dark schemes paint accents at tone 80 with content at 20, and backgrounds near black at 6;
    // the light branch mirrors this with 40, 100 and 98.
    if (dark) {
        c.primary = p.tone(80), c.onPrimary = p.tone(20);
        c.primaryContainer = p.tone(30), c.onPrimaryContainer = p.tone(90);
        c.secondary = s.tone(80), c.onSecondary = s.tone(20);
        c.secondaryContainer = s.tone(30), c.onSecondaryContainer = s.tone(90);
        c.tertiary = t.tone(80), c.onTertiary = t.tone(20);
        c.error = e.tone(80), c.onError = e.tone(20);
        c.background = n.tone(6), c.onBackground = n.tone(90);
        c.surface = n.tone(6), c.onSurface = n.tone(90);
        c.surfaceVariant = nv.tone(30), c.onSurfaceVariant = nv.tone(80);
        c.outline = nv.tone(60), c.outlineVariant = nv.tone(30);
        c.inverseSurface = n.tone(90), c.onInverseSurface = n.tone(20);
        c.inversePrimary = p.tone(40);
    } else {
        c.primary = p.tone(40), c.onPrimary = p.tone(100);
        c.primaryContainer = p.tone(90), c.onPrimaryContainer = p.tone(10);
        c.secondary = s.tone(40), c.onSecondary = s.tone(100);
        c.secondaryContainer = s.tone(90), c.onSecondaryContainer = s.tone(10);
        c.tertiary = t.tone(40), c.onTertiary = t.tone(100);
        c.error = e.tone(40), c.onError = e.tone(100);
        c.background = n.tone(98), c.onBackground = n.tone(10);
        c.surface = n.tone(98), c.onSurface = n.tone(10);
        c.surfaceVariant = nv.tone(90), c.onSurfaceVariant = nv.tone(30);
        c.outline = nv.tone(50), c.outlineVariant = nv.tone(80);
        c.inverseSurface = n.tone(20), c.onInverseSurface = n.tone(95);
        c.inversePrimary = p.tone(80);
    }
    c.shadow = QColor(0, 0, 0);
    return c;
}

ColorScheme colorSchemeOf(const ThemeSpec& theme)
{
    ColorScheme c = colorSchemeFromSeed(theme.seed, theme.isDark);
    // The theme's own colours replace the generated values of these three roles.
    c.surfaceVariant = theme.surfaceVariant;
    c.background = theme.background;
    c.onInverseSurface = theme.onInverseSurface;
    return c;
}

}  // namespace sorvan::app
