/*
 * Draws the program's vector glyphs and wraps them as icons and buttons. paintIcon maps a 24x24
 * design grid onto the target box. It builds each kind's shape from lines, curves and ellipses,
 * then strokes or fills it through strokeGlyph and fillGlyph. GlyphIconEngine puts paintIcon
 * behind a QIcon and reads the theme colour at every paint. IconButton paints a glyph over the
 * style's button background and tracks whether focus came from the keyboard, which decides if the
 * focus ring shows.
 */
#include "app/shell/icons.h"

#include "app/shell/theme_palette.h"

#include <QFocusEvent>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <span>
#include <utility>

namespace sorvan::app {

void strokeGlyph(QPainter& p, const QPainterPath& path, const QColor& color, double width)
{
    // Round caps and joins keep line ends and corners soft at small sizes.
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void fillGlyph(QPainter& p, const QPainterPath& path, const QColor& color)
{
    // Without a pen, the filled area keeps its exact outline instead of growing by half a stroke
    // width.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

namespace {

// Draws a head circle plus a body with rounded shoulders; the shoulder curve is bodyW/4 high.
// Example, person: cx 12 and bodyW 14 give a body from x 5 to 19, curving from y 13.5 to 17, down
// to 20.5.
void personShape(QPainterPath& path, double cx, double headY, double headR, double bodyW,
                 double bodyTop, double bodyBottom)
{
    path.addEllipse(QPointF(cx, headY), headR, headR);
    path.moveTo(cx - bodyW / 2, bodyBottom);
    path.lineTo(cx - bodyW / 2, bodyTop + bodyW / 4);
    path.quadTo(cx - bodyW / 2, bodyTop, cx, bodyTop);
    path.quadTo(cx + bodyW / 2, bodyTop, cx + bodyW / 2, bodyTop + bodyW / 4);
    path.lineTo(cx + bodyW / 2, bodyBottom);
    path.closeSubpath();
}

}  // namespace

void paintIcon(QPainter& p, IconKind kind, const QRectF& box, const QColor& color)
{
    // save/restore keep the translation, scale, pen and brush set here from leaking into the
    // caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(box.topLeft());
    // Pen widths scale with the painter too. For an 18x18 box the scale is 0.75, so a 2-unit
    // stroke comes out 1.5 px wide.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    // This is the default stroke width in grid units; caption glyphs use 1.0 and denser glyphs use
    // 1.8.
    const double w = 2.0;
    QPainterPath path;
    // There is no default branch, so a kind without a case draws nothing.
    switch (kind) {
        case IconKind::dataBrowser: {
            // A list of records beside a magnifier.
            path.addRoundedRect(QRectF(3, 4, 13, 16), 2, 2);
            path.moveTo(6, 8);
            path.lineTo(13, 8);
            path.moveTo(6, 12);
            path.lineTo(11, 12);
            strokeGlyph(p, path, color, w);
            QPainterPath lens;
            lens.addEllipse(QPointF(16.5, 14.5), 3.2, 3.2);
            lens.moveTo(18.8, 16.8);
            lens.lineTo(21.5, 19.5);
            strokeGlyph(p, lens, color, w);
            break;
        }
        case IconKind::brightness: {
            path.addEllipse(QPointF(12, 12), 4.5, 4.5);
            // Eight rays, one every 45 degrees, run from radius 7.5 to 9.8 around the centre,
            // clear of the 4.5-radius disc.
            for (int i = 0; i < 8; ++i) {
                QTransform t;
                t.translate(12, 12);
                t.rotate(45.0 * i);
                path.moveTo(t.map(QPointF(0, -7.5)));
                path.lineTo(t.map(QPointF(0, -9.8)));
            }
            strokeGlyph(p, path, color, w);
            QPainterPath half;
            half.moveTo(12, 7.5);
            // The arc starts at the top (90 degrees) and sweeps 180 degrees counter-clockwise
            // through the left side. Closing it fills the left half of the disc.
            half.arcTo(QRectF(7.5, 7.5, 9, 9), 90, 180);
            half.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(half);
            break;
        }
        case IconKind::supervisedUser: {
            // A larger figure sits on the left and a smaller, lower one on the right, and both
            // stand on y 20.
            personShape(path, 9, 7.5, 3, 10, 13, 20);
            personShape(path, 17, 8.5, 2.5, 7, 14, 20);
            strokeGlyph(p, path, color, 1.8);
            break;
        }
        case IconKind::layers: {
            path.moveTo(12, 3.5);
            path.lineTo(21, 9);
            path.lineTo(12, 14.5);
            path.lineTo(3, 9);
            path.closeSubpath();
            path.moveTo(4, 13.5);
            path.lineTo(12, 18.5);
            path.lineTo(20, 13.5);
            strokeGlyph(p, path, color, w);
            break;
        }
        case IconKind::schema: {
            path.addRoundedRect(QRectF(3, 3, 7, 5), 1, 1);
            path.addRoundedRect(QRectF(3, 16, 7, 5), 1, 1);
            path.addRoundedRect(QRectF(14, 9.5, 7, 5), 1, 1);
            path.moveTo(6.5, 8);
            path.lineTo(6.5, 16);
            path.moveTo(6.5, 12);
            path.lineTo(14, 12);
            strokeGlyph(p, path, color, 1.8);
            break;
        }
        case IconKind::statistics: {
            path.moveTo(4, 20);
            path.lineTo(20, 20);
            strokeGlyph(p, path, color, w);
            // The bars are filled directly on the painter rather than through the path, so only
            // the baseline is stroked.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(5, 11, 3, 7), 0.8, 0.8);
            p.drawRoundedRect(QRectF(10.5, 5, 3, 13), 0.8, 0.8);
            p.drawRoundedRect(QRectF(16, 8.5, 3, 9.5), 0.8, 0.8);
            break;
        }
        case IconKind::person: {
            personShape(path, 12, 7.5, 3.5, 14, 13.5, 20.5);
            strokeGlyph(p, path, color, w);
            break;
        }
        case IconKind::logout: {
            path.moveTo(11, 4);
            path.lineTo(5, 4);
            path.lineTo(5, 20);
            path.lineTo(11, 20);
            path.moveTo(10, 12);
            path.lineTo(20, 12);
            path.moveTo(16.5, 8.5);
            path.lineTo(20, 12);
            path.lineTo(16.5, 15.5);
            strokeGlyph(p, path, color, w);
            break;
        }
        case IconKind::more: {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            // Three filled dots sit 6.5 units apart, down the vertical centre line.
            for (double y : {5.5, 12.0, 18.5}) {
                p.drawEllipse(QPointF(12, y), 2, 2);
            }
            break;
        }
        case IconKind::visibility:
        case IconKind::visibilityOff: {
            path.moveTo(2, 12);
            // Two quadratic curves make the almond outline of the eye, and the circle is the
            // pupil.
            path.quadTo(12, 1.5, 22, 12);
            path.quadTo(12, 22.5, 2, 12);
            path.closeSubpath();
            path.addEllipse(QPointF(12, 12), 3.3, 3.3);
            // The off variant adds one diagonal slash over the same eye.
            if (kind == IconKind::visibilityOff) {
                path.moveTo(4, 3.5);
                path.lineTo(20, 20.5);
            }
            strokeGlyph(p, path, color, 1.8);
            break;
        }
        case IconKind::minimize: {
            path.moveTo(7, 12);
            path.lineTo(17, 12);
            // Caption-button glyphs use a 1-unit stroke, thinner than the 2-unit default.
            strokeGlyph(p, path, color, 1.0);
            break;
        }
        case IconKind::maximize: {
            path.addRect(QRectF(7.5, 7.5, 9, 9));
            strokeGlyph(p, path, color, 1.0);
            break;
        }
        case IconKind::restore: {
            // The front square is drawn whole, and the back window shows only as the edges that
            // stick out above and right of it.
            path.addRect(QRectF(7.5, 9.5, 7, 7));
            path.moveTo(9.5, 9.5);
            path.lineTo(9.5, 7.5);
            path.lineTo(16.5, 7.5);
            path.lineTo(16.5, 14.5);
            path.lineTo(14.5, 14.5);
            strokeGlyph(p, path, color, 1.0);
            break;
        }
        case IconKind::close: {
            path.moveTo(7.5, 7.5);
            path.lineTo(16.5, 16.5);
            path.moveTo(16.5, 7.5);
            path.lineTo(7.5, 16.5);
            strokeGlyph(p, path, color, 1.0);
            break;
        }
        case IconKind::add: {
            path.moveTo(12, 5);
            path.lineTo(12, 19);
            path.moveTo(5, 12);
            path.lineTo(19, 12);
            strokeGlyph(p, path, color, w);
            break;
        }
        case IconKind::deleteOutline: {
            path.moveTo(4.5, 6.5);
            path.lineTo(19.5, 6.5);
            path.moveTo(9.5, 6.5);
            path.lineTo(9.5, 4);
            path.lineTo(14.5, 4);
            path.lineTo(14.5, 6.5);
            path.moveTo(6.5, 6.5);
            path.lineTo(7.5, 20);
            path.lineTo(16.5, 20);
            path.lineTo(17.5, 6.5);
            path.moveTo(10, 10);
            path.lineTo(10, 16.5);
            path.moveTo(14, 10);
            path.lineTo(14, 16.5);
            strokeGlyph(p, path, color, 1.8);
            break;
        }
        case IconKind::search: {
            path.addEllipse(QPointF(10, 10), 5.5, 5.5);
            path.moveTo(14.2, 14.2);
            path.lineTo(20, 20);
            strokeGlyph(p, path, color, w);
            break;
        }
        case IconKind::arrowDropDown: {
            path.moveTo(7, 10);
            path.lineTo(17, 10);
            path.lineTo(12, 15);
            path.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(path);
            break;
        }
        case IconKind::arrowUpward:
        case IconKind::arrowDownward: {
            if (kind == IconKind::arrowDownward) {
                // Mirrors the up arrow vertically: y maps to 24 - y, so the tip at y 5 lands at y
                // 19.
                p.translate(0, 24);
                p.scale(1, -1);
            }
            path.moveTo(12, 19.5);
            path.lineTo(12, 5);
            path.moveTo(6, 11);
            path.lineTo(12, 5);
            path.lineTo(18, 11);
            strokeGlyph(p, path, color, w);
            break;
        }
        case IconKind::contentCopy: {
            path.addRoundedRect(QRectF(8.5, 7.5, 11, 13), 1.5, 1.5);
            path.moveTo(15.5, 3.5);
            path.lineTo(6, 3.5);
            path.quadTo(4.5, 3.5, 4.5, 5);
            path.lineTo(4.5, 16.5);
            strokeGlyph(p, path, color, 1.8);
            break;
        }
        case IconKind::desktop:
        case IconKind::desktopOutlined: {
            const QRectF screen(2.5, 4, 19, 12.5);
            if (kind == IconKind::desktop) {
                p.setPen(Qt::NoPen);
                p.setBrush(color);
                // The filled screen grows by 1 on each side to match the outer edge that the
                // outlined variant's 2-unit stroke reaches.
                p.drawRoundedRect(screen.adjusted(-1, -1, 1, 1), 1.5, 1.5);
            } else {
                path.addRoundedRect(screen, 1, 1);
            }
            path.moveTo(8, 20.5);
            path.lineTo(16, 20.5);
            path.moveTo(12, 17.5);
            path.lineTo(12, 20.5);
            strokeGlyph(p, path, color, w);
            break;
        }
        case IconKind::dataObject: {
            // { } around a dot.
            path.moveTo(8, 4);
            path.cubicTo(5, 4, 6.5, 11, 4, 12);
            path.cubicTo(6.5, 13, 5, 20, 8, 20);
            path.moveTo(16, 4);
            path.cubicTo(19, 4, 17.5, 11, 20, 12);
            path.cubicTo(17.5, 13, 19, 20, 16, 20);
            strokeGlyph(p, path, color, 1.8);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 12), 1.6, 1.6);
            break;
        }
        case IconKind::favorite:
        case IconKind::favoriteBorder: {
            path.moveTo(12, 20.5);
            path.cubicTo(4, 15, 2, 11.5, 2.5, 8);
            path.cubicTo(3, 4.5, 8.5, 2.5, 12, 7);
            path.cubicTo(15.5, 2.5, 21, 4.5, 21.5, 8);
            path.cubicTo(22, 11.5, 20, 15, 12, 20.5);
            path.closeSubpath();
            if (kind == IconKind::favorite) {
                // The pen of the same colour adds a thin rim around the fill, so the filled heart
                // is not smaller than the outlined one.
                p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(color);
                p.drawPath(path);
            } else {
                strokeGlyph(p, path, color, w);
            }
            break;
        }
        case IconKind::tune: {
            // Three sliders with their knobs at different places.
            for (const auto& [y, knob] : {std::pair{6.0, 15.0}, {12.0, 8.0}, {18.0, 13.0}}) {
                path.moveTo(3, y);
                path.lineTo(knob - 2.5, y);
                path.moveTo(knob + 2.5, y);
                path.lineTo(21, y);
                path.moveTo(knob - 2.5, y - 2.5);
                path.lineTo(knob - 2.5, y + 2.5);
                path.moveTo(knob + 2.5, y - 2.5);
                path.lineTo(knob + 2.5, y + 2.5);
            }
            strokeGlyph(p, path, color, w);
            break;
        }
        case IconKind::chevronLeft:
        case IconKind::chevronRight:
        case IconKind::doubleChevronLeft:
        case IconKind::doubleChevronRight: {
            const bool left = kind == IconKind::chevronLeft || kind == IconKind::doubleChevronLeft;
            const bool twice =
                kind == IconKind::doubleChevronLeft || kind == IconKind::doubleChevronRight;
            // dir flips the point of the chevron. Example: a single right chevron at x 12 runs
            // from (9.5, 6) to (15, 12) to (9.5, 18).
            const double dir = left ? -1.0 : 1.0;
            const double one[] = {12};
            const double two[] = {9, 15};
            // The span picks one x position (12) or two (9 and 15) without copying the arrays.
            for (double x : twice ? std::span<const double>(two) : std::span<const double>(one)) {
                path.moveTo(x - 2.5 * dir, 6);
                path.lineTo(x + 3 * dir, 12);
                path.lineTo(x - 2.5 * dir, 18);
            }
            strokeGlyph(p, path, color, w);
            break;
        }
        case IconKind::dateRange: {
            path.addRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
            path.moveTo(3.5, 9.5);
            path.lineTo(20.5, 9.5);
            path.moveTo(8, 3);
            path.lineTo(8, 6.5);
            path.moveTo(16, 3);
            path.lineTo(16, 6.5);
            strokeGlyph(p, path, color, 1.8);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            // Three 2.4-unit squares centred at these x positions mark days under the calendar's
            // header line.
            for (double x : {7.5, 12.0, 16.5}) {
                p.drawRect(QRectF(x - 1.2, 13, 2.4, 2.4));
            }
            break;
        }
        case IconKind::clear: {
            path.moveTo(7, 7);
            path.lineTo(17, 17);
            path.moveTo(17, 7);
            path.lineTo(7, 17);
            strokeGlyph(p, path, color, w);
            break;
        }
    }
    p.restore();
}

namespace {

class GlyphIconEngine : public QIconEngine
{
public:
    explicit GlyphIconEngine(IconKind kind) : _kind(kind) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The colour is read from the current scheme at each paint, so existing icons follow a
        // theme change without being rebuilt.
        QColor color = currentColorScheme().onSurfaceVariant;
        if (mode == QIcon::Disabled) {
            // Disabled icons get the same colour at 38 percent opacity.
            color.setAlphaF(0.38);
        }
        paintIcon(*painter, _kind, rect, color);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Renders through paint into a transparent pixmap of the requested size; the icon state
        // has no effect on the result.
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // The clone keeps only the kind, which is all the engine holds.
    QIconEngine* clone() const override { return new GlyphIconEngine(_kind); }

private:
    IconKind _kind;
};

}  // namespace

QIcon applicationIcon()
{
    // Loaded from the Qt resource system.
    return QIcon(QStringLiteral(":/assets/sorvan.png"));
}

QIcon glyphIcon(IconKind kind)
{
    return QIcon(new GlyphIconEngine(kind));
}

IconButton::IconButton(IconKind kind, const QString& toolTip, QWidget* parent)
    : QToolButton(parent), _kind(kind)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: a mouse click does not move focus onto the button.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(32, 32);
}

void IconButton::setKind(IconKind kind)
{
    _kind = kind;
    update();
}

void IconButton::setIconSize(int size)
{
    _iconSize = size;
    update();
}

void IconButton::setGlyphColor(const QColor& color)
{
    _glyphColor = color;
    update();
}

void IconButton::paintEvent(QPaintEvent* event)
{
    // The style draws the hover and press background; the glyph is ours.
    QToolButton::paintEvent(event);
    QPainter p(this);
    const QColor color =
        _glyphColor.isValid() ? _glyphColor : palette().color(QPalette::ButtonText);
    // Centres the glyph; example: a 32x32 button with the default 18 icon size gets a box at (7,
    // 7).
    const QRectF box((width() - _iconSize) / 2.0, (height() - _iconSize) / 2.0, _iconSize,
                     _iconSize);
    paintIcon(p, _kind, box,
              isEnabled() ? color : palette().color(QPalette::Disabled, QPalette::ButtonText));
    if (showsFocusRing()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        // The ring is inset by 2 so its 2-pixel pen stays inside the button.
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
}

void IconButton::focusInEvent(QFocusEvent* event)
{
    // Tab, backtab and shortcut count as keyboard focus. Mouse and other reasons clear the flag,
    // so the ring only follows keyboard navigation.
    switch (event->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            _keyboardFocus = true;
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            break;  // focus coming back: as it was
        default:
            _keyboardFocus = false;
            break;
    }
    QToolButton::focusInEvent(event);
}

void IconButton::focusOutEvent(QFocusEvent* event)
{
    // Losing focus to window deactivation or a popup keeps the flag, so the ring comes back with
    // the focus.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        _keyboardFocus = false;
    }
    QToolButton::focusOutEvent(event);
}

}  // namespace sorvan::app
