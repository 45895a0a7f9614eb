/*
 * Renders a line plot's picture into one reused premultiplied ARGB image: the polylines through
 * QPainter, then the dots blended straight into the pixels. Single dots are copied from small
 * pre-drawn discs chosen by their sub-pixel position, and dense dot runs are painted as one stroke
 * whose edge alpha comes from a precomputed profile of summed dot coverage. prepare builds the
 * discs and profiles, redone only when colour or radius change, and render calls it before any
 * blend.
 */
#include "plotting/widgets/plots/painter/line_layer.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace sorvan::plot {

namespace {

// x * a / 255 on each of the four 8-bit channels.
inline quint32 byteMul(quint32 x, quint32 a)
{
    // Red and blue sit 16 bits apart, so one multiply scales both; adding t >> 8 and 0x80 before
    // shifting divides by 255 with rounding, e.g. channel 200 with a = 128 gives 100.
    quint32 t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

// Premultiplied source over destination.
inline quint32 over(quint32 src, quint32 dst)
{
    // Valid for premultiplied pixels: the destination keeps 255 minus the source alpha of itself,
    // so an opaque source replaces it.
    return src + byteMul(dst, 255u - (src >> 24));
}

// The share of a pixel that a disc of radius r covers, by the distance of the pixel's centre
// from the disc's centre.
double discCoverage(double distance, double r)
{
    // A ramp one pixel wide across the edge: with r = 2, distance 2 gives 0.5 and 1.5 or less
    // gives 1.
    return std::clamp(r + 0.5 - distance, 0.0, 1.0);
}

// Coverage of a pixel at distance d from a long straight run of dots, density dots per pixel:
// the anti-aliased edges of all dots over the pixel, added up as painting one over the other
// does: 1 - product of (1 - coverage).
double runCoverage(double d, double r, double density)
{
    const double reach = r + 0.5;
    if (d >= reach) {
        return 0.0;
    }
    // Half a pixel inside the radius every dot on the line covers the pixel fully.
    if (d <= r - 0.5) {
        return 1.0;
    }
    // Dots along the run reach the pixel only over this chord, sampled at 64 midpoints.
    const double half = std::sqrt(reach * reach - d * d);
    constexpr int kSamples = 64;
    const double step = 2.0 * half / kSamples;
    double sum = 0.0;
    for (int i = 0; i < kSamples; ++i) {
        const double t = -half + (i + 0.5) * step;
        // Capped below 1 so the logarithm stays finite; exp of the density-weighted sum of -log(1
        // - a) is the product of the uncovered shares of all dots.
        const double a = std::min(discCoverage(std::hypot(d, t), r), 0.999);
        sum += -std::log1p(-a) * step;
    }
    return 1.0 - std::exp(-density * sum);
}

}  // namespace

void LineLayer::prepare(QColor colour, double radius)
{
    if (colour == _colour && radius == _radius) {
        return;
    }
    _colour = colour;
    _radius = radius;
    // Built from RGB alone, so the colour is opaque and its plain and premultiplied values are
    // equal.
    _premultiplied = QColor(colour.red(), colour.green(), colour.blue()).rgba();
    // One pixel of margin past the rounded-up radius holds the anti-aliased edge; radius 2.5 gives
    // centre 4 and 9-pixel discs.
    _discCentre = static_cast<int>(std::ceil(radius)) + 1;
    const int side = 2 * _discCentre + 1;
    for (int i = 0; i < kPhases; ++i) {
        for (int j = 0; j < kPhases; ++j) {
            QImage disc(side, side, QImage::Format_ARGB32_Premultiplied);
            disc.fill(Qt::transparent);
            QPainter p(&disc);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            // Each disc sits at the middle of its phase cell, so a dot lands at most half a cell
            // from its true place.
            p.drawEllipse(
                QPointF(_discCentre + (i + 0.5) / kPhases, _discCentre + (j + 0.5) / kPhases),
                radius, radius);
            _discs[static_cast<std::size_t>(j * kPhases + i)] = disc;
        }
    }
    // By squared distance, so that painting needs no square root.
    const double reach = radius + 0.5;
    // Entry s stands for squared distance s / kProfileSteps, up to the squared reach, so painting
    // needs no square root.
    const int steps = static_cast<int>(std::ceil(reach * reach * kProfileSteps)) + 1;
    _profiles.assign(kDensityLevels, std::vector<quint8>(static_cast<std::size_t>(steps)));
    for (int level = 0; level < kDensityLevels; ++level) {
        // Levels are a quarter octave apart: level 4 is 2 dots per pixel, level 8 is 4.
        const double density = std::exp2(level / 4.0);
        for (int s = 0; s < steps; ++s) {
            const double c = runCoverage(std::sqrt(double(s) / kProfileSteps), radius, density);
            _profiles[static_cast<std::size_t>(level)][static_cast<std::size_t>(s)] =
                static_cast<quint8>(std::lround(c * 255));
        }
    }
}

void LineLayer::blendDisc(double x, double y)
{
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    // The fractional position picks the phase; min keeps a fraction that rounds to 1 on the last
    // phase.
    const int i = std::min(static_cast<int>((x - fx) * kPhases), kPhases - 1);
    const int j = std::min(static_cast<int>((y - fy) * kPhases), kPhases - 1);
    const QImage& disc = _discs[static_cast<std::size_t>(j * kPhases + i)];
    const int x0 = static_cast<int>(fx) - _discCentre;
    const int y0 = static_cast<int>(fy) - _discCentre;
    const int side = disc.width();
    // Clipping bounds keep disc rows and columns outside the image from being written.
    const int cx0 = std::max(0, -x0);
    const int cx1 = std::min(side, _image.width() - x0);
    const int cy0 = std::max(0, -y0);
    const int cy1 = std::min(side, _image.height() - y0);
    for (int r = cy0; r < cy1; ++r) {
        const auto* src = reinterpret_cast<const quint32*>(disc.constScanLine(r));
        auto* dst = reinterpret_cast<quint32*>(_image.scanLine(y0 + r)) + x0;
        for (int c = cx0; c < cx1; ++c) {
            if (src[c] != 0) {
                dst[c] = over(src[c], dst[c]);
            }
        }
    }
}

void LineLayer::blendRun(const DotRun& run)
{
    const double x0 = run.from.x();
    const double y0 = run.from.y();
    const double dx = run.to.x() - x0;
    const double dy = run.to.y() - y0;
    const double length2 = dx * dx + dy * dy;
    // Inverse of the level spacing in prepare: density 2 gives level 4, below 1 counts as 1, and
    // very dense runs clamp to the top level.
    const int level =
        std::clamp(static_cast<int>(std::lround(std::log2(std::max(run.density, 1.0)) * 4)), 0,
                   kDensityLevels - 1);
    const std::vector<quint8>& profile = _profiles[static_cast<std::size_t>(level)];
    const int last = static_cast<int>(profile.size()) - 1;
    const double reach = _radius + 0.5;
    // Clamped in doubles first: the ends of a run may lie far outside when zoomed in.
    const auto clampTo = [](double v, int limit) {
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    const int c0 = clampTo(std::floor(std::min(x0, run.to.x()) - reach), _image.width());
    const int c1 = clampTo(std::ceil(std::max(x0, run.to.x()) + reach), _image.width());
    const int r0 = clampTo(std::floor(std::min(y0, run.to.y()) - reach), _image.height());
    const int r1 = clampTo(std::ceil(std::max(y0, run.to.y()) + reach), _image.height());
    const auto coverage = [&](int c, double qy) {
        const double qx = c + 0.5 - x0;
        // The pixel centre is projected onto the segment and clamped to its ends; a zero-length
        // run measures from its start, so it paints as one dot.
        const double t = length2 > 0.0 ? std::clamp((qx * dx + qy * dy) / length2, 0.0, 1.0) : 0.0;
        const double ex = qx - t * dx;
        const double ey = qy - t * dy;
        return profile[static_cast<std::size_t>(
            std::min(static_cast<int>((ex * ex + ey * ey) * kProfileSteps), last))];
    };
    const auto blendAt = [&](quint32* dst, quint32 a) {
        // Full coverage writes the colour outright; zero leaves the pixel.
        if (a == 255) {
            *dst = _premultiplied;
        } else if (a != 0) {
            *dst = over(byteMul(_premultiplied, a), *dst);
        }
    };
    for (int r = r0; r < r1; ++r) {
        auto* dst = reinterpret_cast<quint32*>(_image.scanLine(r));
        const double qy = r + 0.5 - y0;
        // The stroke is convex: on each row its opaque core is one span. Work inwards from both
        // sides to it, and fill it.
        int left = c0;
        // On a row with no opaque pixel, left ends at c1, and the right scan and fill then do
        // nothing.
        for (; left < c1; ++left) {
            const quint32 a = coverage(left, qy);
            if (a == 255) {
                break;
            }
            blendAt(dst + left, a);
        }
        int right = c1 - 1;
        for (; right > left; --right) {
            const quint32 a = coverage(right, qy);
            if (a == 255) {
                break;
            }
            blendAt(dst + right, a);
        }
        // Everything between the two opaque ends is taken as opaque, which holds because the
        // stroke is convex.
        std::fill(dst + left, dst + std::min(right + 1, c1), _premultiplied);
    }
}

const QImage& LineLayer::render(const LineGeometry& g, QSize deviceSize, qreal devicePixelRatio,
                                QColor colour, double lineWidth, double dotRadius)
{
    // Reallocated only on a size change; the returned reference stays valid until the next render
    // overwrites it.
    if (_image.size() != deviceSize) {
        _image = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
    }
    // Drawn in device pixels; the ratio only tells the plot's painter how large it is.
    _image.setDevicePixelRatio(1.0);
    _image.fill(Qt::transparent);
    // An empty device size gives a null image, returned unpainted.
    if (_image.isNull()) {
        return _image;
    }
    {
        QPainter painter(&_image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(colour, lineWidth);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::BevelJoin);
        painter.setPen(pen);
        // Polyline i runs from starts[i] to starts[i + 1], so starts has one more entry than there
        // are polylines.
        for (std::size_t i = 0; i < g.polylineCount(); ++i) {
            painter.drawPolyline(g.points.data() + g.starts[i],
                                 static_cast<int>(g.starts[i + 1] - g.starts[i]));
        }
    }
    // Dots are blended after the lines, so they lie over them.
    prepare(colour, dotRadius);
    for (const QPointF& p : g.dots) {
        blendDisc(p.x(), p.y());
    }
    for (const DotRun& run : g.dotRuns) {
        blendRun(run);
    }
    _image.setDevicePixelRatio(devicePixelRatio);
    return _image;
}

}  // namespace sorvan::plot
