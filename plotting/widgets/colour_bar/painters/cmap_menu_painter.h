#pragma once

#include <vector>

#include <QSizeF>

#include "plotting/core/colour_bar/built_in_color_maps.h"

class QPainter;

namespace sorvan::plot {

// Paints the colour-map menu's rows: one swatch per map, 20 px a row, the highlighted one with a
// shadow. A highlighted row outside the maps highlights none.
class CmapMenu
{
public:
    CmapMenu(const std::vector<ColorMapStops>& maps, int highlighted);
    void paint(QPainter& painter, QSizeF size) const;

private:
    const std::vector<ColorMapStops>& _maps;
    int _highlighted;
};

// One swatch, 7 px high, centred in a row of size (w, 20): a capsule of the map with its two end
// caps; a highlighted swatch casts a shadow.
void paintColorGradient(QPainter& painter, QSizeF size, const ColorMapStops& map, bool highlighted);

}  // namespace sorvan::plot
