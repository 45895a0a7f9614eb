#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QToolButton>

class QPainter;
class QPainterPath;

namespace sorvan::app {

// The glyphs the program draws itself, so that it needs no icon font.
enum class IconKind {
    dataBrowser,
    brightness,
    supervisedUser,
    layers,
    schema,
    statistics,
    person,
    logout,
    more,
    visibility,     // open eye
    visibilityOff,  // closed eye
    minimize,
    maximize,
    restore,
    close,
    search,         // magnifier
    arrowDropDown,  // filled triangle pointing down
    arrowUpward,
    arrowDownward,
    contentCopy,  // two overlapping sheets
    // The tabs and plots panels of the browser.
    desktop,          // filled display: the live view is shown
    desktopOutlined,  // outlined display
    dataObject,       // braces: the JSON side panel
    // The search controls of the browser.
    favorite,        // filled heart
    favoriteBorder,  // outlined heart
    tune,
    chevronLeft,
    chevronRight,
    doubleChevronLeft,
    doubleChevronRight,
    dateRange,
    // The administration pages.
    add,            // plus
    deleteOutline,  // waste bin
    clear,          // a bold cross, for removing an entry
};

// The application's icon, for the window manager and the task switcher.
QIcon applicationIcon();

// The two strokes every glyph is drawn with: a round-capped outline and a plain fill.
void strokeGlyph(QPainter& painter, const QPainterPath& path, const QColor& color, double width);
void fillGlyph(QPainter& painter, const QPainterPath& path, const QColor& color);

// Paints the glyph into `box` (drawn on a 24 by 24 grid scaled to the box) in `color`.
void paintIcon(QPainter& painter, IconKind kind, const QRectF& box, const QColor& color);

// An icon that paints the glyph at paint time, in the current scheme's on-surface-variant colour,
// so it follows the theme.
QIcon glyphIcon(IconKind kind);

// A flat button that shows one glyph in the palette's text colour; its tool tip is its only
// text. Keyboard focus shows as a ring in the highlight colour; focus that came with the window's
// activation alone shows none, so a mouse user never sees a ring on the first button.
class IconButton : public QToolButton
{
    Q_OBJECT
public:
    IconButton(IconKind kind, const QString& toolTip, QWidget* parent = nullptr);

    IconKind kind() const { return _kind; }
    void setKind(IconKind kind);
    void setIconSize(int size);
    // Colour of the glyph; invalid: the palette's button text colour.
    void setGlyphColor(const QColor& color);
    QColor glyphColor() const { return _glyphColor; }
    // Whether the focus ring shows.
    bool showsFocusRing() const { return hasFocus() && _keyboardFocus; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    IconKind _kind;
    int _iconSize = 18;
    QColor _glyphColor;
    bool _keyboardFocus = false;  // the focus was last reached from the keyboard
};

}  // namespace sorvan::app
