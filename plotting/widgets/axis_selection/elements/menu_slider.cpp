/*
 * Draws and drives the axis menu's slider: values map to horizontal positions on a track inset by
 * the overlay radius at each end, and presses, drags and arrow keys all end in moveThumb.
 * moveThumb stores the value, keeps a range's thumbs ordered, repaints, emits moved only when a
 * value really changed, and then shows the owner's indicator as a tool tip while a drag lasts.
 * Paint state comes from _dragged, _focusThumb and _hovered, which the event handlers keep up to
 * date.
 */
#include "plotting/widgets/axis_selection/elements/menu_slider.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

namespace sorvan::plot {

MenuSlider::MenuSlider(Mode mode, QWidget* parent) : QWidget(parent), _mode(mode)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void MenuSlider::setScale(double maximum, int divisions)
{
    _maximum = std::max(0.0, maximum);
    _divisions = std::max(0, divisions);
    update();
}

void MenuSlider::setValues(double first, double second)
{
    _values[0] = first;
    _values[1] = second;
    update();
}

void MenuSlider::setIndicator(std::function<QString(int)> indicator)
{
    _indicator = std::move(indicator);
}

double MenuSlider::positionOf(double value) const
{
    // The track starts and ends one overlay radius inside the widget, so a thumb's overlay at 0 or
    // at maximum is not clipped; for example, with width 140 the span is 120 and value 3 of
    // maximum 6 lands at 10 + 60 = 70.
    const double left = kOverlayRadius;
    const double span = std::max(1.0, width() - 2.0 * kOverlayRadius);
    // With no scale yet, every value sits at the left end instead of dividing by zero.
    if (_maximum <= 0.0) {
        return left;
    }
    return left + span * std::clamp(value / _maximum, 0.0, 1.0);
}

double MenuSlider::valueAt(double x) const
{
    const double span = std::max(1.0, width() - 2.0 * kOverlayRadius);
    // Snaps to the nearest division; for example, with width 140, maximum 4 and 4 divisions, x =
    // 50 gives t = 40 / 120 = 0.33, which rounds to division 1 and value 1. Without divisions the
    // value is continuous.
    const double t = std::clamp((x - kOverlayRadius) / span, 0.0, 1.0);
    if (_divisions <= 0) {
        return t * _maximum;
    }
    return std::round(t * _divisions) * _maximum / _divisions;
}

QRectF MenuSlider::thumbRect(int thumb) const
{
    const QPointF centre(positionOf(_values[thumb == 1 ? 1 : 0]), height() / 2.0);
    return {centre - QPointF(kThumbRadius, kThumbRadius),
            QSizeF(2 * kThumbRadius, 2 * kThumbRadius)};
}

QSize MenuSlider::sizeHint() const
{
    return {120, kHeight};
}

QSize MenuSlider::minimumSizeHint() const
{
    return {2 * kOverlayRadius + 8, kHeight};
}

void MenuSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor active =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
    QColor inactive = active;
    inactive.setAlphaF(0.24f);
    const double y = height() / 2.0;
    const double left = positionOf(0.0);
    const double right = positionOf(_maximum);
    // A single slider fills from the start of the track to its thumb; a range slider fills between
    // its two thumbs.
    const double a = _mode == Mode::range ? positionOf(_values[0]) : left;
    const double b = positionOf(_mode == Mode::range ? _values[1] : _values[0]);

    p.setPen(Qt::NoPen);
    p.setBrush(inactive);
    p.drawRect(QRectF(left, y - 0.5, right - left, 1.0));
    p.setBrush(active);
    p.drawRect(QRectF(a, y - 0.5, b - a, 1.0));

    const int thumbs = _mode == Mode::range ? 2 : 1;
    for (int t = 0; t < thumbs; ++t) {
        const double x = positionOf(_values[t]);
        // The faint overlay marks the thumb being dragged, every thumb while hovered with no drag,
        // and the thumb that keys move while the slider has focus.
        if (_dragged == t || (_hovered && _dragged < 0) || (hasFocus() && _focusThumb == t)) {
            QColor overlay = active;
            overlay.setAlphaF(0.12f);
            p.setBrush(overlay);
            p.drawEllipse(QPointF(x, y), kOverlayRadius, kOverlayRadius);
        }
        p.setBrush(active);
        p.drawEllipse(thumbRect(t));
    }
}

void MenuSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const double x = event->position().x();
    // A single slider has only thumb 0.
    _dragged = 0;
    if (_mode == Mode::range) {
        // The nearer thumb; from between two thumbs at one place, the side pressed.
        const double d0 = std::abs(x - positionOf(_values[0]));
        const double d1 = std::abs(x - positionOf(_values[1]));
        _dragged = d1 < d0 || (d1 == d0 && x > positionOf(_values[1])) ? 1 : 0;
    }
    // Keys then move the thumb last pressed, and a press alone already jumps the thumb to the
    // division under the pointer.
    _focusThumb = _dragged;
    moveThumb(_dragged, valueAt(x));
}

void MenuSlider::mouseMoveEvent(QMouseEvent* event)
{
    // Moves without a preceding left press leave the thumbs alone.
    if (_dragged >= 0) {
        moveThumb(_dragged, valueAt(event->position().x()));
    }
}

void MenuSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && _dragged >= 0) {
        _dragged = -1;
        // The indicator is shown only during a drag, so it goes with the drag's end.
        QToolTip::hideText();
        update();
    }
}

void MenuSlider::keyPressEvent(QKeyEvent* event)
{
    // One key press moves by one division, or by a hundredth of the maximum when there are no
    // divisions; for example, maximum 8 with 4 divisions gives steps of 2.
    const double step = _divisions > 0 ? _maximum / _divisions : _maximum / 100.0;
    double delta = 0.0;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            delta = -step;
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            delta = step;
            break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            QWidget::keyPressEvent(event);
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // Clamped here, because unlike valueAt the sum can leave 0 .. maximum.
    moveThumb(_focusThumb, std::clamp(_values[_focusThumb] + delta, 0.0, _maximum));
}

void MenuSlider::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void MenuSlider::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void MenuSlider::moveThumb(int thumb, double value)
{
    const double before[2] = {_values[0], _values[1]};
    _values[thumb] = value;
    // Only a range can cross: when thumb 0 passes thumb 1, or thumb 1 drops below thumb 0, both
    // end at the new value.
    if (_mode == Mode::range && _values[0] > _values[1]) {
        // The thumbs do not pass each other: the dragged one pushes the other.
        _values[1 - thumb] = value;
    }
    update();
    if (before[0] != _values[0] || before[1] != _values[1]) {
        // The indicator's text comes from the owner's model, which the handler updates: it is
        // shown after it, so that it reads the value the thumb is at now.
        const QPointer<MenuSlider> self(this);
        emit moved(_values[0], _values[1]);
        // A handler of moved may delete this slider; the guard returns before any member is
        // touched again.
        if (!self) {
            return;
        }
    }
    showIndicator(thumb);
}

void MenuSlider::showIndicator(int thumb)
{
    // Keyboard moves and a missing indicator show nothing.
    if (!_indicator || _dragged < 0) {
        return;
    }
    const QPoint at(static_cast<int>(positionOf(_values[thumb])), 0);
    // Texts from the file stay plain text.
    QToolTip::showText(mapToGlobal(at), Qt::convertFromPlainText(_indicator(thumb)), this);
}

}  // namespace sorvan::plot
