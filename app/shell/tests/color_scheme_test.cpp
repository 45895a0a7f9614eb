// The light and dark schemes built from the seed colour.

#include "app/core/color_scheme.h"
#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sorvan::app;

namespace {

// The sRGB relative-luminance contrast ratio: each channel is linearised, luminance is the
// weighted sum, then (lighter + 0.05) / (darker + 0.05), ranging from 1 for equal colours to 21
// for black on white.
double contrast(const QColor& a, const QColor& b)
{
    auto lum = [](const QColor& c) {
        auto ch = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const QColor kSeed = QColor::fromRgba(0xFF6750A4);

}  // namespace

TEST(ColorScheme, TonesHitTheirLightnessAndKeepTheSeedHue)
{
    // Each tone must land within 1 of the requested lightness and within 4 hue units of the seed
    // at chroma 48.
    for (double tone : {10.0, 40.0, 80.0, 90.0}) {
        const QColor c = toneOf(kSeed, tone, 48);
        EXPECT_NEAR(toneOfColor(c), tone, 1.0) << tone;
        EXPECT_NEAR(hueOfColor(c), hueOfColor(kSeed), 4.0) << tone;
    }
    // Out-of-gamut chroma is lowered, not clipped into another hue.
    const QColor vivid = toneOf(QColor(255, 0, 0), 95, 200);
    EXPECT_NEAR(toneOfColor(vivid), 95, 1.0);
}

TEST(ColorScheme, LightAndDarkSchemesAreReadable)
{
    for (bool dark : {false, true}) {
        const ColorScheme c = colorSchemeOf(ThemeNotifier::themeFor(dark));
        EXPECT_EQ(c.isDark, dark);
        // Text on primary and on the inverse surface needs 4.5:1, text on surface and background
        // 7:1, and the error colour 3:1 against the background.
        EXPECT_GE(contrast(c.primary, c.onPrimary), 4.5) << dark;
        EXPECT_GE(contrast(c.surface, c.onSurface), 7.0) << dark;
        EXPECT_GE(contrast(c.background, c.onBackground), 7.0) << dark;
        EXPECT_GE(contrast(c.inverseSurface, c.onInverseSurface), 4.5) << dark;
        EXPECT_GE(contrast(c.background, c.error), 3.0) << dark;
        // The dark scheme is dark, the light one light.
        EXPECT_EQ(toneOfColor(c.background) < 50, dark);
        EXPECT_EQ(toneOfColor(c.primary) > 50, dark);
    }
}

TEST(ColorScheme, TheThemesFixedColoursReplaceTheGeneratedOnes)
{
    const ColorScheme dark = colorSchemeOf(ThemeNotifier::themeFor(true));
    // rgba() gives the packed value, so these comparisons are exact, alpha included.
    EXPECT_EQ(dark.surfaceVariant.rgba(), 0xFF31302Fu);
    EXPECT_EQ(dark.background.rgba(), 0xFF31302Fu);
    EXPECT_EQ(dark.onInverseSurface.rgba(), 0xFF181818u);
    const ColorScheme light = colorSchemeOf(ThemeNotifier::themeFor(false));
    EXPECT_EQ(light.surfaceVariant.rgba(), 0xFFF3F2F1u);
    EXPECT_EQ(light.background.rgba(), 0xFFF3F2F1u);
    EXPECT_EQ(light.onInverseSurface.rgba(), 0xFFFFFFFFu);

    // paletteOf must carry the scheme into the Qt palette: window from background, highlight from
    // primary, tool-tip text from onInverseSurface.
    const QPalette p = paletteOf(dark);
    EXPECT_EQ(p.color(QPalette::Window), dark.background);
    EXPECT_EQ(p.color(QPalette::Highlight), dark.primary);
    EXPECT_EQ(p.color(QPalette::ToolTipText), dark.onInverseSurface);
}
