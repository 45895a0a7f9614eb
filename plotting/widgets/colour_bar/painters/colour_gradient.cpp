#include "plotting/widgets/colour_bar/painters/colour_gradient.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace sorvan::plot {

namespace {

// Far below a pixel on any bar, and still apart from the position in doubles.
constexpr double kEdge = 1e-6;

QColor colourOf(ArgbColour c)
{
    return QColor::fromRgba(c);
}

}  // namespace

QGradientStops gradientStops(const HandleList& sortedHandles)
{
    QGradientStops stops;
    std::size_t i = 0;
    while (i < sortedHandles.size()) {
        // A run of handles at one position: its first colour ends the gradient below, its
        // last begins the one above.
        std::size_t j = i;
        while (j + 1 < sortedHandles.size() &&
               sortedHandles[j + 1].position == sortedHandles[i].position) {
            ++j;
        }
        const double p = std::clamp(sortedHandles[i].position, 0.0, 1.0);
        if (j > i && p > kEdge) {
            stops.append({p - kEdge, colourOf(sortedHandles[i].colour)});
        }
        if (!stops.isEmpty() && stops.last().first >= p) {
            stops.last().second = colourOf(sortedHandles[j].colour);
        } else {
            stops.append({p, colourOf(sortedHandles[j].colour)});
        }
        i = j + 1;
    }
    return stops;
}

void paintColourCapsule(QPainter& painter, const QRectF& rect, Qt::Orientation orientation,
                        const HandleList& sortedHandles)
{
    if (sortedHandles.empty() || rect.isEmpty()) {
        return;
    }
    const bool vertical = orientation == Qt::Vertical;
    const double half = (vertical ? rect.width() : rect.height()) / 2.0;
    painter.save();
    QPainterPath capsule;
    capsule.addRoundedRect(rect, half, half);
    painter.setClipPath(capsule, Qt::IntersectClip);
    painter.setPen(Qt::NoPen);

    QRectF first = rect;
    QRectF middle = rect;
    QRectF last = rect;
    if (vertical) {
        first.setHeight(half);
        middle.adjust(0, half, 0, -half);
        last.setTop(rect.bottom() - half);
    } else {
        first.setWidth(half);
        middle.adjust(half, 0, -half, 0);
        last.setLeft(rect.right() - half);
    }
    // The caps reach a pixel under the gradient: two fills meeting on a fractional edge would
    // each cover half of its pixels and let the background show through between them.
    if (vertical) {
        first.setBottom(first.bottom() + 1.0);
        last.setTop(last.top() - 1.0);
    } else {
        first.setRight(first.right() + 1.0);
        last.setLeft(last.left() - 1.0);
    }
    painter.fillRect(first, colourOf(sortedHandles.front().colour));
    painter.fillRect(last, colourOf(sortedHandles.back().colour));
    QLinearGradient gradient(middle.topLeft(), middle.bottomRight());
    gradient.setStops(gradientStops(sortedHandles));
    painter.fillRect(middle, gradient);
    painter.restore();
}

}  // namespace sorvan::plot
