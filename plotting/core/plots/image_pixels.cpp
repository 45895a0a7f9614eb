#include "plotting/core/plots/image_pixels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sorvan::plot {

namespace {

bool ascendingPositions(const HandleList& handles)
{
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (std::isnan(handles[i].position)) {
            return false;
        }
        if (i > 0 && handles[i].position < handles[i - 1].position) {
            return false;
        }
    }
    return true;
}

}  // namespace

PixelWord data2color(double x, std::span<const ColourHandle> handles)
{
    if (std::isnan(x)) {
        return kNanPixel;
    }
    for (std::size_t i = 0; i + 1 < handles.size(); ++i) {
        const ColourHandle& a = handles[i];
        const ColourHandle& b = handles[i + 1];
        if (a.position <= x && x < b.position) {
            const double t = (x - a.position) / (b.position - a.position);
            return pixelOf(interpolateColour(a.colour, b.colour, t));
        }
    }
    return handles.empty() ? kNanPixel : pixelOf(handles.back().colour);
}

void ColourLookup::rebuild(HandleList handles, ValueSpan span)
{
    _handles = std::move(handles);
    // The window: beyond the leading run of the first colour and the trailing run of the last,
    // which are constant.
    const bool ascending = !_handles.empty() && ascendingPositions(_handles);
    double first = 0.0;
    double start = 0.0;
    double end = 1.0;
    if (ascending) {
        const std::size_t count = _handles.size();
        std::size_t lead = 0;
        while (lead + 1 < count && _handles[lead + 1].colour == _handles[0].colour) {
            ++lead;
        }
        std::size_t trail = count - 1;
        while (trail > lead && _handles[trail - 1].colour == _handles[count - 1].colour) {
            --trail;
        }
        first = _handles[0].position;
        start = _handles[lead].position;
        end = _handles[trail].position;
    }
    const double width = end - start;
    // A window of no width is a hard edge: two colours, no resolution needed.
    double cells = width > 0.0 ? std::ceil(kWindowCells / width) : double{kWindowCells};
    cells = std::clamp(cells, double{kWindowCells}, double{kMaxCells});
    _cellsPerUnit = static_cast<std::uint32_t>(cells);
    _cells.resize(std::size_t{_cellsPerUnit} + 2);

    // Each cell takes the colour at its centre, so that a value's pixel is as often a step above
    // data2color's as below; the first cell takes the colour at 0 and the last (1 alone) the
    // colour at 1, so that the lowest and the highest value are exact.
    const double step = 1.0 / _cellsPerUnit;
    const auto sample = [&](std::uint32_t k) {
        return k == 0 ? 0.0 : k == _cellsPerUnit ? 1.0 : (k + 0.5) * step;
    };
    if (!ascending) {
        for (std::uint32_t k = 0; k <= _cellsPerUnit; ++k) {
            _cells[k] = data2color(sample(k), _handles);
        }
    } else {
        const PixelWord below = pixelOf(_handles.back().colour);  // under the first handle
        const PixelWord firstColour = pixelOf(_handles.front().colour);
        const PixelWord lastColour = pixelOf(_handles.back().colour);
        for (std::uint32_t k = 0; k <= _cellsPerUnit; ++k) {
            const double x = sample(k);
            if (x < first) {
                _cells[k] = below;
            } else if (x < start) {
                _cells[k] = firstColour;
            } else if (x >= end) {
                _cells[k] = lastColour;
            } else {
                _cells[k] = data2color(x, _handles);
            }
        }
    }
    _cells[_cellsPerUnit + 1] = kNanPixel;

    // All equal values normalise to 0 (x - lo is 0 whatever the factor); otherwise the highest
    // must reach the last cell exactly.
    _lo = span.finite() ? span.lo : 0.0;
    const double range = span.finite() ? span.hi - span.lo : 1.0;
    _toCell = range > 0.0 ? cells / range : 1.0;
    while (range > 0.0 && range * _toCell < cells) {
        _toCell = std::nextafter(_toCell, std::numeric_limits<double>::infinity());
    }
}

PixelWord ColourLookup::operator()(double normalised) const
{
    if (!(normalised >= 0.0 && normalised <= 1.0)) {
        return data2color(normalised, _handles);
    }
    return _cells[static_cast<std::uint32_t>(normalised * _cellsPerUnit)];
}

void ColourLookup::colourRun(const double* values, std::int64_t count, bool reversed,
                             PixelWord* out) const
{
    // In locals, so that the stores to out are not taken to change them.
    const double lo = _lo;
    const double toCell = _toCell;
    const double last = _cellsPerUnit + 1;  // the NaN cell: +inf lands there
    const std::uint64_t lastIndex = _cellsPerUnit + 1;
    const PixelWord* table = _cells.data();
    const auto pixel = [&](double x) {
        // Prepared values never lie below lo, so t is never negative; anything past the table,
        // a NaN among it (one compare the processor makes without a branch), lands in the NaN
        // cell. The index is clamped once more as an integer, so that no value whatever reads
        // outside the table.
        double t = (x - lo) * toCell;
        t = t < last ? t : last;
        const auto k = static_cast<std::uint64_t>(static_cast<std::int64_t>(t));
        return table[std::min<std::uint64_t>(k, lastIndex)];
    };
    if (reversed) {
        for (std::int64_t j = 0; j < count; ++j) {
            out[j] = pixel(values[count - 1 - j]);
        }
    } else {
        for (std::int64_t j = 0; j < count; ++j) {
            out[j] = pixel(values[j]);
        }
    }
}

namespace {

// Two doubles at a time (the baseline vector width of the processor); the compares and selects
// below are the min, max and blend instructions, with no branch on the values.
using Pair = double __attribute__((vector_size(16)));

// Folds a piece into the span; with replace, NaN becomes +inf on the way (after the span has
// seen it, so it does not count).
void foldPiece(std::span<double> values, ValueSpan& span, bool replace)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    Pair l0 = {inf, inf}, l1 = l0;
    Pair h0 = {-inf, -inf}, h1 = h0;
    const Pair plusInf = {inf, inf};
    double* x = values.data();
    const std::size_t n = values.size();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Pair a, b;
        __builtin_memcpy(&a, x + i, sizeof a);
        __builtin_memcpy(&b, x + i + 2, sizeof b);
        // A NaN fails every compare, so it moves no accumulator.
        l0 = a < l0 ? a : l0;
        l1 = b < l1 ? b : l1;
        h0 = a > h0 ? a : h0;
        h1 = b > h1 ? b : h1;
        if (replace) {
            a = a == a ? a : plusInf;
            b = b == b ? b : plusInf;
            __builtin_memcpy(x + i, &a, sizeof a);
            __builtin_memcpy(x + i + 2, &b, sizeof b);
        }
    }
    double lo = std::min({l0[0], l0[1], l1[0], l1[1]});
    double hi = std::max({h0[0], h0[1], h1[0], h1[1]});
    for (; i < n; ++i) {
        lo = x[i] < lo ? x[i] : lo;
        hi = x[i] > hi ? x[i] : hi;
        if (replace && x[i] != x[i]) {
            x[i] = inf;
        }
    }
    if (lo > hi) {
        return;  // no number in this piece
    }
    span.lo = (lo < span.lo || span.lo != span.lo) ? lo : span.lo;
    span.hi = (hi > span.hi || span.hi != span.hi) ? hi : span.hi;
}

}  // namespace

void ValueSpan::add(std::span<const double> values)
{
    // Read only: the cast is safe, foldPiece writes nothing without replace.
    foldPiece(std::span<double>(const_cast<double*>(values.data()), values.size()), *this, false);
}

void prepareValues(std::span<double> values, ValueSpan& span)
{
    foldPiece(values, span, true);
}

ValueSpan normaliseInPlace(std::span<double> values, ValueSpan span)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double lo = span.lo;
    const double range = span.hi - span.lo;
    const bool constant = span.hi == span.lo;
    for (double& x : values) {
        // A prepared +inf may have been a NaN; over an infinite span it gives NaN either way.
        const double v = constant ? x - lo : (x - lo) / range;
        x = std::isnan(v) ? inf : std::clamp(v, 0.0, 1.0);
    }
    return ValueSpan{0.0, 1.0};
}

void buildPixels(std::span<const double> values, std::int64_t n, std::int64_t m,
                 const ColourLookup& lookup, ImageOrientation orientation, std::span<PixelWord> out)
{
    if (n <= 0 || m <= 0 || values.size() < static_cast<std::size_t>(n * m) ||
        out.size() < static_cast<std::size_t>(n * m)) {
        return;
    }
    // The values are read front to back, which the memory system streams best; the rows go to
    // their place in the image.
    for (std::int64_t dataRow = 0; dataRow < n; ++dataRow) {
        const std::int64_t r = orientation.descendingY ? dataRow : n - 1 - dataRow;
        lookup.colourRun(values.data() + dataRow * m, m, orientation.descendingX,
                         out.data() + r * m);
    }
}

ViewTransform getTranformation(double width, double height, const ViewTransform& view,
                               std::int64_t n, std::int64_t m)
{
    ViewTransform t = view;
    t.setScaleX(t.scaleX() * (width / static_cast<double>(m)));
    t.setScaleY(t.scaleY() * (height / static_cast<double>(n)));
    return t;
}

}  // namespace sorvan::plot
