#pragma once

#include <array>
#include <vector>

#include <QColor>
#include <QImage>

#include "plotting/core/plots/line_geometry.h"

namespace sorvan::plot {

// Renders a line's geometry into an image of its own, in device pixels: the polylines stroked,
// then every dot as a pre-rendered anti-aliased disc (one of 4 x 4 sub-pixel placements), and
// every run of dots as the stroke many dots along a segment make: opaque within a radius of the
// segment, with an edge as hard as that many overlapping anti-aliased edges add up to. Keeps its
// image, its discs and edge profiles and the memory of the thinning from one render to the
// next.
class LineLayer
{
public:
    LineGeometryWorkspace& workspace() noexcept { return _workspace; }

    // The image of the last render: premultiplied, transparent where nothing was drawn, with
    // the given device pixel ratio. Sizes are in device pixels.
    const QImage& render(const LineGeometry& geometry, QSize deviceSize, qreal devicePixelRatio,
                         QColor colour, double lineWidth, double dotRadius);

private:
    static constexpr int kPhases = 4;
    static constexpr int kProfileSteps = 16;   // per square pixel of squared distance
    static constexpr int kDensityLevels = 37;  // 2^(i / 4) dots per pixel: 1 .. 512

    void prepare(QColor colour, double radius);
    void blendDisc(double x, double y);
    void blendRun(const DotRun& run);

    LineGeometryWorkspace _workspace;
    QImage _image;
    QColor _colour;
    double _radius = -1.0;
    quint32 _premultiplied = 0;
    int _discCentre = 0;
    std::array<QImage, kPhases * kPhases> _discs;
    // Coverage by squared distance from a run's segment, per density level.
    std::vector<std::vector<quint8>> _profiles;
};

}  // namespace sorvan::plot
