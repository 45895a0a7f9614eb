#pragma once

#include <vector>

#include "plotting/core/graph_widget/plot_settings.h"

namespace sorvan::plot {

using ColorMapStops = std::vector<ColourHandle>;

// The seven colour maps of the colour-map menu, in menu order from the top; positions ascend
// from 0.0 to 1.0. The last one is the default map of a new colour mesh.
const std::vector<ColorMapStops>& builtInColorMaps();

}  // namespace sorvan::plot
