/*
 * Turns pointer input on a plot area into changes of the shared view transform and of the cursor
 * value. A wheel step or a pinch zooms around the pointer, a left drag pans, and a right drag
 * zooms from its start point. A right click that stays within three pixels opens a menu to reset
 * the view or copy the hovered value. Each drag restarts from the transform saved at the press, so
 * every move applies the whole offset from the start instead of adding up steps. Every change goes
 * through changed(), which runs the update callback; moving with no button held turns the pointer
 * into axis values.
 */
#include "plotting/widgets/plots/gestures/plot_zoom_pan_area.h"

#include <cmath>
#include <limits>

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include "plotting/core/utility/number_text.h"

namespace sorvan::plot {

namespace {

// A right click that moved less than this (Manhattan, in pixels) is a click, not a drag.
constexpr double kClickSlop = 3.0;

}  // namespace

PlotZoomPanArea::PlotZoomPanArea(SharedTransform transform, QWidget* child,
                                 std::shared_ptr<AxisData> xAxisData,
                                 std::shared_ptr<AxisData> yAxisData,
                                 CursorPosition* cursorPosition, UpdateCallback onUpdate,
                                 QWidget* parent)
    : QWidget(parent),
      _transform(std::move(transform)),
      _child(child),
      _xAxisData(std::move(xAxisData)),
      _yAxisData(std::move(yAxisData)),
      _cursorPosition(cursorPosition),
      _onUpdate(std::move(onUpdate)),
      _cursorValue(std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::quiet_NaN()),
      _menus(new ContextMenuController(this))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (_child) {
        _child->setParent(this);
        // The child ignores the mouse, so every pointer event lands on this area; it is resized
        // with the area to fill it.
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
        _child->setGeometry(rect());
        _child->show();
    }
}

void PlotZoomPanArea::setTransform(SharedTransform transform)
{
    _transform = std::move(transform);
}

void PlotZoomPanArea::setAxes(std::shared_ptr<AxisData> xAxisData,
                              std::shared_ptr<AxisData> yAxisData)
{
    _xAxisData = std::move(xAxisData);
    _yAxisData = std::move(yAxisData);
}

void PlotZoomPanArea::changed()
{
    if (_onUpdate) {
        _onUpdate();
    }
}

void PlotZoomPanArea::updateZoom(QPointF anchor, ViewScales scales)
{
    plot::updateZoom(*_transform, anchor, scales);
    changed();
}

bool PlotZoomPanArea::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && _transform) {
            // The gesture value is a relative change: 0.1 gives a factor of 1.1, so both scales
            // grow by 10%. A factor that is zero or less, or not finite, zooms nothing, but the
            // event is still taken.
            const double factor = 1.0 + gesture->value();
            if (factor > 0.0 && std::isfinite(factor)) {
                updateZoom(gesture->position(),
                           {_transform->scaleX() * factor, _transform->scaleY() * factor});
            }
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void PlotZoomPanArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_child) {
        _child->setGeometry(rect());
    }
}

void PlotZoomPanArea::wheelEvent(QWheelEvent* event)
{
    // Taken here, so that a scrolling ancestor does not scroll as well.
    event->accept();
    if (!_transform) {
        return;
    }
    // When wheelScales gives no scales, the step does not zoom.
    if (const auto scales = wheelScales(*_transform, event->angleDelta().y())) {
        updateZoom(event->position(), *scales);
    }
}

void PlotZoomPanArea::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // A gesture under way keeps its start; other buttons pressed meanwhile do nothing. (One
    // whose button is no longer held lost its release elsewhere and is over.)
    if (_gestureButton != Qt::NoButton && (event->buttons() & _gestureButton)) {
        return;
    }
    endGesture();
    if (!_transform) {
        return;
    }
    // Only exactly one button held starts a gesture; a press while two buttons are down starts
    // nothing.
    if (event->buttons() == Qt::RightButton) {
        _rightDragActive = true;
    } else if (event->buttons() == Qt::LeftButton) {
        _panActive = true;
    } else {
        return;
    }
    _gestureButton = event->button();
    _startPosition = event->position();
    // The transform at the press; every move of this gesture is measured against it.
    _startTransform = *_transform;
    _moved = false;
}

void PlotZoomPanArea::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPointF position = event->position();
    // The release of the gesture's button was lost elsewhere, so the gesture ends at the first
    // move without that button.
    if (_gestureButton != Qt::NoButton && !(event->buttons() & _gestureButton)) {
        endGesture();
    }
    if (event->buttons() == Qt::NoButton) {
        pointerHover(position);
        return;
    }
    if (!_transform || _gestureButton == Qt::NoButton) {
        return;
    }
    const QPointF d = _startPosition - position;
    // Manhattan distance: 2 px right and 1 px down is 3, already a drag. Once set, _moved stays
    // set for the rest of the gesture, even if the pointer comes back.
    if (std::abs(d.x()) + std::abs(d.y()) >= kClickSlop) {
        _moved = true;
    }
    if (_rightDragActive) {
        *_transform = _startTransform;
        // Resetting to the start transform first makes the zoom depend only on the total offset
        // from the press point.
        updateZoom(_startPosition, rightDragScales(_startTransform, d, width(), height()));
    } else if (_panActive) {
        // Panned by the total offset from the press, applied to the start transform.
        panTo(*_transform, _startTransform, position - _startPosition);
        changed();
    }
}

void PlotZoomPanArea::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Only the release of the button that started the gesture ends it.
    if (_gestureButton == Qt::NoButton || event->button() != _gestureButton) {
        return;
    }
    // Taken before endGesture clears the flags they are built from.
    const bool rightClick = _rightDragActive && !_moved;
    const bool leftClick = _panActive && !_moved;
    endGesture();
    if (rightClick) {
        // The pointer's jitter during a click does not zoom.
        if (_transform && *_transform != _startTransform) {
            *_transform = _startTransform;
            changed();
        }
        showContextMenu(event->globalPosition().toPoint());
    } else if (leftClick) {
        // A left click without a drag closes this area's menu.
        hideContextMenu();
    }
}

void PlotZoomPanArea::endGesture()
{
    _gestureButton = Qt::NoButton;
    _rightDragActive = false;
    _panActive = false;
}

void PlotZoomPanArea::pointerHover(QPointF p)
{
    // A zero width or height would divide by zero below.
    if (!_transform || !_xAxisData || !_yAxisData || width() <= 0 || height() <= 0) {
        return;
    }
    const ViewTransform& t = *_transform;
    const double w = width();
    const double h = height();
    const double x = _xAxisData->getCurrentVal(p.x() / w, t.translateX() / w, t.scaleX());
    const double y = _yAxisData->getCurrentVal(p.y() / h, t.translateY() / h, t.scaleY(), true);
    // The value stays for the copy entries. Hover updates stop while a button is held, so a right
    // click copies the value from just before its press.
    _cursorValue = QPointF(x, y);
    if (_cursorPosition) {
        _cursorPosition->setValue(_cursorValue);
    }
}

void PlotZoomPanArea::showContextMenu(QPoint globalPosition)
{
    auto* menu = new ContextMenu(this);
    menu->addEntry(QStringLiteral("Reset View"), [this] { resetView(); });
    menu->addEntry(
        QStringLiteral("Copy x-Coordate"), [this] { copyX(); }, true);
    menu->addEntry(
        QStringLiteral("Copy y-Coordate"), [this] { copyY(); }, true);
    _menus->show(menu, globalPosition);
}

void PlotZoomPanArea::hideContextMenu()
{
    _menus->remove();
}

void PlotZoomPanArea::resetView()
{
    // Closes the menu that is open, this area's or any other.
    ContextMenuController::removeAny();
    if (!_transform) {
        return;
    }
    _transform->setIdentity();
    changed();
}

void PlotZoomPanArea::copy(double value, const QString& what)
{
    const QString text = defaultDecimalText(value);
    QGuiApplication::clipboard()->setText(text);
    // Example message: "x-value (in clipboard): " followed by the copied text.
    emit snackBarRequested(what + QStringLiteral(" (in clipboard): ") + text,
                           kSnackBarMilliseconds);
}

void PlotZoomPanArea::copyX()
{
    copy(_cursorValue.x(), QStringLiteral("x-value"));
}

void PlotZoomPanArea::copyY()
{
    copy(_cursorValue.y(), QStringLiteral("y-value"));
}

}  // namespace sorvan::plot
