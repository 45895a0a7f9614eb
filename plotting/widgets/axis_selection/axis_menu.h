#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "plotting/core/axis_selection/axis_menu_data.h"

class QLabel;
class QVBoxLayout;

namespace sorvan::plot {

class AverageSlider;
class AxisDropDown;
class MenuDivider;
class SliceSlider;

// One axis of the menu: its four role buttons beside its name, and below them the slice slider
// of a sliced axis, the range slider of an averaged one, or a thin divider for a plotted one.
class AxisMenuItem : public QWidget
{
    Q_OBJECT

public:
    // Role buttons and sliders both call `changed` after they changed the model.
    AxisMenuItem(AxisMenuData& menuData, std::size_t axis, std::function<void()> changed,
                 QWidget* parent = nullptr);

    AxisDropDown* dropDown() const noexcept { return _dropDown; }
    QLabel* label() const noexcept { return _label; }
    // The part shown below the buttons for the current role.
    SliceSlider* sliceSlider() const noexcept { return _slice; }
    AverageSlider* averageSlider() const noexcept { return _average; }
    QWidget* divider() const;
    // Shows the model's current role and slider positions.
    void refresh();

private:
    AxisMenuData& _menuData;
    std::size_t _axis;
    AxisDropDown* _dropDown;
    QLabel* _label;
    SliceSlider* _slice;
    AverageSlider* _average;
    MenuDivider* _divider;
};

// The graph's side menu: the title (the name of the values, one line), a divider, then one
// item per axis of the model. `callback` runs after every role or slider change; the graph then
// recomputes its selection and calls refresh() so that every item shows the repaired roles.
class AxisMenu : public QWidget
{
    Q_OBJECT

public:
    AxisMenu(AxisMenuData& menuData, std::function<void()> callback, const QString& title,
             QWidget* parent = nullptr);

    QString title() const;
    const std::vector<AxisMenuItem*>& items() const noexcept { return _items; }
    void refresh();

private:
    AxisMenuData& _menuData;
    QLabel* _title;
    std::vector<AxisMenuItem*> _items;
};

}  // namespace sorvan::plot
