#include "plotting/core/plots/image_pixels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "common/number_range.h"

namespace sorvan::plot {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define SORVAN_CODES_AVX2 1

// Codes to pixels eight at a time, as colourCodes does it one by one: each code's window end
// code x factor + window, its cell (end >> shift) looked up in one gather; a group with any code
// near a cell's edge goes to nearEdge(first index of the group) instead. Returns how many codes
// it went through (all but the last count % 8).
template <typename NearEdge>
__attribute__((target("avx2"))) std::int64_t codesEightAtATime(
    const std::uint32_t* codes, std::int64_t count, const PixelWord* table, std::uint64_t factor,
    std::uint64_t window, int shift, std::uint64_t mask, std::uint64_t bothSides, PixelWord* out,
    NearEdge&& nearEdge)
{
    const __m256i f = _mm256_set1_epi64x(static_cast<long long>(factor));
    const __m256i w = _mm256_set1_epi64x(static_cast<long long>(window));
    const __m256i m = _mm256_set1_epi64x(static_cast<long long>(mask));
    const __m256i sides = _mm256_set1_epi64x(static_cast<long long>(bothSides));
    const __m128i s = _mm_cvtsi32_si128(shift);
    std::int64_t j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + j));
        // Below 2^63: the signed compares and shifts read them as they are.
        const __m256i even = _mm256_add_epi64(_mm256_mul_epu32(c, f), w);
        const __m256i odd = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(c, 32), f), w);
        const __m256i near = _mm256_or_si256(_mm256_cmpgt_epi64(sides, _mm256_and_si256(even, m)),
                                             _mm256_cmpgt_epi64(sides, _mm256_and_si256(odd, m)));
        if (!_mm256_testz_si256(near, near)) [[unlikely]] {
            nearEdge(j);
            continue;
        }
        const __m256i cells = _mm256_blend_epi32(
            _mm256_srl_epi64(even, s), _mm256_slli_epi64(_mm256_srl_epi64(odd, s), 32), 0xAA);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j),
                            _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), cells, 4));
    }
    return j;
}
#endif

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
    // After the NaN cell, more of it for the NaN code of ValueCodes, which lands up to a 2048th
    // of the table past its end.
    _cells.resize(std::size_t{_cellsPerUnit} + 2 + _cellsPerUnit / 2048 + 4);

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
    std::fill(_cells.begin() + _cellsPerUnit + 1, _cells.end(), kNanPixel);

    // All equal values normalise to 0 (x - lo is 0 whatever the factor); otherwise the highest
    // must reach the last cell exactly.
    _scale = span.finite() && span.lo <= span.hi ? SpanScale::of(span.lo, span.hi)
                                                 : SpanScale::of(0.0, 1.0);
    const double range = _scale.width;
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
    const double lo = _scale.lo;
    const double factor = _scale.factor;
    const double toCell = _toCell;
    const double last = _cellsPerUnit + 1;  // the NaN cell: +inf lands there
    const std::uint64_t lastIndex = _cellsPerUnit + 1;
    const PixelWord* table = _cells.data();
    // The values of all but the rarest spans need no scaling: that loop goes without it.
    const auto run = [&](auto scaled) {
        const auto pixel = [&](double x) {
            // Prepared values never lie below lo, so t is never negative; anything past the
            // table, a NaN among it (one compare the processor makes without a branch), lands in
            // the NaN cell. The index is clamped once more as an integer, so that no value
            // whatever reads outside the table.
            double t = 0.0;
            if constexpr (decltype(scaled)::value) {
                t = (x * factor - lo) * toCell;
            } else {
                t = (x - lo) * toCell;
            }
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
    };
    if (_scale.plain()) {
        run(std::false_type{});
    } else {
        run(std::true_type{});
    }
}

std::uint64_t ColourLookup::cellOf(double value) const noexcept
{
    // As colourRun does it, for a value as the array holds it.
    if (std::isnan(value)) {
        return std::uint64_t{_cellsPerUnit} + 1;
    }
    const double t =
        std::clamp(_scale.offset(value) * _toCell, 0.0, static_cast<double>(_cellsPerUnit));
    return static_cast<std::uint64_t>(t);
}

void ColourLookup::colourCodes(const std::uint32_t* codes, std::int64_t count, bool reversed,
                               const ValueCodes& coding, const ExactValue& exact,
                               PixelWord* out) const
{
    const std::uint64_t lastIndex = _cellsPerUnit + 1;  // the NaN cell
    const PixelWord* table = _cells.data();
    // A code's place in the table, code x g, is the value's, (x - lo) x toCell, to within 3 g:
    // the code is within 1 of (x - lo) x scale (encode), and g is taken as G / 2^S, G of 31
    // bits, which adds at most g more. Where the window of 3 g on either side lies in one cell,
    // that is the value's; the others are looked up from the value (about 6 g of them, g being
    // about the cell count / 2^31), or are known: NaN, the highest value, and the lowest ones,
    // whose window reaches below 0 (no value lies below 0, so they are in cell 0). The NaN code,
    // 2^31 + 2^20, lands a 2048th of the table past the highest value: at least 2 cells (the table
    // has 4096 or more), into the NaN cells. For a span of no width every number codes as 0, in
    // cell 0.
    const double g = coding.scale() > 0.0
                         ? _toCell / coding.scale()
                         : (static_cast<double>(lastIndex) + 1.0) / ValueCodes::kHighest;
    int exponent = 0;
    std::frexp(g, &exponent);
    const int shift = std::clamp(31 - exponent, 1, 62);  // g x 2^shift in [2^30, 2^31)
    const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
    const auto factor = static_cast<std::uint64_t>(std::llround(std::ldexp(g, shift)));
    const auto window = static_cast<std::uint64_t>(std::ceil(std::ldexp(3.0 * g, shift))) + 1;
    const std::uint64_t bothSides = 2 * window;
    // Codes of an offset of the whole width: the cell of the highest value.
    const std::uint64_t top = cellOf(coding.span().hi);
    if (((std::uint64_t{ValueCodes::kNan} * factor + window) >> shift) >= _cells.size()) {
        // A table made for another span than the codes': every value looked up.
        for (std::int64_t j = 0; j < count; ++j) {
            const std::int64_t k = reversed ? count - 1 - j : j;
            out[j] = codes[k] == ValueCodes::kNan ? table[lastIndex] : table[cellOf(exact(k))];
        }
        return;
    }
    const auto rare = [&](std::uint32_t code, std::uint64_t end, std::int64_t k) {
        if (code == ValueCodes::kNan) {
            return table[lastIndex];
        }
        if (code == ValueCodes::kHighest) {
            return table[top];
        }
        if (end < bothSides) {
            return table[0];
        }
        return table[cellOf(exact(k))];
    };
    const auto pixel = [&](std::uint32_t code, std::int64_t k) {
        // The window's upper end; below 2^63 for every code, so it does not wrap. Its cell is
        // within the table for every code, the NaN code's among the NaN cells past the end.
        const std::uint64_t end = code * factor + window;
        if ((end & mask) < bothSides) [[unlikely]] {
            return rare(code, end, k);
        }
        return table[end >> shift];
    };
    if (reversed) {
        for (std::int64_t j = 0; j < count; ++j) {
            out[j] = pixel(codes[count - 1 - j], count - 1 - j);
        }
        return;
    }
    std::int64_t j = 0;
#ifdef SORVAN_CODES_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        j = codesEightAtATime(codes, count, table, factor, window, shift, mask, bothSides, out,
                              [&](std::int64_t first) {
                                  for (std::int64_t k = first; k < first + 8; ++k) {
                                      out[k] = pixel(codes[k], k);
                                  }
                              });
    }
#endif
    for (; j < count; ++j) {
        out[j] = pixel(codes[j], j);
    }
}

bool ValueCodes::usable(const ValueSpan& span) noexcept
{
    return span.finite() && span.lo <= span.hi;
}

ValueCodes::ValueCodes(ValueSpan span)
    : _span(span),
      _spanScale(usable(span) ? SpanScale::of(span.lo, span.hi) : SpanScale{}),
      _scale(_spanScale.width > 0.0 ? kHighest / _spanScale.width : 0.0)
{}

namespace {

// What the processor's conversion to a signed 32-bit integer gives: truncated toward zero, and
// -2^31 for NaN and for what lies outside the range.
std::int32_t truncatedToInt32(double q) noexcept
{
    return q > -2147483649.0 && q < 2147483648.0 ? static_cast<std::int32_t>(q) : INT32_MIN;
}

}  // namespace

void ValueCodes::encode(std::span<const double> values, std::uint32_t* out, ValueSpan& seen) const
{
    // The code is the offset (as the colour table computes it) in units of the span, truncated
    // after 2^20 has been subtracted (so rounded up below 2^20 and down above: within 1 either
    // way), clamped to [0, kHighest - 1]; the highest (and beyond: +inf) put in by a select. The
    // offset is clamped at 0 before it is scaled, so that -inf codes as 0 also where the scale is
    // 0. The conversion makes a NaN (which the clamps keep: min and max take their second
    // operand where either is NaN) -2^31, and so kNan once 2^20 is added back. Values outside
    // the span code as its ends, which the span seen tells. The lowest and highest number pass
    // by on the way (a NaN is skipped by the same rule of min and max); where one of them is
    // infinite, the finite ones are found in a pass of their own over these values.
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double kBias = 1u << 20;
    constexpr double kInside = kHighest - 1.0;
    static_assert(static_cast<std::uint32_t>(INT32_MIN) + (1u << 20) == kNan);
    const double lo = _spanScale.lo;
    const double factor = _spanScale.factor;
    const double width = _spanScale.width;
    const double scale = _scale;
    double low = inf;
    double high = -inf;
    const std::size_t n = values.size();
    // The values of all but the rarest spans need no scaling: that loop goes without it.
    const auto run = [&](auto scaled) {
        constexpr bool kScaled = decltype(scaled)::value;
        std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        // Two at a time with the processor's own conversion.
        const __m128d lo2 = _mm_set1_pd(lo);
        const __m128d factor2 = _mm_set1_pd(factor);
        const __m128d width2 = _mm_set1_pd(width);
        const __m128d scale2 = _mm_set1_pd(scale);
        const __m128d zero2 = _mm_setzero_pd();
        const __m128d inside2 = _mm_set1_pd(kInside);
        const __m128d highest2 = _mm_set1_pd(kHighest);
        const __m128d bias2 = _mm_set1_pd(kBias);
        const __m128i bias4 = _mm_set1_epi32(1 << 20);
        __m128d low2 = _mm_set1_pd(inf);
        __m128d high2 = _mm_set1_pd(-inf);
        for (; i + 2 <= n; i += 2) {
            const __m128d x = _mm_loadu_pd(values.data() + i);
            low2 = _mm_min_pd(x, low2);
            high2 = _mm_max_pd(x, high2);
            const __m128d d = _mm_sub_pd(kScaled ? _mm_mul_pd(x, factor2) : x, lo2);
            __m128d q = _mm_min_pd(inside2, _mm_mul_pd(_mm_max_pd(zero2, d), scale2));
            const __m128d top = _mm_cmpge_pd(d, width2);
            q = _mm_or_pd(_mm_and_pd(top, highest2), _mm_andnot_pd(top, q));
            const __m128i c = _mm_add_epi32(_mm_cvttpd_epi32(_mm_sub_pd(q, bias2)), bias4);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), c);
        }
        low = _mm_cvtsd_f64(_mm_min_sd(low2, _mm_unpackhi_pd(low2, low2)));
        high = _mm_cvtsd_f64(_mm_max_sd(high2, _mm_unpackhi_pd(high2, high2)));
#endif
        for (; i < n; ++i) {
            const double x = values[i];
            low = x < low ? x : low;
            high = x > high ? x : high;
            const double d = (kScaled ? x * factor : x) - lo;
            double q = (0.0 > d ? 0.0 : d) * scale;
            q = kInside < q ? kInside : q;
            q = d >= width ? double{kHighest} : q;
            out[i] = static_cast<std::uint32_t>(truncatedToInt32(q - kBias)) + (1u << 20);
        }
    };
    if (_spanScale.plain()) {
        run(std::false_type{});
    } else {
        run(std::true_type{});
    }
    if (low == -inf || high == inf) {
        NumberRange finite;
        finite.addFinite(values);
        low = finite.empty() ? inf : finite.lowest;
        high = finite.empty() ? -inf : finite.highest;
    }
    if (low <= high) {
        seen.lo = (low < seen.lo || seen.lo != seen.lo) ? low : seen.lo;
        seen.hi = (high > seen.hi || seen.hi != seen.hi) ? high : seen.hi;
    }
}

void ValueSpan::add(std::span<const double> values)
{
    NumberRange range{lo, hi};
    range.addFinite(values);
    lo = range.lowest;
    hi = range.highest;
}

bool prepareValues(std::span<double> values, ValueSpan& span)
{
    span.add(values);
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double largest = std::numeric_limits<double>::max();
    bool infinities = false;
    for (double& x : values) {
        infinities |= x == inf || x == -inf;
        x = x == x ? std::clamp(x, -largest, largest) : inf;
    }
    return infinities;
}

ValueSpan settleValues(std::span<double> values, ValueSpan span, bool infinities)
{
    // The infinities were held as the largest finite numbers: no finite value lies beyond an
    // end of the span, so those that do are infinities (at an end that is itself the largest
    // number they stay where they are).
    constexpr double largest = std::numeric_limits<double>::max();
    const ValueSpan out = span.finite() ? span : ValueSpan{0.0, 1.0};
    if (infinities) {
        for (double& x : values) {
            x = x == largest ? out.hi : x == -largest ? out.lo : x;
        }
    }
    return out;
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

void buildPixels(std::span<const std::uint32_t> codes, std::int64_t n, std::int64_t m,
                 const ColourLookup& lookup, const ValueCodes& coding,
                 const std::function<double(std::int64_t)>& exact, ImageOrientation orientation,
                 std::span<PixelWord> out)
{
    if (n <= 0 || m <= 0 || codes.size() < static_cast<std::size_t>(n * m) ||
        out.size() < static_cast<std::size_t>(n * m)) {
        return;
    }
    for (std::int64_t dataRow = 0; dataRow < n; ++dataRow) {
        const std::int64_t r = orientation.descendingY ? dataRow : n - 1 - dataRow;
        const std::int64_t base = dataRow * m;
        lookup.colourCodes(
            codes.data() + base, m, orientation.descendingX, coding,
            [&](std::int64_t k) { return exact(base + k); }, out.data() + r * m);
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
