#include "plotting/widgets/colour_bar/gestures/cbar_gestures_detector.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

#include "plotting/core/colour_bar/cbar_geometry.h"
#include "plotting/widgets/colour_bar/cmap_selection_menu.h"
#include "plotting/widgets/colour_bar/colour_picker.h"

namespace sorvan::plot {

CBarGesturesDetector::CBarGesturesDetector(QWidget* bar, CBarData* cBarData,
                                           std::function<void()> onUpdate)
    : QObject(bar), _bar(bar), _cBarData(cBarData), _onUpdate(std::move(onUpdate))
{
    bar->setMouseTracking(true);
    bar->installEventFilter(this);
    bar->setCursor(_cursor);
    _longPress.setSingleShot(true);
    _longPress.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&_longPress, &QTimer::timeout, this,
            [this] { createColorSelectionOverlay(_pressPosition); });
}

CBarGesturesDetector::~CBarGesturesDetector()
{
    // The overlay lives in the window; it must not outlive the bar that placed it. Hiding it can
    // run its close callback (a Leave to the widget under the pointer): nothing may call back
    // into the bar, which is going.
    _tearingDown = true;
    _onUpdate = nullptr;
    _longPress.stop();
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
    if (QWidget* overlay = _overlay.data()) {
        _overlay = nullptr;
        overlay->hide();
        overlay->deleteLater();
    }
}

void CBarGesturesDetector::setModel(CBarData* cBarData)
{
    if (cBarData != _cBarData.data()) {
        // An open menu or picker edits the model it was opened for, and goes with it.
        removeOverlay();
    }
    _cBarData = cBarData;
    _hoveredHandle = -1;
    _hoveredLimit = -1;
    _inWindow = false;
    stateChanged();
}

double CBarGesturesDetector::barHeight() const
{
    return _bar ? _bar->height() : 0.0;
}

void CBarGesturesDetector::stateChanged()
{
    if (_onUpdate) {
        _onUpdate();
    }
}

void CBarGesturesDetector::setCursor(Qt::CursorShape shape)
{
    if (_cursor == shape) {
        return;
    }
    _cursor = shape;
    if (_bar) {
        _bar->setCursor(shape);
    }
    stateChanged();
}

void CBarGesturesDetector::pointerHover(QPointF position)
{
    if (!_cBarData) {
        return;
    }
    const cbar::HoverTarget target = cbar::hoverTarget(position.x(), position.y(), barHeight(),
                                                       _cBarData->handles(), _cBarData->limits());
    _hoveredHandle = target.kind == cbar::HoverTarget::Handle ? target.index : -1;
    _hoveredLimit = target.kind == cbar::HoverTarget::Limit ? target.index : -1;
    _inWindow = target.kind == cbar::HoverTarget::Window;
    switch (target.kind) {
        case cbar::HoverTarget::Handle:
        case cbar::HoverTarget::Limit:
            setCursor(Qt::IBeamCursor);
            break;
        case cbar::HoverTarget::Window:
            setCursor(Qt::OpenHandCursor);
            break;
        case cbar::HoverTarget::None:
            setCursor(Qt::ArrowCursor);
            break;
    }
}

void CBarGesturesDetector::selectHandle(QPointF position, Qt::MouseButtons buttons,
                                        QPointF windowPosition)
{
    if (!_cBarData) {
        return;
    }
    if (buttons == Qt::LeftButton) {
        _draggingHandle = _hoveredHandle != -1;
        _draggingLimit = _hoveredLimit != -1;
        if (_inWindow) {
            _draggingWindow = true;
            _cBarData->startLimitTranslationUpdate(
                cbar::localPos2AxisPos(position.y(), barHeight()));
            _cursor = Qt::ClosedHandCursor;
            if (_bar) {
                _bar->setCursor(_cursor);
            }
        }
        removeOverlay();
        return;
    }
    if (buttons == Qt::RightButton) {
        if (_hoveredHandle != -1) {
            // The last handle stays; a mark older than the list removes nothing.
            if (_cBarData->handles().size() > 1 &&
                _cBarData->pop(static_cast<std::size_t>(_hoveredHandle))) {
                _hoveredHandle = -1;
            }
            stateChanged();
            removeOverlay();
        } else if (cbar::inCBar(position.x())) {
            createMenuOverlay(position, windowPosition);
        } else {
            removeOverlay();
        }
        return;
    }
    removeOverlay();
}

void CBarGesturesDetector::moveHandle(QPointF position)
{
    if (!_cBarData) {
        return;
    }
    const double p = cbar::localPos2AxisPos(position.y(), barHeight());
    if (_draggingHandle) {
        const auto index = static_cast<std::size_t>(_hoveredHandle);
        if (_hoveredHandle >= 0 && index < _cBarData->handles().size()) {
            _cBarData->handleUpdate(index, {p, _cBarData->handles()[index].colour});
        }
    } else if (_draggingLimit) {
        _cBarData->limitUpdate(_hoveredLimit, p);
    } else if (_draggingWindow) {
        _cBarData->limitTranslationUpdate(p);
    } else {
        return;
    }
    stateChanged();
}

void CBarGesturesDetector::releaseHandle()
{
    _draggingHandle = false;
    _draggingLimit = false;
    _draggingWindow = false;
    _cursor = Qt::ArrowCursor;
    if (_bar) {
        _bar->setCursor(_cursor);
    }
    stateChanged();
}

void CBarGesturesDetector::addNewHandle(QPointF position)
{
    if (!_cBarData || !cbar::inCBar(position.x())) {
        return;
    }
    _cBarData->add(cbar::localPos2AxisPos(position.y(), barHeight()));
    _cursor = Qt::IBeamCursor;
    if (_bar) {
        _bar->setCursor(_cursor);
    }
    _hoveredHandle = static_cast<int>(_cBarData->handles().size()) - 1;
    stateChanged();
}

void CBarGesturesDetector::removeOverlay()
{
    if (_tearingDown) {
        return;
    }
    if (QWidget* overlay = _overlay.data()) {
        _overlay = nullptr;
        qApp->removeEventFilter(this);
        // It may be the overlay's own event that closes it.
        overlay->hide();
        overlay->deleteLater();
        emit overlayChanged();
    }
    stateChanged();
}

void CBarGesturesDetector::showOverlay(QWidget* overlay, double anchorX, QPointF position)
{
    QWidget* window = _bar->window();
    const QPointF barTopLeft = _bar->mapTo(window, QPointF(0, 0));
    const QPointF pointer = _bar->mapTo(window, position);
    const QSize size = overlay->sizeHint();
    const cbar::OverlayPlacement place =
        cbar::overlayPlacement(barTopLeft.x(), barTopLeft.y(), barHeight(), anchorX, pointer.y(),
                               size.width(), size.height(), window->width(), window->height());
    overlay->setParent(window);
    overlay->move(qRound(place.left), qRound(place.top));
    overlay->show();
    overlay->raise();
    _overlay = overlay;
    // Watches for presses anywhere else while it is open.
    qApp->installEventFilter(this);
    emit overlayChanged();
    stateChanged();
}

bool CBarGesturesDetector::landsOn(const QWidget* widget, QPointF globalPosition)
{
    return widget != nullptr && widget->isVisible() &&
           widget->rect().contains(widget->mapFromGlobal(globalPosition).toPoint());
}

void CBarGesturesDetector::createMenuOverlay(QPointF position, QPointF)
{
    if (!_bar || !_cBarData) {
        return;
    }
    removeOverlay();
    // The menu may outlive this layer by an event or two (it is deleted later).
    auto* menu = new CMapSelectionMenu(_cBarData, [self = QPointer(this)] {
        if (self) {
            self->removeOverlay();
        }
    });
    // Its right edge 5 px left of a point 15 px into the bar's box (the bar's left edge is 20).
    showOverlay(menu, 15.0, position);
}

void CBarGesturesDetector::createColorSelectionOverlay(QPointF position)
{
    if (!_bar || !_cBarData) {
        return;
    }
    const int i =
        cbar::onColorHandle(position.x(), position.y(), barHeight(), _cBarData->handles());
    if (i == -1) {
        return;
    }
    removeOverlay();
    const auto index = static_cast<std::size_t>(i);
    auto* picker = new ColourPicker(_cBarData->handles()[index].colour);
    // Only ever the model it was opened for, whatever the bar shows later.
    const QPointer<CBarData> model = _cBarData;
    connect(picker, &ColourPicker::colourChanged, this, [this, model, index](ArgbColour colour) {
        // The list may have changed since the picker opened.
        if (model && model == _cBarData && index < model->handles().size()) {
            model->handleUpdate(index, {model->handles()[index].position, colour});
            stateChanged();
        }
    });
    connect(picker, &ColourPicker::closeRequested, this, [this] { removeOverlay(); });
    // Its right edge 5 px left of the bar column.
    showOverlay(picker, cbar::kBarLeft, position);
}

bool CBarGesturesDetector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _bar) {
        // Installed on the application while an overlay is open: a press on any other widget
        // (the bar has its own rules) closes it, and so does a new application palette (the
        // theme changed); the event itself goes on.
        if (!_overlay) {
            return false;
        }
        // Judged by where it lands: a press the overlay leaves unaccepted goes on to the window.
        const bool pressElsewhere =
            watched->isWidgetType() &&
            (event->type() == QEvent::MouseButtonPress ||
             event->type() == QEvent::MouseButtonDblClick) &&
            !landsOn(_overlay, static_cast<QMouseEvent*>(event)->globalPosition()) &&
            !landsOn(_bar, static_cast<QMouseEvent*>(event)->globalPosition());
        const bool newTheme =
            watched == qApp && event->type() == QEvent::ApplicationPaletteChange;
        if (pressElsewhere || newTheme) {
            removeOverlay();
        }
        return false;
    }
    switch (event->type()) {
        case QEvent::Hide:
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
            // The bar hidden (its tab no longer current, the plot replaced) or the theme
            // changed: an open menu or picker would float over something else.
            if (_overlay) {
                removeOverlay();
            }
            return false;
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->buttons() == Qt::NoButton) {
                pointerHover(e->position());
            } else {
                if (_longPress.isActive() && (e->position() - _pressPosition).manhattanLength() >
                                                 QApplication::startDragDistance()) {
                    _longPress.stop();
                }
                moveHandle(e->position());
            }
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            selectHandle(e->position(), e->buttons(), e->scenePosition());
            if (e->buttons() == Qt::LeftButton) {
                _pressPosition = e->position();
                _longPress.start();
            }
            if (event->type() == QEvent::MouseButtonDblClick && e->button() == Qt::LeftButton) {
                _longPress.stop();
                addNewHandle(e->position());
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            _longPress.stop();
            releaseHandle();
            return true;
        default:
            return false;
    }
}

}  // namespace sorvan::plot
