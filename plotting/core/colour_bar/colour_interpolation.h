#pragma once

#include <cstdint>

namespace sorvan::plot {

// Colours are 32-bit ARGB words (0xAARRGGBB), as the colour handles and colour maps hold them.
// Pixels are the words whose little-endian bytes read R, G, B, A (A << 24 | B << 16 | G << 8 |
// R), so that a pixel buffer is an RGBA8888 image as it stands.
using ArgbColour = std::uint32_t;
using PixelWord = std::uint32_t;

inline constexpr ArgbColour kOpaqueBlack = 0xFF000000u;
inline constexpr PixelWord kNanPixel = 0xFF000000u;  // opaque black in either order

constexpr int alphaOf(ArgbColour c)
{
    return static_cast<int>(c >> 24);
}
constexpr int redOf(ArgbColour c)
{
    return static_cast<int>((c >> 16) & 0xFFu);
}
constexpr int greenOf(ArgbColour c)
{
    return static_cast<int>((c >> 8) & 0xFFu);
}
constexpr int blueOf(ArgbColour c)
{
    return static_cast<int>(c & 0xFFu);
}

constexpr ArgbColour argb(int a, int r, int g, int b)
{
    return static_cast<ArgbColour>(a) << 24 | static_cast<ArgbColour>(r) << 16 |
           static_cast<ArgbColour>(g) << 8 | static_cast<ArgbColour>(b);
}

// The pixel word of an ARGB colour: red and blue trade places.
constexpr PixelWord pixelOf(ArgbColour c)
{
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

// Each channel (alpha, red, green, blue) becomes a + (b - a) * t, truncated toward zero and
// clamped to 0..255; a NaN t gives 0 in every channel.
ArgbColour interpolateColour(ArgbColour a, ArgbColour b, double t);

// The relative luminance of the colour's red, green and blue (WCAG 2.0), from 0 to 1.
double relativeLuminance(ArgbColour c);

}  // namespace sorvan::plot
