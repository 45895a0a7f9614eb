#include "plotting/core/plots/image_pixels.h"

#include <algorithm>
#include <cmath>

namespace sorvan::plot {

namespace {

// The branch data2color takes for x over ascending handles: -1 below the first position, i for
// [p_i, p_i+1), count - 1 at or beyond the last. Each branch covers one interval of x, and
// inside one the channels are monotonic in x.
int segmentOf(double x, std::span<const ColourHandle> handles)
{
    const int count = static_cast<int>(handles.size());
    for (int i = 0; i + 1 < count; ++i) {
        if (handles[i].position <= x && x < handles[i + 1].position) {
            return i;
        }
    }
    return count > 0 && x < handles[0].position ? -1 : count - 1;
}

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

ColourLookup::ColourLookup(HandleList handles, std::size_t valueCount)
    : _handles(std::move(handles)), _cells(kCells + 1, kMixed)
{
    if (valueCount < kCells || !ascendingPositions(_handles)) {
        return;  // every value the exact way
    }
    const double step = 1.0 / kCells;  // exact: kCells is a power of two, so are the cell ends
    for (std::uint32_t k = 0; k < kCells; ++k) {
        const double lo = k * step;
        const double hi = std::nextafter((k + 1) * step, 0.0);
        const PixelWord a = data2color(lo, _handles);
        if (a == data2color(hi, _handles) && segmentOf(lo, _handles) == segmentOf(hi, _handles)) {
            _cells[k] = a;
        }
    }
    _cells[kCells] = data2color(1.0, _handles);
}

std::size_t ColourLookup::mixedCells() const
{
    return static_cast<std::size_t>(std::count(_cells.begin(), _cells.end(), kMixed));
}

void buildPixels(std::span<const double> values, std::int64_t n, std::int64_t m,
                 const ColourLookup& lookup, ImageOrientation orientation,
                 std::span<PixelWord> out)
{
    if (n <= 0 || m <= 0 || values.size() < static_cast<std::size_t>(n * m) ||
        out.size() < static_cast<std::size_t>(n * m)) {
        return;
    }
    for (std::int64_t r = 0; r < n; ++r) {
        const std::int64_t dataRow = orientation.descendingY ? r : n - 1 - r;
        const double* src = values.data() + dataRow * m;
        PixelWord* dst = out.data() + r * m;
        if (orientation.descendingX) {
            for (std::int64_t j = 0; j < m; ++j) {
                dst[j] = lookup(src[m - 1 - j]);
            }
        } else {
            for (std::int64_t j = 0; j < m; ++j) {
                dst[j] = lookup(src[j]);
            }
        }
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
