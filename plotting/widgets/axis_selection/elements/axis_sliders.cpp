#include "plotting/widgets/axis_selection/elements/axis_sliders.h"

#include <algorithm>
#include <utility>

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "common/wrapped_lines.h"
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

// The two end labels of an average: side by side with 12 px margins while both fit on one line,
// else each on its own line (the start at the left above, the end at the right below), and a
// label wider than the menu wraps onto further lines: no text is cut.
class RangeLabels : public QWidget
{
public:
    static constexpr int kMargin = 12;
    static constexpr int kGap = 8;

    explicit RangeLabels(QWidget* parent) : QWidget(parent)
    {
        setFont(plotTextStyles(*parent).small);
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setTexts(const QString& start, const QString& end)
    {
        if (start == _start && end == _end) {
            return;
        }
        const int before = heightForWidth(width());
        _start = start;
        _end = end;
        setToolTip(_start + QStringLiteral(" .. ") + _end);
        if (heightForWidth(width()) != before) {
            updateGeometry();
        }
        update();
    }
    const QString& start() const noexcept { return _start; }
    const QString& end() const noexcept { return _end; }

    bool stacked(int width) const
    {
        const QFontMetrics m = fontMetrics();
        return m.horizontalAdvance(_start) + kGap + m.horizontalAdvance(_end) > room(width);
    }
    // The lines of the start label, then those of the end label (one line for both side by side).
    std::pair<QStringList, QStringList> lines(int width) const
    {
        if (!stacked(width)) {
            return {{_start}, {_end}};
        }
        return {wrappedLines(_start, font(), room(width)), wrappedLines(_end, font(), room(width))};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (!stacked(width)) {
            return fontMetrics().height();
        }
        const auto [start, end] = lines(width);
        return fontMetrics().height() * static_cast<int>(start.size() + end.size());
    }
    QSize sizeHint() const override { return {0, heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const int line = fontMetrics().height();
        const QRect area = rect().adjusted(kMargin, 0, -kMargin, 0);
        const auto [start, end] = lines(width());
        int y = 0;
        for (const QString& text : start) {
            p.drawText(QRect(area.left(), y, area.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                       text);
            y += line;
        }
        if (!stacked(width())) {
            y = 0;
        }
        for (const QString& text : end) {
            p.drawText(QRect(area.left(), y, area.width(), line), Qt::AlignRight | Qt::AlignVCenter,
                       text);
            y += line;
        }
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (heightForWidth(width()) != height()) {
            updateGeometry();
        }
    }

private:
    static int room(int width) { return width - 2 * kMargin; }

    QString _start;
    QString _end;
};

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
    _labels = new RangeLabels(this);
    column->addWidget(_labels);
    _slider = new MenuSlider(MenuSlider::Mode::range, this);
    _slider->setIndicator(
        [this](int thumb) { return thumb == 0 ? _data.label_min() : _data.label_max(); });
    column->addWidget(_slider);
    connect(_slider, &MenuSlider::moved, this, [this](double start, double end) {
        _data.setSliderValues(start, end);
        _labels->setTexts(_data.label_min(), _data.label_max());
        if (_changed) {
            _changed();
        }
    });
    refresh();
}

QString AverageSlider::minText() const
{
    return _labels ? _labels->start() : QString();
}

QString AverageSlider::maxText() const
{
    return _labels ? _labels->end() : QString();
}

void AverageSlider::refresh()
{
    if (!_slider) {
        return;
    }
    _slider->setScale(_data.maximum(), static_cast<int>(_data.divisions()));
    _slider->setValues(_data.selectectedValues.first, _data.selectectedValues.second);
    _labels->setTexts(_data.label_min(), _data.label_max());
}

}  // namespace sorvan::plot
