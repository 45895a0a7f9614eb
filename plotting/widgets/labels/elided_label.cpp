#include "plotting/widgets/labels/elided_label.h"

#include <algorithm>

namespace sorvan::plot {

namespace {

constexpr int kMinimumCharacters = 3;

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
    return {fontMetrics().horizontalAdvance(_full) + m.left() + m.right() + 2 * margin(),
            QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const int few = fontMetrics().horizontalAdvance(_full.left(kMinimumCharacters) + QChar(0x2026));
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
