/*
 * Small building blocks for the administration forms: hint fields, captioned fields, on/off
 * switches, a password eye, a fading label, a card frame and layout helpers. ToggleSwitch and
 * CardFrame take their colours from the current colour scheme at every paint, tonalAddButton fixes
 * them into its style sheet when made, and HintLineEdit sets only sizes and borders. clearLayout
 * and setScrollContent let a form be rebuilt from inside one of its own handlers by deferring
 * deletion and keeping backgrounds see-through.
 */
#include "app/admin/form_widgets.h"

#include "app/shell/icons.h"
#include "app/shell/theme_palette.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sorvan::app {

namespace {

QString css(const QColor& c)
{
    // The "#rrggbb" form; alpha is dropped.
    return c.name(QColor::HexRgb);
}

// Moves each channel `amount` of the way from `base` to `over`; example: red 0.2 towards 1.0 by
// 0.05 gives 0.24. The result is opaque.
QColor mixed(const QColor& base, const QColor& over, double amount)
{
    return QColor::fromRgbF(base.redF() + (over.redF() - base.redF()) * amount,
                            base.greenF() + (over.greenF() - base.greenF()) * amount,
                            base.blueF() + (over.blueF() - base.blueF()) * amount);
}

}  // namespace

HintLineEdit::HintLineEdit(const QString& hint, int pixelSize, Frame frame, QWidget* parent)
    : QLineEdit(parent), _pixelSize(pixelSize), _frame(frame)
{
    setPlaceholderText(hint);
    // A new field is empty and shows its hint, so it starts in italics before any text arrives.
    _italic = true;
    restyle();
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Restyles only when the field switches between empty and non-empty, not on every
        // keystroke.
        if (text.isEmpty() != _italic) {
            _italic = text.isEmpty();
            restyle();
        }
    });
}

void HintLineEdit::restyle()
{
    // Only sizes and borders here: the colours stay with the application's theme.
    QString sheet =
        QStringLiteral("QLineEdit { font-size: %1px; font-style: %2; padding: %3; ")
            .arg(_pixelSize)
            .arg(_italic ? QStringLiteral("italic") : QStringLiteral("normal"))
            .arg(_frame == Frame::none ? QStringLiteral("2px 0") : QStringLiteral("3px 2px"));
    if (_frame == Frame::none) {
        // The focus rule keeps a borderless field borderless while it has focus as well.
        sheet += QStringLiteral("border: none; } QLineEdit:focus { border: none; }");
    } else {
        sheet += QStringLiteral("}");
    }
    setStyleSheet(sheet);
}

LabelledField::LabelledField(const QString& label, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    _label = plainLabel(label, 12, this);
    // The caption takes the palette's placeholder colour, smaller than the field text.
    _label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(_label);
    _field = new QLineEdit(text, this);
    // The caption becomes the field's accessible name, since nothing else links the two.
    _field->setAccessibleName(label);
    layout->addWidget(_field);
}

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Fixed at the 44 x 24 of sizeHint.
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = currentColorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel on each side; with a height of 24 the track is 22 high and its radius 11,
    // so both ends are half circles.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    const bool on = isChecked();
    p.setPen(on ? QPen(Qt::NoPen) : QPen(c.outline, 2));
    p.setBrush(on ? c.primary : c.surfaceVariant);
    // When off, the track shrinks by another pixel per side so the 2-pixel outline stays inside
    // the widget.
    p.drawRoundedRect(track.adjusted(on ? 0 : 1, on ? 0 : 1, on ? 0 : -1, on ? 0 : -1), radius,
                      radius);
    // With a 22-pixel track the thumb is 16 across when on and 12 when off.
    const double thumb = on ? track.height() - 6 : track.height() - 10;
    // The thumb sits one radius in from the right end when on and from the left end when off.
    const QPointF centre(on ? track.right() - radius : track.left() + radius, track.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(on ? c.onPrimary : c.outline);
    p.drawEllipse(centre, thumb / 2, thumb / 2);
}

SwitchRow::SwitchRow(const QString& text, bool checked, int pixelSize, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    auto* label = plainLabel(text, pixelSize, this);
    layout->addWidget(label);
    layout->addStretch(1);
    _switch = new ToggleSwitch(this);
    _switch->setChecked(checked);
    _switch->setAccessibleName(text);
    layout->addWidget(_switch);
}

PasswordVisibility::PasswordVisibility(QLineEdit* field, bool hidden)
    : QObject(field), _field(field), _hidden(hidden)
{
    // Keeps on-screen keyboards from suggesting or capitalising what is typed.
    field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    _action = field->addAction(glyphIcon(IconKind::visibilityOff), QLineEdit::TrailingPosition);
    _action->setObjectName(QStringLiteral("passwordVisibility"));
    // Each click of the eye flips the state.
    connect(_action, &QAction::triggered, this, [this] { setHidden(!_hidden); });
    // Sets echo mode, icon and tool tip together so they agree from the start.
    setHidden(hidden);
}

void PasswordVisibility::setHidden(bool hidden)
{
    _hidden = hidden;
    _field->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    _action->setIcon(glyphIcon(hidden ? IconKind::visibilityOff : IconKind::visibility));
    _action->setToolTip(hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
}

FadeLabel::FadeLabel(const QString& text, int pixelSize, QWidget* parent)
    : QWidget(parent), _text(text)
{
    QFont f = font();
    f.setPixelSize(pixelSize);
    setFont(f);
    setToolTip(text);
    setAccessibleName(text);
    // May get less than its text: it fades out then.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FadeLabel::setColor(const QColor& color)
{
    _color = color;
    update();
}

QSize FadeLabel::sizeHint() const
{
    // The whole text's width; minimumSizeHint allows a width of zero, and any width in between
    // makes the end fade.
    return {fontMetrics().horizontalAdvance(_text), fontMetrics().height()};
}

QSize FadeLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void FadeLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // An invalid colour, also the initial one, means the palette's text colour.
    const QColor color = _color.isValid() ? _color : palette().color(QPalette::Text);
    const int textWidth = fontMetrics().horizontalAdvance(_text);
    if (textWidth <= width()) {
        p.setPen(color);
    } else {
        // The last 28 pixels fade from full colour to transparent; example: a width of 100 fades
        // from 72 to 100, and a width under 28 fades from 0.
        const double fadeFrom = std::max(0, width() - 28);
        QLinearGradient fade(fadeFrom, 0, width(), 0);
        QColor clear = color;
        clear.setAlpha(0);
        fade.setColorAt(0, color);
        fade.setColorAt(1, clear);
        p.setPen(QPen(QBrush(fade), 1));
    }
    // The rectangle is as wide as the text so drawText does not cut it; painting is clipped at the
    // widget's edge, where the fade has already ended.
    p.drawText(QRect(0, 0, std::max(textWidth, width()), height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _text);
}

CardFrame::CardFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("card"));
}

void CardFrame::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = currentColorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half-pixel insets give sharp antialiased edges; the extra pixel at the bottom leaves room
    // for the shadow shifted one pixel down.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    QColor shadow = c.shadow;
    // A stronger shadow in dark schemes.
    shadow.setAlphaF(c.isDark ? 0.45 : 0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawRoundedRect(card.translated(0, 1), 12, 12);
    // The card surface is tinted 5% towards the primary colour.
    p.setBrush(mixed(c.surface, c.primary, 0.05));
    p.drawRoundedRect(card, 12, 12);
}

QFrame* divider(QWidget* parent)
{
    // A plain horizontal line in the palette's Mid colour.
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel* plainLabel(const QString& text, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    return label;
}

QPushButton* tonalAddButton(const QString& text, QWidget* parent)
{
    const ColorScheme& c = currentColorScheme();
    auto* button = new QPushButton(glyphIcon(IconKind::add), text, parent);
    button->setObjectName(QStringLiteral("tonalButton"));
    // Never a dialog's default button: Enter in a field must not press it.
    button->setAutoDefault(false);
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    // The colours are written into the sheet when the button is made; a theme change later does
    // not alter this button.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background-color: %2; border: none;"
                       " border-radius: 18px; min-height: 36px; padding: 0 20px 0 14px;"
                       " font-size: 14px; font-weight: 500; }"
                       "QPushButton:hover { background-color: %3; }")
            .arg(css(c.onSecondaryContainer), css(c.secondaryContainer),
                 css(mixed(c.secondaryContainer, c.onSecondaryContainer, 0.08))));
    return button;
}

void clearLayout(QLayout* layout)
{
    // Takes the front item until none is left; each widget is hidden at once and deleted later, so
    // one whose signal started the rebuild still exists while its handler runs.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void setScrollContent(QScrollArea* scroll, QWidget* content)
{
    // Done here so callers need not remove the frame themselves.
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    // setWidget turns the fill on.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
}

QWidget* indented(QWidget* content, int left, int right)
{
    // Made without a parent; the caller's layout adopts it, and addWidget moves `content` into it.
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(left, 0, right, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return box;
}

}  // namespace sorvan::app
