#pragma once

#include <array>

#include <QColor>
#include <QImage>

#include "plotting/core/plots/line_geometry.h"

namespace sorvan::plot {

// Renders a line's geometry into an image of its own, in device pixels: the polylines stroked,
// then every dot as a pre-rendered anti-aliased disc (one of 4 x 4 sub-pixel placements) and
// every run of dots as the discs at its ends joined by a band. Keeps its image and discs from
// one render to the next.
class LineLayer
{
public:
    // The image of the last render: premultiplied, transparent where nothing was drawn, with
    // the given device pixel ratio. Sizes are in device pixels.
    const QImage& render(const LineGeometry& geometry, QSize deviceSize, qreal devicePixelRatio,
                         QColor colour, double lineWidth, double dotRadius);

private:
    static constexpr int kPhases = 4;

    void prepareDiscs(QColor colour, double radius);
    void blendDisc(double x, double y);
    void blendBand(double x, double yTop, double yBottom);

    QImage _image;
    QColor _discColour;
    double _discRadius = -1.0;
    int _discCentre = 0;
    std::array<QImage, kPhases * kPhases> _discs;
    quint32 _colour = 0;
};

}  // namespace sorvan::plot
