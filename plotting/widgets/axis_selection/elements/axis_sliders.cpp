#include "plotting/widgets/axis_selection/elements/axis_sliders.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "plotting/widgets/axis_selection/elements/menu_slider.h"
#include "plotting/widgets/plot_style.h"

namespace sorvan::plot {

namespace {

QLabel* smallLabel(QWidget* parent, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(plotTextStyles(*parent).small);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

}  // namespace

MenuDivider::MenuDivider(int height, double thickness, int indent, int endIndent, QWidget* parent)
    : QWidget(parent), _thickness(thickness), _indent(indent), _endIndent(endIndent)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MenuDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor colour = palette().color(QPalette::WindowText);
    colour.setAlphaF(0.2f);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double y = (height() - _thickness) / 2.0;
    p.drawRect(QRectF(_indent, y, width() - _indent - _endIndent, _thickness));
}

SliceSlider::SliceSlider(SliceSliderData& data, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), _data(data), _changed(std::move(changed))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _label = smallLabel(this, Qt::AlignRight);
    _label->setContentsMargins(0, 0, 12, 0);
    _slider = new MenuSlider(MenuSlider::Mode::single, this);
    _slider->setIndicator([this](int) { return _data.label(); });
    column->addWidget(_label);
    column->addWidget(_slider);
    connect(_slider, &MenuSlider::moved, this, [this](double value, double) {
        if (_data.setSliderValue(value)) {
            _label->setText(_data.label());
            if (_changed) {
                _changed();
            }
        }
    });
    refresh();
}

QString SliceSlider::labelText() const
{
    return _label->text();
}

void SliceSlider::refresh()
{
    _slider->setScale(_data.maximum(), static_cast<int>(_data.divisions()));
    _slider->setValues(static_cast<double>(_data.index));
    _label->setText(_data.label());
}

AverageSlider::AverageSlider(AverageSliderData& data, std::function<void()> changed,
                             QWidget* parent)
    : QWidget(parent), _data(data), _changed(std::move(changed))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (_data.count() < 2) {
        column->addWidget(new MenuDivider(20, 0.5, 10, 10, this));
        return;
    }
    auto* labels = new QHBoxLayout;
    labels->setContentsMargins(12, 0, 12, 0);
    _min = smallLabel(this, Qt::AlignLeft);
    _max = smallLabel(this, Qt::AlignRight);
    labels->addWidget(_min, 1);
    labels->addWidget(_max, 1);
    column->addLayout(labels);
    _slider = new MenuSlider(MenuSlider::Mode::range, this);
    _slider->setIndicator(
        [this](int thumb) { return thumb == 0 ? _data.label_min() : _data.label_max(); });
    column->addWidget(_slider);
    connect(_slider, &MenuSlider::moved, this, [this](double start, double end) {
        _data.setSliderValues(start, end);
        _min->setText(_data.label_min());
        _max->setText(_data.label_max());
        if (_changed) {
            _changed();
        }
    });
    refresh();
}

QString AverageSlider::minText() const
{
    return _min ? _min->text() : QString();
}

QString AverageSlider::maxText() const
{
    return _max ? _max->text() : QString();
}

void AverageSlider::refresh()
{
    if (!_slider) {
        return;
    }
    _slider->setScale(_data.maximum(), static_cast<int>(_data.divisions()));
    _slider->setValues(_data.selectectedValues.first, _data.selectectedValues.second);
    _min->setText(_data.label_min());
    _max->setText(_data.label_max());
}

}  // namespace sorvan::plot
