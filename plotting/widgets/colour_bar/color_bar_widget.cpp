/*
 * Sizes and paints the colour bar: the model's end labels can widen the widget beyond the bar's
 * box, and fitWidth fixes the widget at that width whenever the model, the box or the font
 * changes. The gesture layer, created first, receives every model the widget gets and triggers a
 * repaint through callUpdate.
 */
#include "plotting/widgets/colour_bar/color_bar_widget.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>

#include "plotting/widgets/colour_bar/gestures/cbar_gestures_detector.h"
#include "plotting/widgets/colour_bar/painters/cbar_painter.h"

namespace sorvan::plot {

namespace {

bool darkTheme(const QWidget& widget)
{
    // A dark window background (lightness below 128 of 255) selects the dark painting theme.
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

ColorBarWidget::ColorBarWidget(QSize size, CBarData* cBarData, QWidget* parent)
    : QWidget(parent),
      _size(size),
      _gestures(new CBarGesturesDetector(this, nullptr, [this] { callUpdate(); }))
{
    setModel(cBarData);
}

// The gesture layer goes while the bar is still whole: closing its overlay must not reach a
// half-destroyed widget.
ColorBarWidget::~ColorBarWidget()
{
    delete _gestures;
    _gestures = nullptr;
}

QSize ColorBarWidget::sizeHint() const
{
    double width = _size.width();
    if (_cBarData) {
        // The labels' width depends on the font and the model's end values; the box width is the
        // floor.
        width =
            std::max(width, cBarLabelsWidth(*_cBarData, CBarTheme{plotTextStyles(*this), false}));
    }
    return {static_cast<int>(std::ceil(width)), _size.height()};
}

void ColorBarWidget::fitWidth()
{
    const QSize hint = sizeHint();
    // A fixed size keeps layouts from stretching or squeezing the widget; updateGeometry lets the
    // layout take in the new hint.
    if (hint != size() || minimumSize() != hint) {
        setFixedSize(hint);
        updateGeometry();
    }
}

void ColorBarWidget::changeEvent(QEvent* event)
{
    // A new font changes the labels' width.
    if (event->type() == QEvent::FontChange) {
        fitWidth();
    }
    QWidget::changeEvent(event);
}

void ColorBarWidget::setModel(CBarData* cBarData)
{
    _cBarData = cBarData;
    if (_cBarData && _cBarData->handles().empty()) {
        // The default map is set without a signal, so opening a model emits nothing.
        _cBarData->setHandlesSilently(returnSettings2DDefault().handles);
    }
    _gestures->setModel(cBarData);
    fitWidth();
}

void ColorBarWidget::setBarSize(QSize size)
{
    if (size == _size) {
        return;
    }
    _size = size;
    fitWidth();
}

void ColorBarWidget::paintEvent(QPaintEvent*)
{
    if (!_cBarData) {
        return;
    }
    QPainter painter(this);
    // Paints only into the box of _size; any extra width is room for the labels.
    CBarPainter(*_cBarData, CBarTheme{plotTextStyles(*this), darkTheme(*this)})
        .paint(painter, QSizeF(_size));
}

}  // namespace sorvan::plot
