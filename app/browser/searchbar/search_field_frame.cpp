/*
 * Lays out a search field as one horizontal row inside a frame. The constructor places the glyph
 * and an 8-pixel gap; the caller then adds the text field, the trailing widgets and the closing
 * right space, in that order. The frame paints its own fill. For the rounded shape it also paints
 * a focus outline, which it repaints whenever the field's focus changes.
 */
#include "app/browser/searchbar/search_field_frame.h"

#include "app/shell/icons.h"
#include "app/shell/theme_palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace sorvan::app {

namespace {

constexpr int kGlyphSize = 18;

// Paints the search glyph in the scheme's on-surface-variant colour.
class SearchGlyph : public QWidget
{
public:
    explicit SearchGlyph(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(kGlyphSize, kGlyphSize);
        // Clicks pass through the glyph to the frame beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintIcon(p, IconKind::search, QRectF(rect()), currentColorScheme().onSurfaceVariant);
    }
};

}  // namespace

SearchFieldFrame::SearchFieldFrame(Shape shape, QWidget* parent)
    : QFrame(parent), _shape(shape), _row(new QHBoxLayout(this))
{
    // The left inset is 12 for the rounded shape and 16 for the plain one; the right space comes
    // later from finish.
    _row->setContentsMargins(shape == Shape::rounded ? 12 : 16, 0, 0, 0);
    _row->setSpacing(0);
    _row->addWidget(new SearchGlyph(this));
    _row->addSpacing(8);
}

QLineEdit* SearchFieldFrame::addLineEdit(const QString& hint)
{
    _edit = new QLineEdit(this);
    _edit->setPlaceholderText(hint);
    _edit->setFrame(false);
    // Over the application's underlined field style: the frame is the field here.
    _edit->setStyleSheet(QStringLiteral(
        "QLineEdit { border: none; background: transparent; padding: 0px; font-size: 14px; }"));
    _edit->setMinimumWidth(40);
    // Lets the frame repaint its outline when the field gains or loses focus.
    _edit->installEventFilter(this);
    _row->addWidget(_edit, 1);
    return _edit;
}

void SearchFieldFrame::addTrailing(QWidget* widget, int gapAfter)
{
    _row->addWidget(widget);
    if (gapAfter > 0) {
        _row->addSpacing(gapAfter);
    }
}

void SearchFieldFrame::finish(int rightSpace)
{
    _row->addSpacing(rightSpace);
}

bool SearchFieldFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _edit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    // The filter only observes, so the event still reaches the field.
    return QFrame::eventFilter(watched, event);
}

void SearchFieldFrame::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = currentColorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (_shape == Shape::plain) {
        p.fillRect(rect(), c.onInverseSurface);
        return;
    }
    QColor outline = c.onBackground;
    // Before addLineEdit, _edit is null, so no outline is drawn.
    outline.setAlpha(_edit && _edit->hasFocus() ? 50 : 0);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height rounds the ends fully, capped at 30: a 40-pixel frame gives a 39-pixel box
    // and a radius of 19.5.
    const double radius = std::min(30.0, box.height() / 2);
    p.setPen(outline.alpha() ? QPen(outline, 1) : QPen(Qt::NoPen));
    p.setBrush(c.onInverseSurface);
    p.drawRoundedRect(box, radius, radius);
}

}  // namespace sorvan::app
