/*
 * Draws two kinds of chip by hand with the current colour scheme. FilterChip is a button whose
 * selected state is fixed at construction and changes only when a new chip is built. It sizes
 * itself to its full text and elides the text only when it is given less room. DeletableChip pairs
 * an elided label with an IconButton whose click is forwarded as deleteRequested. It keeps the
 * full bounded text in its tool tip, which text() returns.
 */
#include "app/browser/searchbar/chips.h"

#include "app/shell/icons.h"
#include "app/shell/theme_palette.h"
#include "common/bounded_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace sorvan::app {

namespace {

// Corner radius shared by both chip kinds.
constexpr int kChipRadius = 8;
constexpr int kChipPadding = 12;
constexpr int kChipHeight = 30;
// Widest a DeletableChip label may be before it is elided.
constexpr int kMaxLabelWidth = 160;

// Takes the colour by value, so the caller's colour keeps its alpha.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

}  // namespace

FilterChip::FilterChip(const QString& label, bool selected, QWidget* parent)
    : QAbstractButton(parent), _selected(selected)
{
    // Values of the service, laid out by every size hint and paint: bounded.
    setText(boundedText(label));
    setToolTip(text());
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click does not move keyboard focus onto the chip.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FilterChip::sizeHint() const
{
    // A pixel of slack: the advance is rounded, the elision measures exactly.
    return {fontMetrics().horizontalAdvance(text()) + 2 * kChipPadding + 2, kChipHeight};
}

void FilterChip::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = currentColorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset puts the antialiased one-pixel outline on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The selected fill is the on-surface colour at 15 % over the unselected one.
    p.setPen(QPen(_selected ? Qt::transparent : c.outlineVariant, 1));
    p.setBrush(c.onInverseSurface);
    p.drawRoundedRect(box, kChipRadius, kChipRadius);
    if (_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c.onSurface, 0.15));
        p.drawRoundedRect(box, kChipRadius, kChipRadius);
    }
    // The hover or focus tint is laid over whatever fill the state gave, so on a selected chip it
    // stacks on the selected tint.
    if (underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c.onSurface, 0.06));
        p.drawRoundedRect(box, kChipRadius, kChipRadius);
    }
    p.setPen(c.onSurface);
    const int room = width() - 2 * kChipPadding;
    // Elided only when the chip is narrower than its size hint, for example when the flow layout
    // bounds it to a narrow area.
    const QString label = fontMetrics().horizontalAdvance(text()) <= room
                              ? text()
                              : fontMetrics().elidedText(text(), Qt::ElideRight, room);
    p.drawText(rect(), Qt::AlignCenter, label);
}

DeletableChip::DeletableChip(const QString& label, QWidget* parent) : QFrame(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 2, 0);
    row->setSpacing(5);
    _label = new QLabel(this);
    _label->setTextFormat(Qt::PlainText);
    QFont font = _label->font();
    font.setPixelSize(12);
    _label->setFont(font);
    // Long values are shortened so a chip always fits the narrowest panel; the tool tip has all.
    const QString bounded = boundedText(label);
    // Elided to at most 160 pixels, so the label no longer holds the full value; text() reads the
    // tool tip instead.
    _label->setText(QFontMetrics(font).elidedText(bounded, Qt::ElideRight, kMaxLabelWidth));
    _label->setToolTip(bounded);
    _delete = new IconButton(IconKind::close, QStringLiteral("Delete"), this);
    _delete->setIconSize(13);
    _delete->setFixedSize(22, 22);
    row->addWidget(_label);
    row->addWidget(_delete);
    // Four pixels of height are left around the 22-pixel delete button.
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(_delete, &QToolButton::clicked, this, &DeletableChip::deleteRequested);
}

QString DeletableChip::text() const
{
    return _label->toolTip();
}

void DeletableChip::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = currentColorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(c.outlineVariant, 1));
    p.setBrush(c.onInverseSurface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kChipRadius, kChipRadius);
}

}  // namespace sorvan::app
