/*
 * Paints the colour-map menu: CmapMenu steps a translation down one row per map and has
 * paintColorGradient draw a centred capsule swatch in each, with a stacked shadow under the
 * highlighted one. CmapMenu holds its maps by reference, so the vector must outlive it.
 */
#include "plotting/widgets/colour_bar/painters/cmap_menu_painter.h"

#include <QPainter>
#include <QPainterPath>

#include "plotting/core/colour_bar/cbar_geometry.h"
#include "plotting/widgets/colour_bar/painters/colour_gradient.h"

namespace sorvan::plot {

namespace {

constexpr double kSwatchHeight = 7.0;

// A soft shadow under a capsule: a few widening, fading copies offset downwards, like a surface
// raised by two pixels.
void paintShadow(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    // The three copies grow by 0.5, 1.5 and 2.5 px and sit 1 px low; the faint outer ones overlap
    // the darker inner ones, so the shadow fades outwards.
    const int alphas[] = {60, 36, 18};
    for (int i = 0; i < 3; ++i) {
        const double grow = 0.5 + i;
        const QRectF r = rect.adjusted(-grow, -grow + 1.0, grow, grow + 1.0);
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        painter.setBrush(QColor(0, 0, 0, alphas[i]));
        painter.drawPath(path);
    }
    painter.restore();
}

}  // namespace

CmapMenu::CmapMenu(const std::vector<ColorMapStops>& maps, int highlighted)
    : _maps(maps), _highlighted(highlighted)
{}

void CmapMenu::paint(QPainter& painter, QSizeF size) const
{
    painter.save();
    for (int i = 0; i < static_cast<int>(_maps.size()); ++i) {
        paintColorGradient(painter, QSizeF(size.width(), kColorMapRowHeight), _maps[i],
                           i == _highlighted);
        painter.translate(0, kColorMapRowHeight);
    }
    painter.restore();
}

void paintColorGradient(QPainter& painter, QSizeF size, const ColorMapStops& map, bool highlighted)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Moves down by half the row less half the swatch, 10 - 3.5 in a 20 px row; the shadow goes
    // first so the capsule covers its middle.
    painter.translate(0, size.height() / 2 - kSwatchHeight / 2);
    const QRectF swatch(0, 0, size.width(), kSwatchHeight);
    if (highlighted) {
        paintShadow(painter, swatch);
    }
    paintColourCapsule(painter, swatch, Qt::Horizontal, map);
    painter.restore();
}

}  // namespace sorvan::plot
