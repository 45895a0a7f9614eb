/*
 * Draws and drives the four role buttons of one axis. A button stores only its axis index and
 * role; whether it is the current role or enabled is read again from the shared AxisMenuData on
 * each paint or refresh. A left click released inside the button, or Space, Return or Enter while
 * it has focus, goes to press, which asks the model to set the role. The change callback runs only
 * when the model accepted that change. AxisDropDown owns the four buttons in a 2 x 2 grid and
 * passes refresh on to each of them.
 */
#include "plotting/widgets/axis_selection/elements/axis_selection_botton.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "plotting/widgets/plot_icons.h"

namespace sorvan::plot {

namespace {

PlotIcon iconOf(AxisState role)
{
    switch (role) {
        case AxisState::xAxis:
            return PlotIcon::arrowRight;
        case AxisState::yAxis:
            return PlotIcon::arrowUp;
        case AxisState::slice:
            return PlotIcon::dots;
        case AxisState::average:
            return PlotIcon::summation;
    }
    // Reached only for a value outside the four roles, which is then drawn as a question mark.
    return PlotIcon::question;
}

QString toolTipOf(AxisState role)
{
    switch (role) {
        case AxisState::xAxis:
            return QStringLiteral("x axis");
        case AxisState::yAxis:
            return QStringLiteral("y axis");
        case AxisState::slice:
            return QStringLiteral("slice");
        case AxisState::average:
            return QStringLiteral("average");
    }
    return {};
}

// fromRgba takes the top byte as alpha, so every colour below with 0xFF there is opaque.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

}  // namespace

// Each brace lists the colours in the struct's order: background, icon, border, hover, focus.
RoleButtonColours roleButtonColours(bool dark, bool current)
{
    if (current) {
        return dark ? RoleButtonColours{argb(0xFFAB47BC), argb(0xFFFAFAFA), argb(0xFFAB47BC),
                                        argb(0xFFBA68C8), argb(0xFFFFFFFF)}
                    : RoleButtonColours{argb(0xFFAB47BC), argb(0xFFFFFFFF), argb(0xFF7B1FA2),
                                        argb(0xFFAB47BC), argb(0xFFE1BEE7)};
    }
    return dark ? RoleButtonColours{argb(0xFF424242), argb(0xFFFAFAFA), argb(0xFF424242),
                                    argb(0xFF757575), argb(0xFF616161)}
                : RoleButtonColours{argb(0xFFFFFFFF), argb(0xFF424242), argb(0xFF9E9E9E),
                                    argb(0xFFFAFAFA), argb(0xFFFAFAFA)};
}

// paintEvent never uses hover or focus for a disabled button, so those two entries only fill the
// struct.
RoleButtonColours disabledRoleButtonColours()
{
    return {argb(0xFFE0E0E0), argb(0xFF9E9E9E), argb(0xFFE0E0E0), argb(0xFFE0E0E0),
            argb(0xFFE0E0E0)};
}

AxisSelectionBotton::AxisSelectionBotton(AxisMenuData& menuData, std::size_t axis, AxisState role,
                                         std::function<void()> changed, QWidget* parent)
    : QWidget(parent), _menuData(menuData), _axis(axis), _role(role), _changed(std::move(changed))
{
    setFixedSize(kSize, kSize);
    // TabFocus: the button takes focus by the Tab key only, so a mouse click does not leave it
    // looking focused.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(toolTipOf(role));
    setAccessibleName(toolTipOf(role));
    refresh();
}

bool AxisSelectionBotton::isCurrent() const
{
    return _menuData.items().at(_axis).axisData.state == _role;
}

void AxisSelectionBotton::refresh()
{
    setEnabled(_menuData.items().at(_axis).axisData.isRoleEnabled(_role));
    // update is needed as well, because the current role may change while the enabled state stays
    // the same, and the repaint reads isCurrent again.
    update();
}

void AxisSelectionBotton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool current = isCurrent();
    const RoleButtonColours colours = isEnabled()
                                          ? roleButtonColours(isDarkPalette(palette()), current)
                                          : disabledRoleButtonColours();
    // Focus takes precedence over hover: a button that is both focused and hovered shows the focus
    // colour.
    QColor background = colours.background;
    if (isEnabled() && hasFocus()) {
        background = colours.focus;
    } else if (isEnabled() && _hovered) {
        background = colours.hover;
    }
    // The half-pixel inset keeps the 1 px border on whole pixels, so it is not cut off at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(colours.border, 1.0));
    p.setBrush(background);
    p.drawRoundedRect(box, kRadius, kRadius);
    // This centres the icon: (32 - 14) / 2 = 9 px on each side.
    const double offset = (kSize - kIconSize) / 2.0;
    paintPlotIcon(p, iconOf(_role), QRectF(offset, offset, kIconSize, kIconSize), colours.icon);
}

void AxisSelectionBotton::mouseReleaseEvent(QMouseEvent* event)
{
    // Acting on release, and only inside the rect, lets a press that is dragged off the button do
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        press();
    }
}

void AxisSelectionBotton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        press();
        return;
    }
    // Other keys go to the base class, so Tab and the rest of focus handling still work.
    QWidget::keyPressEvent(event);
}

void AxisSelectionBotton::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void AxisSelectionBotton::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void AxisSelectionBotton::press()
{
    // press is public, so it checks isEnabled itself. When setRole returns false, for example
    // because the axis has that role already, the callback is skipped and the graph does not
    // recompute.
    if (!isEnabled() || !_menuData.setRole(_axis, _role)) {
        return;
    }
    if (_changed) {
        _changed();
    }
}

AxisDropDown::AxisDropDown(AxisMenuData& menuData, std::size_t axis,
                           std::function<void()> axisUpdate, QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 0, 8, 0);
    grid->setSpacing(3);
    // button() indexes _buttons by the role's integer value, so this order has to follow
    // AxisState's values.
    const AxisState roles[4] = {AxisState::xAxis, AxisState::yAxis, AxisState::slice,
                                AxisState::average};
    for (int i = 0; i < 4; ++i) {
        _buttons[i] = new AxisSelectionBotton(menuData, axis, roles[i], axisUpdate, this);
        // x and y on the first row, slice and average below them.
        grid->addWidget(_buttons[i], i / 2, i % 2);
    }
}

AxisSelectionBotton* AxisDropDown::button(AxisState role) const
{
    return _buttons[static_cast<int>(role)];
}

void AxisDropDown::refresh()
{
    // Updates the enabled state and repaint of each of the four buttons from the model.
    for (AxisSelectionBotton* b : _buttons) {
        b->refresh();
    }
}

}  // namespace sorvan::plot
