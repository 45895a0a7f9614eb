/*
 * Turns a finished PixelImage into a QImage that shares its buffer, and shows that image scaled by
 * the shared view transform. ColorMap listens to an ImageData stream. Each arrival stores the
 * QImage and the buffer pointer, hides the loading and error overlays and repaints, and a counter
 * drops the arrivals of a stream that has been replaced. Painting goes through ColorMapPainter
 * under a shared lock on the buffer, because the same pixels may be recoloured for the next image.
 */
#include "plotting/widgets/plots/color_map.h"

#include <memory>
#include <shared_mutex>

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "plotting/core/utility/picture_trace.h"
#include "plotting/widgets/graph_widget/loading_indicator.h"
#include "plotting/widgets/plot_style.h"

namespace sorvan::plot {

QImage toQImage(const PixelImage& image)
{
    // A missing buffer or a size that is not positive gives a null image, which paintEvent and the
    // painter skip.
    if (!image.pixels || image.width <= 0 || image.height <= 0) {
        return {};
    }
    using Buffer = std::shared_ptr<const LargeBuffer<PixelWord>>;
    // A heap copy of the shared pointer goes to QImage as its cleanup data; the lambda deletes it
    // when the last copy of the image is destroyed, which releases this hold on the buffer.
    auto* keep = new Buffer(image.pixels);
    return QImage(
        reinterpret_cast<const uchar*>(image.pixels->data()), static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<qsizetype>(image.width * sizeof(PixelWord)),
        QImage::Format_RGBA8888, [](void* info) { delete static_cast<Buffer*>(info); }, keep);
}

ColorMapPainter::ColorMapPainter(const QImage& image, const ViewTransform& transform, QColor frame)
    : _image(image), _transform(transform), _frame(std::move(frame))
{}

void ColorMapPainter::paint(QPainter& painter, QSizeF size) const
{
    const double w = size.width();
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(_frame, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, w, h));
    // The clip is inset by half the 1.5 px pen (0.75 px), so the image never covers the inner half
    // of the frame.
    painter.setClipRect(QRectF(QPointF(0.75, 0.75), QPointF(w - 0.75, h - 0.75)));
    if (!_image.isNull()) {
        const ViewTransform t = getTranformation(w, h, _transform, _image.height(), _image.width());
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Nearest-neighbour scaling keeps each value a hard-edged block when zoomed in.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setTransform(
            QTransform(t.scaleX(), 0, 0, t.scaleY(), t.translateX(), t.translateY()), true);
        painter.drawImage(QPointF(0, 0), _image);
    }
    painter.restore();
}

ColorMap::ColorMap(SharedTransform transform, QWidget* parent)
    : QWidget(parent), _transform(std::move(transform))
{
    _loading = createLoadingIdicator(QStringLiteral("processing graph ..."), this);
    _error = new QLabel(this);
    _error->setTextFormat(Qt::PlainText);
    _error->setAlignment(Qt::AlignCenter);
    _error->setWordWrap(true);
    _error->hide();
}

void ColorMap::setTransform(SharedTransform transform)
{
    _transform = std::move(transform);
    update();
}

void ColorMap::setImageData(ImageData* imageData)
{
    if (!imageData) {
        return;
    }
    // Each call advances the counter, and each callback compares it with the value it captured.
    // After a second setImageData, images and errors from the first stream are dropped; the
    // QPointer drops them once the widget is gone.
    const int current = ++_imageData;
    const QPointer<ColorMap> self(this);
    imageData->stream().listen(
        [self, current](const PixelImage& image) {
            if (self && self->_imageData == current) {
                self->show(image);
            }
        },
        [self, current](const QString& message) {
            if (self && self->_imageData == current) {
                self->showError(message);
            }
        });
}

void ColorMap::show(const PixelImage& image)
{
    picturePathMark("image: arrived");
    _image = toQImage(image);
    // Keeping the buffer pointer lets paintEvent take its lock while the QImage reads those
    // pixels.
    _pixels = image.pixels;
    _loading->hide();
    _error->hide();
    update();
    emit imageShown();
}

void ColorMap::showError(const QString& message)
{
    _error->setText(message);
    _loading->hide();
    // The last image stays behind the error label, which covers the whole widget.
    _error->show();
}

bool ColorMap::isLoading() const
{
    // The indicator is hidden only by the first image or an error, so this is true until then.
    return !_loading->isHidden();
}

void ColorMap::resizeEvent(QResizeEvent*)
{
    _loading->setGeometry(rect());
    _error->setGeometry(rect());
}

void ColorMap::paintEvent(QPaintEvent*)
{
    if (_image.isNull() || !_transform) {
        return;
    }
    QPainter painter(this);
    // The next image of the plot may be being coloured into the same pixels.
    const std::shared_lock hold(_pixels->lock());
    ColorMapPainter(_image, *_transform, plotTextStyles(*this).text).paint(painter, size());
    picturePathMark("image: painted");
}

}  // namespace sorvan::plot
