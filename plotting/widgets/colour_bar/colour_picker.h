#pragma once

#include <array>

#include <QWidget>

#include "plotting/core/colour_bar/colour_interpolation.h"

class QSlider;

namespace sorvan::plot {

// The slider colour picker of a colour handle: three rows (R, G and B), each a one-letter label
// and the channel's slider from 0 to 255, in the overlay box; no alpha slider, no preview, no
// value text. Reports every change with the handle's alpha kept. Leaving it emits closeRequested.
// 222 px wide with its border.
class ColourPicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 222;
    static constexpr int kRowWidth = 220;
    static constexpr int kRowsHeight = 130;  // three rows of 43 1/3 px
    static constexpr int kSpace = 20;
    static constexpr int kHeight = kSpace + kRowsHeight + kSpace + 2;

    explicit ColourPicker(ArgbColour colour, QWidget* parent = nullptr);

    ArgbColour colour() const noexcept { return _colour; }
    // Sets one channel (0 red, 1 green, 2 blue) as a user's drag would.
    void setChannel(int channel, int value);
    QSlider* slider(int channel) const { return _sliders[static_cast<std::size_t>(channel)]; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    void colourChanged(sorvan::plot::ArgbColour colour);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void channelMoved();

    ArgbColour _colour;
    std::array<QSlider*, 3> _sliders{};
};

}  // namespace sorvan::plot
