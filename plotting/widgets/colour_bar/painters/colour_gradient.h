#pragma once

#include <QGradientStops>
#include <QRectF>

#include "plotting/core/colour_bar/cbar_data.h"
#include "plotting/core/colour_bar/colour_interpolation.h"

class QPainter;

namespace sorvan::plot {

// The stops of a colour map (positions ascending, as getSortedHandles gives them) for a Qt
// gradient. Handles at one position keep the hard edge they make in the image: the colour below
// them runs into the first of them just before the position, the colour above starts from the
// last at it (Qt would keep only one stop per position).
QGradientStops gradientStops(const HandleList& sortedHandles);

// A capsule filled with a colour map, as the colour bar and the colour-map menu draw it: rect
// clipped to a rounded rectangle whose ends are half circles, a cap of half the thickness at
// each end in the map's first and last colour, and between the caps a linear gradient from the
// top-left to the bottom-right corner of that part. Vertical capsules run from the top.
void paintColourCapsule(QPainter& painter, const QRectF& rect, Qt::Orientation orientation,
                        const HandleList& sortedHandles);

}  // namespace sorvan::plot
