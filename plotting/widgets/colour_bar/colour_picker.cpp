/*
 * Builds the handle's R, G and B sliders in a grid inside the shared overlay box and reports each
 * new colour. Every slider change goes through channelMoved, which rebuilds the colour from the
 * three slider values with the starting alpha.
 */
#include "plotting/widgets/colour_bar/colour_picker.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>

#include "plotting/widgets/colour_bar/cmap_selection_menu.h"

namespace sorvan::plot {

ColourPicker::ColourPicker(ArgbColour colour, QWidget* parent) : QWidget(parent), _colour(colour)
{
    setFixedSize(kWidth, kHeight);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(1, 1 + kSpace, 1, 1 + kSpace);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    const QString letters[] = {QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")};
    // The sliders start at the handle's own channels.
    const int values[] = {redOf(colour), greenOf(colour), blueOf(colour)};
    QFont letterFont = font();
    letterFont.setPixelSize(16);
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(letters[i], this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(letterFont);
        label->setContentsMargins(10, 0, 10, 0);
        label->setAlignment(Qt::AlignCenter);
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(0, 255);
        slider->setValue(values[i]);
        // Without focus the sliders take no keys, so the picker changes only by the pointer.
        slider->setFocusPolicy(Qt::NoFocus);
        connect(slider, &QSlider::valueChanged, this, [this] { channelMoved(); });
        _sliders[static_cast<std::size_t>(i)] = slider;
        grid->addWidget(label, i, 0);
        grid->addWidget(slider, i, 1);
        // 130 px do not split evenly: 130 / 3 gives 43, and the first row takes one more, so the
        // rows are 44, 43 and 43 px.
        grid->setRowMinimumHeight(i, kRowsHeight / 3 + (i == 0 ? 1 : 0));
    }
    grid->setColumnStretch(1, 1);
    // The margins that apply: 1 px border at the left, 11 px at the right, and kSpace plus the
    // border above and below the rows.
    grid->setContentsMargins(1, 1 + kSpace, 11, 1 + kSpace);
}

void ColourPicker::setChannel(int channel, int value)
{
    // Channels other than 0 to 2 are ignored; setValue fires valueChanged, so the colour is
    // reported as after a drag.
    if (channel >= 0 && channel < 3) {
        _sliders[static_cast<std::size_t>(channel)]->setValue(value);
    }
}

void ColourPicker::channelMoved()
{
    const ArgbColour next =
        argb(alphaOf(_colour), _sliders[0]->value(), _sliders[1]->value(), _sliders[2]->value());
    // Emits only on a real change, so setting a slider to its current value reports nothing.
    if (next != _colour) {
        _colour = next;
        emit colourChanged(_colour);
    }
}

void ColourPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintOverlayBox(painter, rect(), palette().color(QPalette::Window));
}

void ColourPicker::leaveEvent(QEvent*)
{
    // The owner closes the picker; the picker does not hide itself.
    emit closeRequested();
}

}  // namespace sorvan::plot
