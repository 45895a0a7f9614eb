#pragma once

#include <cstddef>
#include <functional>

#include <QColor>
#include <QWidget>

#include "plotting/core/axis_selection/axis_menu_data.h"

namespace sorvan::plot {

// The colours of a role button in one state (light or dark theme, current role or not).
struct RoleButtonColours
{
    QColor background;
    QColor icon;
    QColor border;
    QColor hover;
    QColor focus;
};

// The colours of the role buttons: the current role in purple, the others plain; a disabled
// button grey on light grey in both themes.
RoleButtonColours roleButtonColours(bool dark, bool current);
RoleButtonColours disabledRoleButtonColours();

// One role button of an axis: 32 x 32, an icon of 14 (arrow right for x, arrow up for y, dots
// for a slice, a summation sign for an average), corners rounded by 3. It paints the axis's
// current role from the menu model, so it holds no state of its own. With a single axis, slice
// and average are disabled. Pressing it sets the role (nothing when the axis has it already)
// and calls `changed`.
class AxisSelectionBotton : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSize = 32;
    static constexpr int kIconSize = 14;
    static constexpr double kRadius = 3.0;

    AxisSelectionBotton(AxisMenuData& menuData, std::size_t axis, AxisState role,
                        std::function<void()> changed, QWidget* parent = nullptr);

    AxisState role() const noexcept { return _role; }
    bool isCurrent() const;
    // Enables or disables it by the axis count; call after the model changed.
    void refresh();
    // What a click does: sets the role unless the axis has it or the button is disabled.
    void press();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AxisMenuData& _menuData;
    std::size_t _axis;
    AxisState _role;
    std::function<void()> _changed;
    bool _hovered = false;
};

// The four role buttons of one axis in two columns, 3 px apart: x above slice on the left, y
// above average on the right; 10 px before and 8 px after.
class AxisDropDown : public QWidget
{
    Q_OBJECT

public:
    AxisDropDown(AxisMenuData& menuData, std::size_t axis, std::function<void()> axisUpdate,
                 QWidget* parent = nullptr);

    AxisSelectionBotton* button(AxisState role) const;
    void refresh();

private:
    AxisSelectionBotton* _buttons[4] = {};
};

}  // namespace sorvan::plot
