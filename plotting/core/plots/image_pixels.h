#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "plotting/core/colour_bar/cbar_data.h"
#include "plotting/core/colour_bar/colour_interpolation.h"
#include "plotting/core/utility/span_scale.h"
#include "plotting/core/utility/view_transform.h"

namespace sorvan::plot {

// The pixel of a normalised value under handles that ascend by position: NaN is opaque black;
// a value in [p_i, p_i+1) interpolates handles i and i + 1 (interpolateColour); a value below
// the first position or at or beyond the last takes the last handle's colour.
PixelWord data2color(double x, std::span<const ColourHandle> handles);

// The plotted values as the image reads them: the span of their finite numbers, and the values
// themselves with NaN replaced by +inf. Normalising, (x - lo) / (hi - lo) as the array library's
// normalize does it, is folded into the colour table's index (scaled as SpanScale says for spans
// whose width the plain arithmetic cannot divide by), so the values need no pass of their own
// and no second copy. An infinity takes the end of the span of its sign: +inf the colour of the
// highest value, -inf of the lowest, whatever the colour limits.
struct ValueSpan
{
    // Both NaN while no finite number has been seen.
    double lo = std::numeric_limits<double>::quiet_NaN();
    double hi = std::numeric_limits<double>::quiet_NaN();

    // Widens the span by the finite numbers among the values (NaN and infinities passed over);
    // pieces can be fed one after the other.
    void add(std::span<const double> values);
    bool finite() const noexcept { return std::isfinite(lo) && std::isfinite(hi); }
};

// A piece of values read out of the array: widens the span by it, then replaces NaN by +inf and
// an infinity by the largest finite number of its sign (settleValues puts it at the end of the
// span once that is known). Returns whether it held an infinity.
bool prepareValues(std::span<double> values, ValueSpan& span);

// Prepared values once the span of all of them is known: with infinities among them, each takes
// the end of the span of its sign. Returns the span to colour them over: the one given, or [0, 1]
// when they hold no finite number (+inf then at 1, -inf at 0; NaN stays).
ValueSpan settleValues(std::span<double> values, ValueSpan span, bool infinities);

// Plotted values in 32 bits each, so that the image of a large array keeps half as much as the
// values themselves: a value's offset from the lowest value, (x - lo), in units of 2^-31 of the
// span's width, rounded up; 0 for the lowest value itself, 2^31 for an offset of the whole width
// (the highest value), 2^31 + 2^20 for NaN; -inf codes as the lowest value, +inf as the highest.
// A colour table puts almost every code into the cell its value falls in; the few that lie
// within their rounding of a cell's edge are looked up from the value itself
// (ColourLookup::colourCodes), so the pixels are those of the values. For spans of finite ends
// (usable), their offsets and width scaled as SpanScale says.
class ValueCodes
{
public:
    static constexpr std::uint32_t kHighest = 1u << 31;
    static constexpr std::uint32_t kNan = kHighest + (1u << 20);

    ValueCodes() = default;
    explicit ValueCodes(ValueSpan span);

    static bool usable(const ValueSpan& span) noexcept;

    const ValueSpan& span() const noexcept { return _span; }
    // The span's width in the units of its SpanScale, as the colour table computes it.
    double width() const noexcept { return _spanScale.width; }
    // Codes per unit of that width; 0 for a span of no width (every number codes as 0).
    double scale() const noexcept { return _scale; }

    // Values of the span (NaN and infinities allowed) to codes; seen is widened by the finite
    // numbers among them, so that the caller can tell whether they had this span (a value
    // outside it codes as an end).
    void encode(std::span<const double> values, std::uint32_t* out, ValueSpan& seen) const;

private:
    ValueSpan _span{0.0, 1.0};
    SpanScale _spanScale;
    double _scale = kHighest;
};

// data2color through a table over the normalised range [0, 1], as the image is coloured. The
// window where the colours change (from the last handle of the leading run of the first colour
// to the first handle of the trailing run of the last colour; for the handles of
// CBarData::cBarHandles the colour limits) gets at least 4096 cells, however narrow it is (down
// to 1/256 of the bar); each cell holds data2color at its centre, and a value takes the pixel of
// its cell. That is data2color's pixel or one a channel step from it, for maps of up to dozens
// of handles (a value within half a cell of a hard edge may take the colour of its other side);
// the lowest and the highest value and every value outside the window get exactly data2color's.
// A table of the default window fits the first-level cache, so a pass costs about as much as a
// plain 256-entry table.
class ColourLookup
{
public:
    static constexpr std::uint32_t kWindowCells = 4096;
    static constexpr std::uint32_t kMaxCells = 1u << 20;

    ColourLookup() = default;
    explicit ColourLookup(HandleList handles, ValueSpan span = {0.0, 1.0})
    {
        rebuild(std::move(handles), span);
    }

    // New handles (ascending, as cBarHandles gives them) for prepared values of this span (of
    // finite ends; the values are taken as normalised otherwise); the table's memory is reused.
    void rebuild(HandleList handles, ValueSpan span = {0.0, 1.0});

    const HandleList& handles() const noexcept { return _handles; }
    // Cells over the normalised range.
    std::uint32_t cellCount() const noexcept { return _cellsPerUnit; }

    // A normalised value: NaN and values outside [0, 1] the exact way, the rest by the table.
    PixelWord operator()(double normalised) const;

    // Prepared values of the span; reversed reads them from the end.
    void colourRun(const double* values, std::int64_t count, bool reversed, PixelWord* out) const;

    // Value k of a run of codes, for the codes that cannot tell their cell.
    using ExactValue = std::function<double(std::int64_t k)>;
    // Codes of values of the span the table was built for (coding.span()), with the same pixels
    // colourRun gives the values; reversed reads them from the end.
    void colourCodes(const std::uint32_t* codes, std::int64_t count, bool reversed,
                     const ValueCodes& coding, const ExactValue& exact, PixelWord* out) const;

private:
    // The table's index of a value of the span: an infinity at its end, NaN in the NaN cell.
    std::uint64_t cellOf(double value) const noexcept;

    HandleList _handles;
    std::uint32_t _cellsPerUnit = 0;
    SpanScale _scale;                          // of the values' span
    double _toCell = 0.0;                      // cells per unit of its scaled width
    std::vector<PixelWord> _cells{kNanPixel};  // the cells over [0, 1], then black for NaN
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

// Colours n rows of m prepared values (row-major, row = y index) into n * m pixels, image row by
// image row from the top.
void buildPixels(std::span<const double> values, std::int64_t n, std::int64_t m,
                 const ColourLookup& lookup, ImageOrientation orientation,
                 std::span<PixelWord> out);

// The same from codes of the values (ValueCodes); exact(i) gives value i (row-major) back.
void buildPixels(std::span<const std::uint32_t> codes, std::int64_t n, std::int64_t m,
                 const ColourLookup& lookup, const ValueCodes& coding,
                 const std::function<double(std::int64_t)>& exact, ImageOrientation orientation,
                 std::span<PixelWord> out);

// The view transform with its x scale multiplied by width / m and its y scale by height / n:
// image pixels onto a plot area of that size, then the user's zoom and pan.
ViewTransform getTranformation(double width, double height, const ViewTransform& view,
                               std::int64_t n, std::int64_t m);

}  // namespace sorvan::plot
