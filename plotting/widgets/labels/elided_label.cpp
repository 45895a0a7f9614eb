#include "plotting/widgets/labels/elided_label.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>

namespace sorvan::plot {

namespace {

// The narrowest it asks to be, the same for every text so that no name changes a window's least
// width.
constexpr int kMinimumCharacters = 4;

}  // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    _full = text;
    setToolTip(text);
    // Cut once its layout has given it a width.
    if (isVisible()) {
        elide();
    } else {
        setText(text);
    }
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // Rounded up, as the cut measures the text to the fraction of a pixel.
    const int text = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(_full)));
    return {text + m.left() + m.right() + 2 * margin(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const int few = kMinimumCharacters * fontMetrics().averageCharWidth();
    return {std::min(sizeHint().width(), few + m.left() + m.right() + 2 * margin()),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    const QString shown =
        fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, contentsRect().width()));
    if (shown != text()) {
        setText(shown);
    }
}

}  // namespace sorvan::plot
