/*
 * Builds the graph's side menu from an AxisMenuData model that the menu and each of its items hold
 * by reference. AxisMenu lays out a one-line title, a divider and one AxisMenuItem per model item,
 * and hands the same callback down to every item's role buttons and sliders. Each item reads its
 * axis's role from the model and shows only the part that goes with that role below its buttons.
 * The widgets keep no role of their own, so refresh on the menu redraws every item from the model
 * after a change.
 */
#include "plotting/widgets/axis_selection/axis_menu.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "plotting/widgets/axis_selection/elements/axis_selection_botton.h"
#include "plotting/widgets/axis_selection/elements/axis_sliders.h"
#include "plotting/widgets/labels/elided_label.h"
#include "plotting/widgets/plot_style.h"

namespace sorvan::plot {

namespace {

// One line of selectable text that ends in an ellipsis where the menu is too narrow for it;
// the whole text is its tool tip. Long names are cut at the menu's edge rather than widening it.
QLabel* selectableLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new ElidedLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(font);
    // A minimum width of 0 and an Ignored horizontal policy are both needed so that the layout can
    // shrink the label below its text width; with either one missing, a long name would widen the
    // menu.
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

}  // namespace

AxisMenuItem::AxisMenuItem(AxisMenuData& menuData, std::size_t axis, std::function<void()> changed,
                           QWidget* parent)
    : QWidget(parent), _menuData(menuData), _axis(axis)
{
    // The axis index has to lie within the model's items; it is kept in _axis so that refresh
    // finds this axis again.
    AxisMenuItemData& item = _menuData.items().at(axis);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _dropDown = new AxisDropDown(_menuData, axis, changed, this);
    _label = selectableLabel(item.label(), plotTextStyles(*this).medium, this);
    row->addWidget(_dropDown);
    // Stretch factor 1 gives the label all the width the buttons leave over.
    row->addWidget(_label, 1);
    column->addLayout(row);
    _slice = new SliceSlider(item.sliceSliderData, changed, this);
    _average = new AverageSlider(item.averageSliderData, changed, this);
    _divider = new MenuDivider(20, 0.5, 10, 10, this);
    column->addWidget(_slice);
    column->addWidget(_average);
    column->addWidget(_divider);
    // Without this call all three parts below the buttons would show until the first change; for
    // each of the four roles exactly one of them stays visible.
    refresh();
}

QWidget* AxisMenuItem::divider() const
{
    return _divider;
}

void AxisMenuItem::refresh()
{
    const AxisState state = _menuData.items().at(_axis).axisData.state;
    _dropDown->refresh();
    _slice->setVisible(state == AxisState::slice);
    _average->setVisible(state == AxisState::average);
    _divider->setVisible(state == AxisState::xAxis || state == AxisState::yAxis);
    _slice->refresh();
    _average->refresh();
}

AxisMenu::AxisMenu(AxisMenuData& menuData, std::function<void()> callback, const QString& title,
                   QWidget* parent)
    : QWidget(parent), _menuData(menuData)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QFont titleFont = plotTextStyles(*this).large;
    // The pixel size replaces the large style's size, so the title is always 16 px high.
    titleFont.setPixelSize(16);
    _title = selectableLabel(title, titleFont, this);
    _title->setContentsMargins(8, 4, 8, 0);
    column->addWidget(_title);
    column->addWidget(new MenuDivider(10, 1.0, 0, 10, this));
    // Items are made only here, in model order, so _items[i] shows model item i and the count
    // stays fixed after construction.
    for (std::size_t i = 0; i < _menuData.items().size(); ++i) {
        _items.push_back(new AxisMenuItem(_menuData, i, callback, this));
        column->addWidget(_items.back());
    }
    column->addStretch(1);
}

QString AxisMenu::title() const
{
    // Reads the tool tip rather than the label's text, which may end in an ellipsis.
    return _title->toolTip();
}

void AxisMenu::refresh()
{
    for (AxisMenuItem* item : _items) {
        item->refresh();
    }
}

}  // namespace sorvan::plot
