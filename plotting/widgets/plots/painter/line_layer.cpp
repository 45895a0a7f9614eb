#include "plotting/widgets/plots/painter/line_layer.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace sorvan::plot {

namespace {

// x * a / 255 on each of the four 8-bit channels.
inline quint32 byteMul(quint32 x, quint32 a)
{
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
    return src + byteMul(dst, 255u - (src >> 24));
}

}  // namespace

void LineLayer::prepareDiscs(QColor colour, double radius)
{
    if (colour == _discColour && radius == _discRadius) {
        return;
    }
    _discColour = colour;
    _discRadius = radius;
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
            p.drawEllipse(QPointF(_discCentre + (i + 0.5) / kPhases,
                                  _discCentre + (j + 0.5) / kPhases),
                          radius, radius);
            _discs[static_cast<std::size_t>(j * kPhases + i)] = disc;
        }
    }
}

void LineLayer::blendDisc(double x, double y)
{
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int i = std::min(static_cast<int>((x - fx) * kPhases), kPhases - 1);
    const int j = std::min(static_cast<int>((y - fy) * kPhases), kPhases - 1);
    const QImage& disc = _discs[static_cast<std::size_t>(j * kPhases + i)];
    const int x0 = static_cast<int>(fx) - _discCentre;
    const int y0 = static_cast<int>(fy) - _discCentre;
    const int side = disc.width();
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

void LineLayer::blendBand(double x, double yTop, double yBottom)
{
    // The straight part of a run between its end discs: full rows of the disc's width with
    // anti-aliased sides.
    const double left = x - _discRadius;
    const double right = x + _discRadius;
    const int c0 = std::max(0, static_cast<int>(std::floor(left)));
    const int c1 = std::min(_image.width(), static_cast<int>(std::ceil(right)));
    const int r0 = std::max(0, static_cast<int>(std::floor(yTop)));
    const int r1 = std::min(_image.height(), static_cast<int>(std::ceil(yBottom)));
    if (c0 >= c1 || r0 >= r1) {
        return;
    }
    std::array<quint32, 64> row{};
    const int n = std::min(c1 - c0, static_cast<int>(row.size()));
    for (int c = 0; c < n; ++c) {
        const double cover = std::min(right, c0 + c + 1.0) - std::max(left, double(c0 + c));
        row[static_cast<std::size_t>(c)] = static_cast<quint32>(std::lround(std::clamp(cover, 0.0, 1.0) * 255));
    }
    for (int r = r0; r < r1; ++r) {
        const double vertical = std::min(yBottom, r + 1.0) - std::max(yTop, double(r));
        const auto v = static_cast<quint32>(std::lround(std::clamp(vertical, 0.0, 1.0) * 255));
        auto* dst = reinterpret_cast<quint32*>(_image.scanLine(r)) + c0;
        for (int c = 0; c < n; ++c) {
            const quint32 a = (row[static_cast<std::size_t>(c)] * v + 127) / 255;
            if (a != 0) {
                dst[c] = over(byteMul(_colour, a), dst[c]);
            }
        }
    }
}

const QImage& LineLayer::render(const LineGeometry& g, QSize deviceSize, qreal devicePixelRatio,
                                QColor colour, double lineWidth, double dotRadius)
{
    if (_image.size() != deviceSize) {
        _image = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
    }
    // Drawn in device pixels; the ratio only tells the plot's painter how large it is.
    _image.setDevicePixelRatio(1.0);
    _image.fill(Qt::transparent);
    if (_image.isNull()) {
        return _image;
    }
    _colour = QColor(colour.red(), colour.green(), colour.blue()).rgba();
    {
        QPainter painter(&_image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(colour, lineWidth);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::BevelJoin);
        painter.setPen(pen);
        for (std::size_t i = 0; i < g.polylineCount(); ++i) {
            painter.drawPolyline(g.points.data() + g.starts[i],
                                 static_cast<int>(g.starts[i + 1] - g.starts[i]));
        }
    }
    prepareDiscs(colour, dotRadius);
    for (const QPointF& p : g.dots) {
        blendDisc(p.x(), p.y());
    }
    for (const DotRun& run : g.dotRuns) {
        blendDisc(run.x, run.yTop);
        if (run.yBottom > run.yTop) {
            blendDisc(run.x, run.yBottom);
            blendBand(run.x, run.yTop, run.yBottom);
        }
    }
    _image.setDevicePixelRatio(devicePixelRatio);
    return _image;
}

}  // namespace sorvan::plot
