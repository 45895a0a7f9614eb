/*
 * Draws the toolbar glyphs as vector paths on a 24 by 24 grid, so that one description serves any
 * size, and puts one glyph on a flat tool button. paintPlotIcon saves the painter, maps the grid
 * onto the box and restores it, so the caller's pen, brush and transform survive. The two helpers
 * set up either an outline pen or a fill brush. PlotIconButton lets the style paint its hover and
 * press background first, then centres the glyph on top in the palette's button text colour, from
 * the disabled group while it is disabled.
 */
#include "plotting/widgets/plot_icons.h"

#include <array>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace sorvan::plot {

namespace {

void stroke(QPainter& p, const QPainterPath& path, const QColor& color, double width)
{
    // Round caps and joins keep the ends of the thick strokes soft at small sizes.
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void fill(QPainter& p, const QPainterPath& path, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

}  // namespace

void paintPlotIcon(QPainter& p, PlotIcon icon, const QRectF& box, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(box.topLeft());
    // Grid units become pixels here: in a 16 px box the factor is 16/24 ≈ 0.667, so a stroke 2.4
    // units wide is 1.6 px.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    QPainterPath path;
    switch (icon) {
        case PlotIcon::settings: {
            // Eight teeth around a ring.
            const double pi = std::acos(-1.0);
            // One tooth every 45 degrees (pi/4), each a radial stroke from radius 6.5 to 9.5; the
            // ring of radius 5.6 lies just inside their inner ends.
            for (int i = 0; i < 8; ++i) {
                const double a = pi / 4.0 * i;
                const double c = std::cos(a);
                const double s = std::sin(a);
                path.moveTo(12 + 6.5 * c, 12 + 6.5 * s);
                path.lineTo(12 + 9.5 * c, 12 + 9.5 * s);
            }
            stroke(p, path, color, 3.2);
            QPainterPath ring;
            ring.addEllipse(QPointF(12, 12), 5.6, 5.6);
            stroke(p, ring, color, 3.0);
            break;
        }
        case PlotIcon::fitScreen: {
            // Each corner is its point plus the directions that point inwards. For {21, 3, -1, 1},
            // the stroke runs from (21, 8) up to (21, 3), then left to (16, 3).
            for (const auto& [x, y, dx, dy] :
                 {std::array<double, 4>{3, 3, 1, 1}, std::array<double, 4>{21, 3, -1, 1},
                  std::array<double, 4>{3, 21, 1, -1}, std::array<double, 4>{21, 21, -1, -1}}) {
                path.moveTo(x, y + 5 * dy);
                path.lineTo(x, y);
                path.lineTo(x + 5 * dx, y);
            }
            path.addRect(QRectF(7.5, 8.5, 9, 7));
            stroke(p, path, color, 2.0);
            break;
        }
        case PlotIcon::image: {
            path.addRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
            stroke(p, path, color, 2.0);
            QPainterPath scene;
            scene.moveTo(6, 18);
            scene.lineTo(10, 12.5);
            scene.lineTo(13, 16);
            scene.lineTo(15, 13.5);
            scene.lineTo(18, 18);
            // Closing the path back to (6, 18) makes the mountain a solid shape for fill.
            scene.closeSubpath();
            scene.addEllipse(QPointF(15.5, 8.5), 1.8, 1.8);
            fill(p, scene, color);
            break;
        }
        case PlotIcon::equalizer: {
            // Bars stand at x = 4, 8, 12, 16 and 20 and rise from y = 20 to their tops; a smaller
            // top value gives a taller bar.
            const double tops[] = {10, 4, 13, 7, 15};
            for (int i = 0; i < 5; ++i) {
                path.moveTo(4 + 4 * i, 20);
                path.lineTo(4 + 4 * i, tops[i]);
            }
            stroke(p, path, color, 2.4);
            break;
        }
        case PlotIcon::arrowRight: {
            path.moveTo(3, 12);
            path.lineTo(20, 12);
            path.moveTo(14, 6);
            path.lineTo(20, 12);
            path.lineTo(14, 18);
            stroke(p, path, color, 2.4);
            break;
        }
        case PlotIcon::arrowUp: {
            path.moveTo(12, 21);
            path.lineTo(12, 4);
            path.moveTo(6, 10);
            path.lineTo(12, 4);
            path.lineTo(18, 10);
            stroke(p, path, color, 2.4);
            break;
        }
        case PlotIcon::dots: {
            for (int i = 0; i < 5; ++i) {
                // Dots at x = 3, 7.5, 12, 16.5 and 21 span the grid from edge to edge.
                path.addEllipse(QPointF(3 + 4.5 * i, 12), 1.8, 1.8);
            }
            fill(p, path, color);
            break;
        }
        case PlotIcon::summation: {
            path.moveTo(18, 5);
            path.lineTo(6, 5);
            path.lineTo(12.5, 12);
            path.lineTo(6, 19);
            path.lineTo(18, 19);
            stroke(p, path, color, 2.4);
            break;
        }
        case PlotIcon::question: {
            path.moveTo(8, 9);
            path.cubicTo(8, 4, 16, 4, 16, 9);
            path.cubicTo(16, 12, 12, 12, 12, 15.5);
            stroke(p, path, color, 2.4);
            QPainterPath dot;
            dot.addEllipse(QPointF(12, 19.5), 1.5, 1.5);
            fill(p, dot, color);
            break;
        }
    }
    p.restore();
}

bool isDarkPalette(const QPalette& palette)
{
    // Lightness runs from 0 to 255; a window colour below the midpoint of 128 counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

PlotIconButton::PlotIconButton(PlotIcon icon, const QString& toolTip, int iconSize, QWidget* parent)
    : QToolButton(parent), _icon(icon), _iconSize(iconSize)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The button is 18 px larger than the glyph on each side, leaving 9 px around it; a 20 px
    // glyph sits in a 38 px square.
    setFixedSize(iconSize + 18, iconSize + 18);
}

void PlotIconButton::paintEvent(QPaintEvent* event)
{
    // The style draws the hover and press background; the glyph is ours.
    QToolButton::paintEvent(event);
    QPainter p(this);
    const QRectF box((width() - _iconSize) / 2.0, (height() - _iconSize) / 2.0, _iconSize,
                     _iconSize);
    paintPlotIcon(
        p, _icon, box,
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
}

}  // namespace sorvan::plot
