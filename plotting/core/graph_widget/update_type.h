#pragma once

#include "plotting/core/axis_selection/axis_descriptor.h"

namespace sorvan::plot {

// How a graph follows a change of its descriptor list: new data for the same
// plot, a new plot, or nothing.
enum class UpdateType { sliceChange, widgetChange, noUpdate };

// Compares position by position over the shorter list: a change of kind at
// any position replaces the plot, else a moved Slice gives new data.
UpdateType determineUpdateType(const AxisDescriptorList& previous, const AxisDescriptorList& next);

}  // namespace sorvan::plot
