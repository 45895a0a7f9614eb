/*
 * Overlays a drop-down arrow on a combo box. A small child widget paints the icon set's arrow
 * glyph and ignores the mouse. An event filter on its parent box moves it to the right edge,
 * centred vertically, on every resize. addDropArrow only creates it; the box owns it as its Qt
 * parent.
 */
#include "app/shell/drop_arrow.h"

#include "app/shell/icons.h"
#include "app/shell/theme_palette.h"

#include <QComboBox>
#include <QEvent>
#include <QPainter>

namespace sorvan::app {

namespace {

class DropArrow : public QWidget
{
public:
    DropArrow(QComboBox* box, int size, int rightMargin) : QWidget(box), _rightMargin(rightMargin)
    {
        // Clicks fall through to the combo box underneath, so clicking the arrow still opens the
        // list.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(size, size);
        box->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The parent is the combo box, so only the box's own resizes move the arrow.
        if (watched == parent() && event->type() == QEvent::Resize) {
            place();
        }
        // Returning false lets the combo box go on handling every event it receives.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintIcon(p, IconKind::arrowDropDown, QRectF(rect()), currentColorScheme().onSurface);
    }

private:
    void place()
    {
        const QWidget* box = parentWidget();
        // Example: a 200x32 box with size 16 and margin 2 puts the arrow at x = 200-16-2 = 182 and
        // y = (32-16)/2 = 8.
        move(box->width() - width() - _rightMargin, (box->height() - height()) / 2);
    }

    int _rightMargin;
};

}  // namespace

void addDropArrow(QComboBox* box, int size, int rightMargin)
{
    // No pointer is kept, because the widget is owned and deleted by the combo box through the
    // parent link.
    new DropArrow(box, size, rightMargin);
}

}  // namespace sorvan::app
