#pragma once

#include <functional>

#include <QWidget>

#include "plotting/core/axis_selection/axis_menu_data.h"

class QLabel;

namespace sorvan::plot {

class MenuSlider;
class RangeLabels;

// A thin horizontal divider of the menu: `height` high, a line of `thickness` with `indent`
// left and right.
class MenuDivider : public QWidget
{
    Q_OBJECT

public:
    MenuDivider(int height, double thickness, int indent, int endIndent, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _thickness;
    int _indent;
    int _endIndent;
};

// The cut position of a sliced axis: its label (the coordinate and the unit) right-aligned
// above a slider over 0 .. count - 1 with count divisions. A move to another index updates the
// model and calls `changed`.
class SliceSlider : public QWidget
{
    Q_OBJECT

public:
    SliceSlider(SliceSliderData& data, std::function<void()> changed, QWidget* parent = nullptr);

    MenuSlider* slider() const noexcept { return _slider; }
    QString labelText() const;
    // Shows the model's index again.
    void refresh();

private:
    SliceSliderData& _data;
    std::function<void()> _changed;
    QLabel* _label;
    MenuSlider* _slider;
};

// The index range of an averaged axis: the labels of its ends at the left and the right above
// a range slider over 0 .. count - 1 with count - 1 divisions; every move updates the model and
// calls `changed`. An axis of fewer than two elements shows the thin divider instead. The labels
// take the room of the axis's widest, whatever they show now, so that the slider stays in place
// while it is dragged: on one line when two of the widest share it, else on lines of their own,
// the start above at the left.
class AverageSlider : public QWidget
{
    Q_OBJECT

public:
    AverageSlider(AverageSliderData& data, std::function<void()> changed,
                  QWidget* parent = nullptr);

    // Null for an axis of fewer than two elements.
    MenuSlider* slider() const noexcept { return _slider; }
    QString minText() const;
    QString maxText() const;
    void refresh();

private:
    AverageSliderData& _data;
    std::function<void()> _changed;
    RangeLabels* _labels = nullptr;
    MenuSlider* _slider = nullptr;
};

}  // namespace sorvan::plot
