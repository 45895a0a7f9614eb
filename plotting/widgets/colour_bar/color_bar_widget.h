#pragma once

#include <QPointer>
#include <QWidget>

#include "plotting/core/colour_bar/cbar_data.h"

namespace sorvan::plot {

class CBarGesturesDetector;

// The colour bar beside a colour-mesh image, in a box 70 px wide: the value histogram with the
// colour limits, the gradient of the handles and the end values with the title (CBarPainter),
// under its gesture layer. The widget is wider than the box where the end values need it, so
// that no digit is cut off; the box keeps its geometry. A model without handles gets the default
// colour map, silently. It repaints after every change of its gesture layer; the model itself is
// not watched (the image is its listener).
class ColorBarWidget : public QWidget
{
    Q_OBJECT

public:
    ColorBarWidget(QSize size, CBarData* cBarData, QWidget* parent = nullptr);
    ~ColorBarWidget() override;

    void setModel(CBarData* cBarData);
    CBarData* model() const { return _cBarData; }
    void setBarSize(QSize size);

    CBarGesturesDetector* gestures() const noexcept { return _gestures; }

    // Repaints the bar.
    void callUpdate() { update(); }

    // The box the bar is drawn in, (70, H).
    QSize barSize() const noexcept { return _size; }
    QSize sizeHint() const override;
    // Widens or narrows the widget to the end values of the model (after new data).
    void fitWidth();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize _size;
    QPointer<CBarData> _cBarData;
    CBarGesturesDetector* _gestures;
};

}  // namespace sorvan::plot
