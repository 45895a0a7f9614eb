#include "app/browser/browser_combo/json_side_panel.h"

#include "app/browser/browser_combo/panel_resizer.h"
#include "app/browser/json_tree/json_explorer_widget.h"
#include "app/shell/icons.h"
#include "app/shell/theme_palette.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace sorvan::app {

namespace {

constexpr int kHandleTop = 6;

}  // namespace

JsonSidePanel::JsonSidePanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("jsonSidePanel"));
    _handle = new IconButton(IconKind::dataObject, QStringLiteral("JSON file"), this);
    _handle->setObjectName(QStringLiteral("jsonPanelHandle"));
    _handle->setIconSize(20);
    _handle->setFixedSize(30, 30);
    _resizer = new PanelResizer(kResizeStripWidth, this);
    _explorer = new JsonExplorerWidget(this);
    connect(_handle, &QToolButton::clicked, this, &JsonSidePanel::handlePressed);
    connect(_resizer, &PanelResizer::dragged, this, &JsonSidePanel::resizeDragged);
}

void JsonSidePanel::setOpen(bool open)
{
    _open = open;
    // Shown as selected while the panel is open.
    _handle->setGlyphColor(open ? currentColorScheme().primary : QColor());
    update();
}

void JsonSidePanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        setOpen(_open);  // the selected colour of the theme now shown
    }
}

void JsonSidePanel::resizeEvent(QResizeEvent*)
{
    _handle->move((kHandleWidth - _handle->width()) / 2 + 1,
                  kHandleTop + (kHandleHeight - _handle->height()) / 2);
    const int bodyLeft = kHandleWidth;
    _resizer->setGeometry(bodyLeft, 0, kResizeStripWidth, height());
    const int explorerLeft = bodyLeft + kResizeStripWidth;
    _explorer->setGeometry(explorerLeft, 0, std::max(0, width() - explorerLeft), height());
    // Only the handle's box and the body take the pointer: the rest of the handle's column lies
    // over the plots (over their scroll bar while the panel is closed) and leaves them the pointer.
    setMask(QRegion(0, kHandleTop, kHandleWidth, kHandleHeight) +
            QRegion(bodyLeft, 0, std::max(0, width() - bodyLeft), height()));
}

void JsonSidePanel::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = currentColorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(kHandleWidth, 0, width() - kHandleWidth, height()), s.background);
    // The handle: its two left corners rounded, a faint border on top, left and bottom.
    const QRectF box(0.5, kHandleTop + 0.5, kHandleWidth, kHandleHeight - 1);
    const double r = 10;
    QPainterPath fill;
    fill.moveTo(box.right() + 1, box.top());
    fill.lineTo(box.left() + r, box.top());
    fill.quadTo(box.left(), box.top(), box.left(), box.top() + r);
    fill.lineTo(box.left(), box.bottom() - r);
    fill.quadTo(box.left(), box.bottom(), box.left() + r, box.bottom());
    fill.lineTo(box.right() + 1, box.bottom());
    p.fillPath(fill, s.background);
    QColor border = s.onSurface;
    border.setAlpha(50);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(fill);
}

}  // namespace sorvan::app
