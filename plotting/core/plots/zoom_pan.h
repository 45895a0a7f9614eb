#pragma once

#include <optional>

#include <QPointF>

#include "plotting/core/utility/view_transform.h"

// The view-transform arithmetic of zoom and pan, apart from the pointer handling that drives it.
namespace sorvan::plot {

struct ViewScales
{
    double sx = 1.0;
    double sy = 1.0;

    friend bool operator==(const ViewScales&, const ViewScales&) = default;
};

// Sets the scales so that the plot point under anchor stays under it. Also resets the z scale
// to 0, the last diagonal entry to 1 and the z translation to 0; other entries are kept.
void updateZoom(ViewTransform& transform, QPointF anchor, ViewScales scales);

// The scales after one wheel event: a turn towards the user (a negative vertical angle delta)
// zooms out by 0.8, a turn away zooms in by 1 / 0.8. A purely sideways scroll (vertical delta
// 0) changes nothing.
std::optional<ViewScales> wheelScales(const ViewTransform& transform, double verticalDelta);

// The scales of a right-button drag zoom: relative to the view at the press, dragging left or
// up zooms in (a quarter of the width doubles the scale), right or down zooms out; neither
// scale falls below 0.1. displacement is the press position minus the current position. An
// area without a size keeps the press scales.
ViewScales rightDragScales(const ViewTransform& atPress, QPointF displacement, double width,
                           double height);

// The smallest scale a right-button drag gives.
inline constexpr double kMinimumDragScale = 0.1;
// The factor of one wheel step.
inline constexpr double kWheelZoomFactor = 0.8;

// A pan: the translation at the gesture's start moved by the pointer's displacement.
void panTo(ViewTransform& transform, const ViewTransform& atStart, QPointF displacement);

}  // namespace sorvan::plot
