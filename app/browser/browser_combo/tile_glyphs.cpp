/*
 * Paints the small tile glyphs and a progress ring with QPainter. paintTileGlyph describes each
 * glyph as paths in a 24-by-24 design box, scales that box onto the given rectangle, and strokes
 * or fills the paths. Glyphs with cut-outs subtract a stroked outline from a filled shape.
 * paintProgressCircle draws either an arc over a faint full ring for a known fraction, or a
 * three-quarter arc turned by an angle.
 */
#include "app/browser/browser_combo/tile_glyphs.h"

#include "app/shell/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>

namespace sorvan::app {

namespace {

// Heart shape in 24-unit design coordinates, mirrored about x = 12, with its point at the bottom
// (12, 20.5).
QPainterPath heartPath()
{
    QPainterPath p;
    p.moveTo(12, 20.5);
    p.cubicTo(5.5, 15.2, 2.5, 12.2, 2.5, 8.4);
    p.cubicTo(2.5, 5.4, 4.8, 3.5, 7.4, 3.5);
    p.cubicTo(9.2, 3.5, 11, 4.5, 12, 6.2);
    p.cubicTo(13, 4.5, 14.8, 3.5, 16.6, 3.5);
    p.cubicTo(19.2, 3.5, 21.5, 5.4, 21.5, 8.4);
    p.cubicTo(21.5, 12.2, 18.5, 15.2, 12, 20.5);
    p.closeSubpath();
    return p;
}

// Cloud shape in the same 24-unit box, flat along y = 19 at the bottom.
QPainterPath cloudPath()
{
    QPainterPath p;
    p.moveTo(6.5, 19);
    p.cubicTo(3.8, 19, 2, 17, 2, 14.6);
    p.cubicTo(2, 12.3, 3.8, 10.5, 6, 10.3);
    p.cubicTo(6.8, 7.1, 9.2, 5, 12.2, 5);
    p.cubicTo(15.6, 5, 18.2, 7.6, 18.5, 10.9);
    p.cubicTo(20.6, 11.1, 22, 12.8, 22, 14.9);
    p.cubicTo(22, 17.2, 20.2, 19, 17.9, 19);
    p.closeSubpath();
    return p;
}

// The area a stroke of `path` covers, for cutting it out of a filled shape.
QPainterPath outline(const QPainterPath& path, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

// Two subpaths: a shaft at x = 12 from `top` to `bottom`, and a head reaching 3 units to each side
// and 3 units above `bottom`.
QPainterPath downArrow(double top, double bottom)
{
    QPainterPath a;
    a.moveTo(12, top);
    a.lineTo(12, bottom);
    a.moveTo(9, bottom - 3);
    a.lineTo(12, bottom);
    a.lineTo(15, bottom - 3);
    return a;
}

}  // namespace

void paintTileGlyph(QPainter& p, TileGlyph glyph, const QRectF& box, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Translating and then scaling maps the 24-unit design box onto `box`; for example, a 48-by-48
    // box doubles every path coordinate.
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    switch (glyph) {
        case TileGlyph::heart:
            strokeGlyph(p, heartPath(), color, 2.2);
            break;
        case TileGlyph::heartFilled:
            fillGlyph(p, heartPath(), color);
            break;
        case TileGlyph::cloudDownload:
            strokeGlyph(p, cloudPath(), color, 2.0);
            strokeGlyph(p, downArrow(10, 16), color, 2.0);
            break;
        case TileGlyph::cloudDownloadFilled:
            // The arrow's stroke area, 2.2 wide, is cut out of the filled cloud, so the arrow
            // appears as a gap in it.
            fillGlyph(p, cloudPath().subtracted(outline(downArrow(10, 16), 2.2)), color);
            break;
        case TileGlyph::downloadDone: {
            QPainterPath check;
            check.moveTo(5, 11);
            check.lineTo(10, 16);
            check.lineTo(19.5, 5.5);
            strokeGlyph(p, check, color, 2.6);
            QPainterPath base;
            base.moveTo(5, 20.5);
            base.lineTo(19, 20.5);
            strokeGlyph(p, base, color, 2.6);
            break;
        }
        case TileGlyph::folder: {
            QPainterPath f;
            f.moveTo(2.5, 6);
            f.quadTo(2.5, 4, 4.5, 4);
            f.lineTo(9.5, 4);
            f.lineTo(11.5, 6.5);
            f.lineTo(19.5, 6.5);
            f.quadTo(21.5, 6.5, 21.5, 8.5);
            f.lineTo(21.5, 18);
            f.quadTo(21.5, 20, 19.5, 20);
            f.lineTo(4.5, 20);
            f.quadTo(2.5, 20, 2.5, 18);
            f.closeSubpath();
            fillGlyph(p, f, color);
            break;
        }
        case TileGlyph::questionMark: {
            QPainterPath q;
            q.moveTo(8.5, 8.5);
            q.cubicTo(8.5, 6, 10, 4.5, 12, 4.5);
            q.cubicTo(14.2, 4.5, 15.7, 6, 15.7, 8);
            q.cubicTo(15.7, 11, 12, 11.5, 12, 14.5);
            strokeGlyph(p, q, color, 2.4);
            fillGlyph(
                p,
                [] {
                    QPainterPath dot;
                    dot.addEllipse(QPointF(12, 19), 1.6, 1.6);
                    return dot;
                }(),
                color);
            break;
        }
        case TileGlyph::failed: {
            QPainterPath ring;
            ring.addEllipse(QPointF(12, 12), 9.5, 9.5);
            QPainterPath bar;
            bar.moveTo(12, 6.5);
            bar.lineTo(12, 13);
            QPainterPath dot;
            dot.addEllipse(QPointF(12, 17), 1.6, 1.6);
            // The bar's stroke area and the dot are both cut out of the filled disc, so they show
            // as holes.
            fillGlyph(p, ring.subtracted(outline(bar, 2.6)).subtracted(dot), color);
            break;
        }
    }
    // Restoring undoes the translate, the scale and the antialiasing hint for the caller's
    // painter.
    p.restore();
}

void paintProgressCircle(QPainter& p, const QRectF& box, const QColor& color, double strokeWidth,
                         const double* fraction, int angle)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Shrinking by half the stroke width on each side keeps the stroke inside `box`. Example: a
    // 20-wide box with a stroke of 2 gives an 18-wide ellipse, inset by 1.
    const QRectF r =
        box.adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2);
    p.setBrush(Qt::NoBrush);
    // A null `fraction` selects the turning ring; a non-null one draws progress.
    if (fraction) {
        QColor faint = color;
        faint.setAlphaF(0.25);
        p.setPen(QPen(faint, strokeWidth));
        p.drawEllipse(r);
        p.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::FlatCap));
        // Qt arc angles are in sixteenths of a degree. The arc starts at 90 degrees, the top, and
        // a negative span runs clockwise. Example: 0.25 gives a span of -1440, a quarter turn. The
        // fraction is clamped to 0..1 first.
        p.drawArc(r, 90 * 16, -int(360 * 16 * std::clamp(*fraction, 0.0, 1.0)));
    } else {
        p.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap));
        // The arc is always 270 degrees long and starts at -angle, so a growing `angle` turns it
        // clockwise.
        p.drawArc(r, -angle * 16, 270 * 16);
    }
    p.restore();
}

}  // namespace sorvan::app
