/*
 * Arithmetic on a ViewTransform for wheel zoom, right-drag zoom and pan. The two scale functions
 * only compute new scales, and these can be passed to updateZoom to apply them around an anchor.
 */
#include "plotting/core/plots/zoom_pan.h"

#include <algorithm>
#include <cmath>

namespace sorvan::plot {

void updateZoom(ViewTransform& transform, QPointF anchor, ViewScales scales)
{
    // px is the anchor's plot offset rescaled to the new scale. For example, with translation 0,
    // scale 1, anchor 100 and new scale 2, px is 200 and the translation becomes −100, so plot
    // point 100 maps back to 100.
    const double px = (anchor.x() - transform.translateX()) / transform.scaleX() * scales.sx;
    const double py = (anchor.y() - transform.translateY()) / transform.scaleY() * scales.sy;
    transform.setScaleX(scales.sx);
    transform.setScaleY(scales.sy);
    transform.at(2, 2) = 0.0;
    transform.at(3, 3) = 1.0;
    transform.at(2, 3) = 0.0;
    transform.setTranslateY(anchor.y() - py);
    transform.setTranslateX(anchor.x() - px);
}

std::optional<ViewScales> wheelScales(const ViewTransform& transform, double verticalDelta)
{
    // NaN compares false with everything, so it needs its own test to yield nullopt.
    if (verticalDelta == 0.0 || std::isnan(verticalDelta)) {
        return std::nullopt;
    }
    const double factor = verticalDelta < 0 ? kWheelZoomFactor : 1.0 / kWheelZoomFactor;
    return ViewScales{transform.scaleX() * factor, transform.scaleY() * factor};
}

ViewScales rightDragScales(const ViewTransform& atPress, QPointF displacement, double width,
                           double height)
{
    const auto scaled = [](double scale, double delta, double length) {
        // Written as !(length > 0) so that a NaN length also keeps the press scale.
        if (!(length > 0.0)) {
            return scale;
        }
        return std::max(scale * (1.0 + delta / length * 4.0), kMinimumDragScale);
    };
    return {scaled(atPress.scaleX(), displacement.x(), width),
            scaled(atPress.scaleY(), displacement.y(), height)};
}

void panTo(ViewTransform& transform, const ViewTransform& atStart, QPointF displacement)
{
    transform.setTranslateX(atStart.translateX() + displacement.x());
    transform.setTranslateY(atStart.translateY() + displacement.y());
    // Only the translations follow the gesture start; the current scales are kept.
    transform.at(2, 3) = atStart.at(2, 3);
}

}  // namespace sorvan::plot
