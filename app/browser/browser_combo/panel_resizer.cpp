/*
 * Draws the strip's middle line and turns left-button drags into horizontal steps. A left press
 * starts the drag and records the global x. Each move while dragging emits the change since the
 * last report and moves the reference point along. A left release ends the drag.
 */
#include "app/browser/browser_combo/panel_resizer.h"

#include "app/shell/theme_palette.h"

#include <QMouseEvent>
#include <QPainter>

namespace sorvan::app {

PanelResizer::PanelResizer(int width, QWidget* parent) : QWidget(parent)
{
    setFixedWidth(width);
    setCursor(Qt::SizeHorCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void PanelResizer::setLineColor(const QColor& color)
{
    _lineColor = color;
    update();
}

void PanelResizer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A default-constructed QColor is invalid, so until setLineColor gives a valid colour, each
    // paint takes the current scheme's outline variant.
    const QColor line = _lineColor.isValid() ? _lineColor : currentColorScheme().outlineVariant;
    p.fillRect(QRect(width() / 2, 0, 1, height()), line);
}

void PanelResizer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _dragging = true;
    // Global positions: the strip itself moves while it is dragged.
    _lastX = event->globalPosition().x();
    event->accept();
}

void PanelResizer::mouseMoveEvent(QMouseEvent* event)
{
    if (!_dragging) {
        return;
    }
    const double x = event->globalPosition().x();
    const double dx = x - _lastX;
    _lastX = x;
    // Moves that are purely vertical emit nothing.
    if (dx != 0) {
        emit dragged(dx);
    }
}

void PanelResizer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _dragging = false;
    }
}

}  // namespace sorvan::app
