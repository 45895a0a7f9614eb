#include "plotting/widgets/axis_selection/elements/axis_sliders.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "common/wrapped_lines.h"
#include "plotting/core/utility/number_text.h"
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

// The two end labels of an average, in a room fixed by the widest label the axis can show, so
// that a drag to a longer value moves nothing below them (the slider under the pointer): side by
// side with 12 px margins when two of the widest fit on one line, else the start at the left in
// the upper rows and the end at the right in as many rows below, each wrapped inside the margins
// into at most the rows the widest needs. No text is cut.
class RangeLabels : public QWidget
{
public:
    static constexpr int kMargin = 12;
    static constexpr int kGap = 8;

    RangeLabels(const AverageSliderData& data, QWidget* parent) : QWidget(parent), _data(data)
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
        _start = start;
        _end = end;
        setToolTip(_start + QStringLiteral(" .. ") + _end);
        update();
    }
    const QString& start() const noexcept { return _start; }
    const QString& end() const noexcept { return _end; }

    bool stacked(int width) const { return 2 * widest().width + kGap > room(width); }
    // The rows each label may take when stacked.
    int rowsPerLabel(int width) const
    {
        int rows = 1;
        for (const QString& text : widest().texts) {
            rows = std::max(rows, static_cast<int>(wrappedLines(text, font(), room(width)).size()));
        }
        return rows;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int line = fontMetrics().height();
        return stacked(width) ? 2 * rowsPerLabel(width) * line : line;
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
        auto draw = [&](const QStringList& lines, int y, Qt::Alignment alignment) {
            for (const QString& text : lines) {
                p.drawText(QRect(area.left(), y, area.width(), line), alignment | Qt::AlignVCenter,
                           text);
                y += line;
            }
        };
        if (!stacked(width())) {
            draw({_start}, 0, Qt::AlignLeft);
            draw({_end}, 0, Qt::AlignRight);
            return;
        }
        draw(wrappedLines(_start, font(), room(width())), 0, Qt::AlignLeft);
        draw(wrappedLines(_end, font(), room(width())), rowsPerLabel(width()) * line,
             Qt::AlignRight);
    }
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange) {
            _widest.reset();
            updateGeometry();
        }
        QWidget::changeEvent(event);
    }

private:
    // The widest label of the axis: its width and the labels as wide (within half a pixel).
    struct Widest
    {
        qreal width = 0;
        QStringList texts;
    };

    static int room(int width) { return width - 2 * kMargin; }

    // Measured on first use: an axis whose average is never shown is never measured.
    const Widest& widest() const
    {
        if (!_widest) {
            _widest = measureWidest();
        }
        return *_widest;
    }

    // Every value of the axis is a label the drag can show. The numbers are summed from the
    // advances of their characters (a few distinct ones), and only the widest few are laid out
    // whole with the unit. An axis too long to read through on the window's thread at once gets
    // the room of the longest text any value can have.
    Widest measureWidest() const
    {
        const QFontMetricsF metrics(font());
        const QStringList numbers =
            _data.count() <= kMeasuredValues ? widestNumbers(metrics) : longestNumbers(metrics);
        Widest widest;
        for (const QString& number : numbers) {
            const QString text = number + QLatin1Char(' ') + _data.unit;
            widest.width = std::max(widest.width, metrics.horizontalAdvance(text));
            widest.texts << text;
        }
        return widest;
    }

    // Read through in about 6 ms at a load of 20 on 8 cores.
    static constexpr std::int64_t kMeasuredValues = 10000;

    QStringList widestNumbers(const QFontMetricsF& metrics) const
    {
        QHash<QChar, qreal> advances;
        constexpr qreal kSlack = 0.5;
        constexpr qsizetype kCandidates = 8;
        qreal widestNumber = -1;
        QStringList numbers;
        for (std::int64_t i = 0; i < _data.count(); ++i) {
            const QString number = defaultDecimalText(_data.valueAt(i));
            qreal width = 0;
            for (const QChar c : number) {
                auto it = advances.constFind(c);
                if (it == advances.constEnd()) {
                    it = advances.insert(c, metrics.horizontalAdvance(c));
                }
                width += *it;
            }
            if (width > widestNumber + kSlack) {
                widestNumber = width;
                numbers = {number};
            } else if (width >= widestNumber - kSlack && numbers.size() < kCandidates &&
                       !numbers.contains(number)) {
                numbers << number;
            }
        }
        return numbers;
    }

    // The shortest decimal text of a double has at most 17 digits: the longest forms are a
    // magnitude just above 1e-6 in fixed notation and one with a three-digit negative exponent,
    // each negative, written in the font's widest digit.
    static QStringList longestNumbers(const QFontMetricsF& metrics)
    {
        QChar digit = QLatin1Char('0');
        for (char c = '1'; c <= '9'; ++c) {
            if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(digit)) {
                digit = QLatin1Char(c);
            }
        }
        return {QStringLiteral("-0.00000") + QString(17, digit),
                QStringLiteral("-") + digit + QLatin1Char('.') + QString(16, digit) +
                    QStringLiteral("e-308")};
    }

    const AverageSliderData& _data;
    QString _start;
    QString _end;
    mutable std::optional<Widest> _widest;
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
    _labels = new RangeLabels(_data, this);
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
