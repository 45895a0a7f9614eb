/*
 * Paints the two lines of the cursor read-out and repaints whenever the shared CursorPosition
 * changes value. The text is rebuilt at every paint from the current position and the axes'
 * valueToLabel, so new axes from setAxes take effect on the next repaint. Each line is elided to
 * the widget's fixed width, and nothing is painted while both lines are empty.
 */
#include "plotting/widgets/plots/cursor_tracker.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "plotting/widgets/plot_style.h"

namespace sorvan::plot {

CursorTracker::CursorTracker(CursorPosition* cursorPosition, std::shared_ptr<AxisData> xAxisData,
                             std::shared_ptr<AxisData> yAxisData, QWidget* parent)
    : QWidget(parent),
      _cursorPosition(cursorPosition),
      _xAxisData(std::move(xAxisData)),
      _yAxisData(std::move(yAxisData))
{
    setFixedSize(kWidth, kHeight);
    if (cursorPosition != nullptr) {
        // qOverload selects the overload of update() that takes no arguments, since
        // QWidget::update is overloaded.
        connect(cursorPosition, &CursorPosition::valueChanged, this, qOverload<>(&QWidget::update));
    }
}

void CursorTracker::setAxes(std::shared_ptr<AxisData> xAxisData,
                            std::shared_ptr<AxisData> yAxisData)
{
    _xAxisData = std::move(xAxisData);
    _yAxisData = std::move(yAxisData);
    update();
}

QString CursorTracker::xLine() const
{
    // A missing position or axis, or an x that is NaN, gives an empty line.
    if (!_cursorPosition || !_xAxisData || std::isnan(_cursorPosition->value().x())) {
        return {};
    }
    return QStringLiteral(" x : ") + _xAxisData->valueToLabel(_cursorPosition->value().x());
}

QString CursorTracker::yLine() const
{
    if (!_cursorPosition || !_yAxisData || std::isnan(_cursorPosition->value().x())) {
        return {};
    }
    return QStringLiteral(" y : ") + _yAxisData->valueToLabel(_cursorPosition->value().y());
}

void CursorTracker::paintEvent(QPaintEvent*)
{
    const QString x = xLine();
    const QString y = yLine();
    if (x.isEmpty() && y.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = plotTextStyles(*this).medium;
    // A fixed 10 px, smaller than the 12 px of the medium style, so that both lines fit in the 40
    // px height.
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(plotTextStyles(*this).text);
    const QFontMetricsF metrics(font);
    // Rounded up, so that the two stacked line boxes start on whole pixels and do not overlap.
    const double lineHeight = std::ceil(metrics.height());
    // Laid out from the bottom up: the y line at the bottom, the x line above it.
    const QRectF yRect(0, height() - lineHeight, width(), lineHeight);
    const QRectF xRect(0, height() - 2 * lineHeight, width(), lineHeight);
    const auto flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // Elided to the widget's 70 px; a long value ends in an ellipsis instead of running past the
    // edge.
    painter.drawText(xRect, flags, metrics.elidedText(x, Qt::ElideRight, width()));
    painter.drawText(yRect, flags, metrics.elidedText(y, Qt::ElideRight, width()));
}

}  // namespace sorvan::plot
