/*
 * Wraps plain text to the label's current width with wrappedLines and paints the resulting lines
 * itself, so that size hints and painting come from the same wrapping rather than from QLabel's
 * own. sizeHint picks a width from the widest source line, capped at about sixty average
 * characters, and heightForWidth turns any width into a line count times the line spacing.
 * paintEvent draws that same list of lines as one block, placed by the label's alignment.
 */
#include "plotting/widgets/labels/message_label.h"

#include <algorithm>

#include <QPainter>

#include "common/wrapped_lines.h"

namespace sorvan::plot {

namespace {

// Lines a message label asks for when it may choose: about as wide as a page's line of text.
constexpr int kPreferredCharacters = 60;
// The narrowest a message label asks to be.
constexpr int kMinimumCharacters = 6;

}  // namespace

MessageLabel::MessageLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void MessageLabel::setMessage(const QString& text, const QString& toolTip)
{
    setText(text);
    setToolTip(toolTip.isEmpty() ? text : toolTip);
}

QStringList MessageLabel::lines(int width) const
{
    const QMargins m = contentsMargins();
    // The text width is the widget width less the contents margins and the margin on both sides,
    // so heightForWidth, sizeHint and paintEvent all measure the lines that are painted.
    return wrappedLines(text(), font(), width - m.left() - m.right() - 2 * margin());
}

int MessageLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // Example: three wrapped lines at a line spacing of 16 px, with no margins, ask for 48 px.
    return static_cast<int>(lines(width).size()) * fontMetrics().lineSpacing() + m.top() +
           m.bottom() + 2 * margin();
}

QSize MessageLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int frame = m.left() + m.right() + 2 * margin();
    int widest = 0;
    for (const QString& line : text().split(QLatin1Char('\n'))) {
        widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    }
    // A message whose longest line is narrower than sixty average characters asks for exactly that
    // width; a longer one asks for the cap and wraps.
    const int width =
        std::min(widest, kPreferredCharacters * fontMetrics().averageCharWidth()) + frame;
    return {width, heightForWidth(width)};
}

QSize MessageLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const int width =
        std::min(sizeHint().width(), kMinimumCharacters * fontMetrics().averageCharWidth() +
                                         m.left() + m.right() + 2 * margin());
    // The minimum height is one line, however long the text.
    return {width, fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin()};
}

void MessageLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QStringList shown = lines(width());
    const int step = fontMetrics().lineSpacing();
    const int block = static_cast<int>(shown.size()) * step;
    int y = area.top();
    // Centring and bottom alignment only move the block down while it fits; a block taller than
    // the area starts at the top.
    if (alignment() & Qt::AlignVCenter) {
        y += std::max(0, (area.height() - block) / 2);
    } else if (alignment() & Qt::AlignBottom) {
        y += std::max(0, area.height() - block);
    }
    const Qt::Alignment across = alignment() & Qt::AlignHorizontal_Mask;
    for (const QString& line : shown) {
        painter.drawText(QRect(area.left(), y, area.width(), step), across | Qt::AlignVCenter,
                         line);
        y += step;
    }
}

}  // namespace sorvan::plot
