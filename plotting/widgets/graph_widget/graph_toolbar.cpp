/*
 * Builds a fixed-height row of four icon buttons packed at the left and turns each button's
 * clicked signal into a signal of its own, so the owner connects to the toolbar and not to the
 * buttons.
 */
#include "plotting/widgets/graph_widget/graph_toolbar.h"

#include <QHBoxLayout>

#include "plotting/widgets/plot_icons.h"

namespace sorvan::plot {

namespace {

constexpr int kIconSize = 18;

}  // namespace

GraphToolbar::GraphToolbar(QWidget* parent)
    : QWidget(parent),
      _settings(
          new PlotIconButton(PlotIcon::settings, QStringLiteral("Plot settings"), kIconSize, this)),
      _reset(
          new PlotIconButton(PlotIcon::fitScreen, QStringLiteral("Reset Plot"), kIconSize, this)),
      _image(new PlotIconButton(PlotIcon::image, QStringLiteral("Save image to clipboard"),
                                kIconSize, this)),
      _fft(new PlotIconButton(PlotIcon::equalizer, QStringLiteral("FFT"), kIconSize, this))
{
    // The graph takes kHeight off its own height to get the plot's room, so the row must keep
    // exactly this height.
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    for (PlotIconButton* b : {_settings, _reset, _image, _fft}) {
        row->addWidget(b, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, keeping the buttons packed at the left whatever the
    // tile's width.
    row->addStretch(1);
    connect(_settings, &PlotIconButton::clicked, this, &GraphToolbar::settingsPressed);
    connect(_reset, &PlotIconButton::clicked, this, &GraphToolbar::resetPressed);
    connect(_image, &PlotIconButton::clicked, this, &GraphToolbar::imagePressed);
    connect(_fft, &PlotIconButton::clicked, this, &GraphToolbar::fftPressed);
}

}  // namespace sorvan::plot
