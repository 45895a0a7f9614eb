#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "plotting/core/colour_bar/cbar_data.h"
#include "plotting/core/colour_bar/colour_interpolation.h"
#include "plotting/core/utility/view_transform.h"

namespace sorvan::plot {

// The pixel of a normalised value under handles that ascend by position: NaN is opaque black;
// a value in [p_i, p_i+1) interpolates handles i and i + 1 (interpolateColour); a value below
// the first position or at or beyond the last takes the last handle's colour.
PixelWord data2color(double x, std::span<const ColourHandle> handles);

// data2color through a table: the unit interval in 2^16 equal cells, each holding the one pixel
// data2color gives everywhere in it, or marked mixed where a handle or a change of a channel
// falls inside, in which case the value is looked up exactly. The pixels are therefore those of
// data2color, at about the cost of a plain table pass.
class ColourLookup
{
public:
    static constexpr std::uint32_t kCells = 1u << 16;

    // For fewer values than cells the table would cost more than it saves; valueCount below
    // kCells sends every value the exact way.
    explicit ColourLookup(HandleList handles, std::size_t valueCount = kCells);

    const HandleList& handles() const noexcept { return _handles; }

    PixelWord operator()(double x) const
    {
        // NaN fails both comparisons.
        if (x >= 0.0 && x <= 1.0) {
            const PixelWord w = _cells[static_cast<std::uint32_t>(x * kCells)];
            if (w != kMixed) [[likely]]
                return w;
        }
        return data2color(x, _handles);
    }

    // Cells that fall back to the exact rule (for the benchmark's report).
    std::size_t mixedCells() const;

private:
    // A pixel that is transparent black: a cell of that colour also goes the exact way, which
    // gives the same pixel.
    static constexpr PixelWord kMixed = 0u;

    HandleList _handles;
    std::vector<PixelWord> _cells;  // kCells + 1: the last holds the value 1.0 alone
};

// How the data rows and columns run against the axes. The top image row is the data row with
// the highest y index and the left column the first x index, unless the coordinates along that
// direction descend (their first value larger than their last): then that direction is flipped
// so the picture stays the right way round against its ascending axis.
struct ImageOrientation
{
    bool descendingX = false;
    bool descendingY = false;

    friend bool operator==(const ImageOrientation&, const ImageOrientation&) = default;
};

// Colours n rows of m normalised values (row-major, row = y index) into n * m pixels, image row
// by image row from the top.
void buildPixels(std::span<const double> values, std::int64_t n, std::int64_t m,
                 const ColourLookup& lookup, ImageOrientation orientation,
                 std::span<PixelWord> out);

// The view transform with its x scale multiplied by width / m and its y scale by height / n:
// image pixels onto a plot area of that size, then the user's zoom and pan.
ViewTransform getTranformation(double width, double height, const ViewTransform& view,
                               std::int64_t n, std::int64_t m);

}  // namespace sorvan::plot
