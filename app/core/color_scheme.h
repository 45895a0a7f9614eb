#pragma once

#include <QColor>

namespace sorvan::app {

struct ThemeSpec;

// The colour roles the screens paint with: a tonal scheme generated from one seed colour.
struct ColorScheme
{
    bool isDark = true;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary;
    QColor error, onError;
    QColor background, onBackground;
    QColor surface, onSurface;
    QColor surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor shadow;
};

// A colour of the seed's hue at the given tone (CIE L*, 0 black .. 100 white) with at most the
// given chroma; the chroma is lowered until the colour fits the sRGB gamut.
QColor toneOf(const QColor& seed, double tone, double maxChroma);
double toneOfColor(const QColor& color);  // its CIE L*
double hueOfColor(const QColor& color);   // CIE LCh(ab) hue in degrees
double chromaOfColor(const QColor& color);

// Tonal palettes of the seed (primary, secondary, tertiary, neutral, neutral variant, error) and
// the roles of a light or dark scheme taken from them.
ColorScheme colorSchemeFromSeed(const QColor& seed, bool dark);

// The scheme of a theme: generated from its seed, with its fixed colours put in.
ColorScheme colorSchemeOf(const ThemeSpec& theme);

}  // namespace sorvan::app
