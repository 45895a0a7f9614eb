#include "plotting/widgets/colour_bar/color_bar_widget.h"

#include <QPainter>

#include "plotting/widgets/colour_bar/gestures/cbar_gestures_detector.h"
#include "plotting/widgets/colour_bar/painters/cbar_painter.h"

namespace sorvan::plot {

namespace {

bool darkTheme(const QWidget& widget)
{
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

ColorBarWidget::ColorBarWidget(QSize size, CBarData* cBarData, QWidget* parent)
    : QWidget(parent),
      _size(size),
      _gestures(new CBarGesturesDetector(this, nullptr, [this] { callUpdate(); }))
{
    setFixedSize(size);
    setModel(cBarData);
}

void ColorBarWidget::setModel(CBarData* cBarData)
{
    _cBarData = cBarData;
    if (_cBarData && _cBarData->handles().empty()) {
        _cBarData->setHandlesSilently(returnSettings2DDefault().handles);
    }
    _gestures->setModel(cBarData);
}

void ColorBarWidget::setBarSize(QSize size)
{
    if (size == _size) {
        return;
    }
    _size = size;
    setFixedSize(size);
    updateGeometry();
}

void ColorBarWidget::paintEvent(QPaintEvent*)
{
    if (!_cBarData) {
        return;
    }
    QPainter painter(this);
    CBarPainter(*_cBarData, CBarTheme{plotTextStyles(*this), darkTheme(*this)})
        .paint(painter, QSizeF(size()));
}

}  // namespace sorvan::plot
