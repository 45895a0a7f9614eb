#pragma once

#include <QWidget>

namespace sorvan::plot {

class PlotIconButton;

// The row below a graph's plot: "Plot settings", "Reset Plot", "Save image to clipboard" and
// "FFT" as icon buttons (icon size 18) from the left, then free space.
class GraphToolbar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 40;

    explicit GraphToolbar(QWidget* parent = nullptr);

    PlotIconButton* settingsButton() const noexcept { return _settings; }
    PlotIconButton* resetButton() const noexcept { return _reset; }
    PlotIconButton* imageButton() const noexcept { return _image; }
    PlotIconButton* fftButton() const noexcept { return _fft; }

signals:
    void settingsPressed();
    void resetPressed();
    void imagePressed();
    void fftPressed();

private:
    PlotIconButton* _settings;
    PlotIconButton* _reset;
    PlotIconButton* _image;
    PlotIconButton* _fft;
};

}  // namespace sorvan::plot
