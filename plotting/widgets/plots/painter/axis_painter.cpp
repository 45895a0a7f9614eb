#include "plotting/widgets/plots/painter/axis_painter.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

namespace sorvan::plot {

namespace {

// A text laid out between a least and a greatest width; longer texts end with an ellipsis
// rather than wrap onto a line the strip has no room for.
struct LaidOutText
{
    QString text;
    double width = 0.0;
    double height = 0.0;
};

LaidOutText layOut(const QString& text, const QFont& font, double minWidth, double maxWidth)
{
    const QFontMetricsF metrics(font);
    LaidOutText out;
    out.text = text;
    double advance = metrics.horizontalAdvance(text);
    if (advance > maxWidth) {
        out.text = metrics.elidedText(text, Qt::ElideRight, maxWidth);
        advance = metrics.horizontalAdvance(out.text);
    }
    out.width = std::clamp(std::ceil(advance), minWidth, maxWidth);
    out.height = std::ceil(metrics.height());
    return out;
}

void drawText(QPainter& painter, const QString& text, const QFont& font, const QRectF& rect)
{
    if (text.isEmpty()) {
        return;
    }
    painter.setFont(font);
    // A pixel of slack: the laid-out width is the advance rounded up, which anti-aliased glyph
    // edges may pass.
    painter.drawText(rect.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     text);
}

QPen axisPen(const PlotTextStyles& styles)
{
    QPen pen(styles.text, 1.5);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

QString title(const AxisData& axis)
{
    return axis.name + QStringLiteral(" (") + axis.unit + QStringLiteral(")");
}

// The title and the offset label share one line. On a strip too short for both side by side,
// the title gives way: it moves towards the start of the strip, and is shortened only when even
// that leaves too little room, so the two never overlap and neither leaves the strip. `start` and
// `end` are the strip's ends along the line, `title` starts centred, the offset label ends at
// `end`.
void keepTitleClear(LaidOutText& title, double& titleLeft, const LaidOutText& offset, double start,
                    double end, const QFont& titleFont)
{
    constexpr double kGap = 8;
    const double limit = offset.text.isEmpty() ? end : end - offset.width - kGap;
    if (titleLeft >= start && titleLeft + title.width <= limit) {
        return;
    }
    if (limit - start < title.width) {
        title = layOut(title.text, titleFont, 0, std::max(0.0, limit - start));
    }
    titleLeft = std::clamp(titleLeft, start, std::max(start, limit - title.width));
}

// A tick is drawn only inside its strip (with half a pixel for rounding): the tick algorithm's
// tolerance grows with the values, so far from zero it gives ticks well past the visible end.
bool insideStrip(double position, double length)
{
    return position >= -0.5 && position <= length + 0.5;
}

// Labels are placed in tick order; one that would overlap a label placed before it is left out
// (its tick mark stays), so no two labels of a strip are ever drawn over each other.
void addTick(AxisLayout& layout, double position, const QString& label, const QRectF& rect)
{
    for (const AxisLayout::Tick& placed : layout.ticks) {
        if (!placed.label.isEmpty() && placed.labelRect.intersects(rect)) {
            layout.ticks.push_back({position, QString(), QRectF()});
            return;
        }
    }
    layout.ticks.push_back({position, label, rect});
}

}  // namespace

AxisPainter::AxisPainter(std::shared_ptr<AxisData> axisData, SharedTransform transform,
                         PlotTextStyles styles)
    : _axisData(std::move(axisData)), _transform(std::move(transform)), _styles(std::move(styles))
{}

AxisLayout XAxisPainter::layout(QSizeF size) const
{
    const double w = size.width();
    AxisData& axis = *_axisData;
    AxisLayout out;
    for (auto& [p, label] :
         axis.generateTicks(w, _transform->scaleX(), -_transform->translateX())) {
        if (!insideStrip(p, w)) {
            continue;
        }
        const LaidOutText t = layOut(label, _styles.small, 10, 100);
        double left = p - t.width / 2;
        if (left < 0) {
            left = 0;
        } else if (p + t.width > w) {
            left = p - t.width;
        }
        addTick(out, p, t.text, QRectF(left, 3, t.width, t.height));
    }
    LaidOutText name = layOut(title(axis), _styles.large, 10, 300);
    const LaidOutText offset = layOut(axis.offsetLabel, _styles.medium, 10, 300);
    double titleLeft = w / 2 - name.width / 2;
    keepTitleClear(name, titleLeft, offset, 0, w, _styles.large);
    out.title = name.text;
    out.titleRect = QRectF(titleLeft, 20, name.width, name.height);
    out.offsetLabel = offset.text;
    out.offsetRect = QRectF(w - offset.width, 20, offset.width, offset.height);
    return out;
}

void XAxisPainter::paint(QPainter& painter, QSizeF size) const
{
    const AxisLayout l = layout(size);
    painter.setPen(axisPen(_styles));
    for (const AxisLayout::Tick& tick : l.ticks) {
        painter.drawLine(QPointF(tick.position, 0), QPointF(tick.position, 5));
        drawText(painter, tick.label, _styles.small, tick.labelRect);
    }
    drawText(painter, l.title, _styles.large, l.titleRect);
    drawText(painter, l.offsetLabel, _styles.medium, l.offsetRect);
}

AxisLayout YAxisPainter::layout(QSizeF size) const
{
    const double w = size.width();
    const double h = size.height();
    AxisData& axis = *_axisData;
    AxisLayout out;
    for (auto& [p, label] :
         axis.generateTicks(h, _transform->scaleY(), _transform->translateY(), true)) {
        if (!insideStrip(p, h)) {
            continue;
        }
        const LaidOutText t = layOut(label, _styles.small, 10, 50);
        double top = p - t.height / 2;
        if (top < 0) {
            top = 0;
        } else if (p + t.height / 2 > h) {
            top = p - t.height;
        }
        addTick(out, p, t.text, QRectF(w - 10 - t.width, top, t.width, t.height));
    }
    LaidOutText name = layOut(title(axis), _styles.large, 10, 300);
    const LaidOutText offset = layOut(axis.offsetLabel, _styles.medium, 10, 300);
    // In the turned frame the strip runs from -h (its bottom) to 0 (its top).
    double titleLeft = -h / 2 - name.width / 2;
    keepTitleClear(name, titleLeft, offset, -h, 0, _styles.large);
    out.title = name.text;
    out.titleRect = QRectF(titleLeft, 0, name.width, name.height);
    out.offsetLabel = offset.text;
    out.offsetRect = QRectF(-offset.width, 0, offset.width, offset.height);
    return out;
}

void YAxisPainter::paint(QPainter& painter, QSizeF size) const
{
    const AxisLayout l = layout(size);
    painter.setPen(axisPen(_styles));
    for (const AxisLayout::Tick& tick : l.ticks) {
        painter.drawLine(QPointF(size.width() - 5, tick.position),
                         QPointF(size.width(), tick.position));
        drawText(painter, tick.label, _styles.small, tick.labelRect);
    }
    // Text runs upwards along the strip.
    painter.rotate(-90.0);
    drawText(painter, l.title, _styles.large, l.titleRect);
    drawText(painter, l.offsetLabel, _styles.medium, l.offsetRect);
}

AxisStrip::AxisStrip(Orientation orientation, std::shared_ptr<AxisData> axisData,
                     SharedTransform transform, QWidget* parent)
    : QWidget(parent),
      _orientation(orientation),
      _axisData(std::move(axisData)),
      _transform(std::move(transform))
{
    if (orientation == Orientation::horizontal) {
        setFixedHeight(kHorizontalHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(kVerticalWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void AxisStrip::setAxis(std::shared_ptr<AxisData> axisData, SharedTransform transform)
{
    _axisData = std::move(axisData);
    _transform = std::move(transform);
    update();
}

void AxisStrip::paintEvent(QPaintEvent*)
{
    if (!_axisData || !_transform) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const PlotTextStyles styles = plotTextStyles(*this);
    if (_orientation == Orientation::horizontal) {
        XAxisPainter(_axisData, _transform, styles).paint(painter, size());
    } else {
        YAxisPainter(_axisData, _transform, styles).paint(painter, size());
    }
}

AxisStrip* xAxis(std::shared_ptr<AxisData> axisData, SharedTransform transform, QWidget* parent)
{
    return new AxisStrip(AxisStrip::Orientation::horizontal, std::move(axisData),
                         std::move(transform), parent);
}

AxisStrip* yAxis(std::shared_ptr<AxisData> axisData, SharedTransform transform, QWidget* parent)
{
    return new AxisStrip(AxisStrip::Orientation::vertical, std::move(axisData),
                         std::move(transform), parent);
}

}  // namespace sorvan::plot
