#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "plotting/core/graph_widget/plot_settings.h"
#include "plotting/core/plots/image_data.h"

class QLabel;

namespace sorvan::plot {

// The pixels of a finished image as an RGBA8888 image, without a copy: the image holds the
// buffer until it is dropped. Hold the buffer's lock shared while reading it.
QImage toQImage(const PixelImage& image);

// Paints the newest image of a colour mesh on a plot area of size (w, h): a frame 1.5 px wide in
// the theme's text colour, then, clipped inside it, the image scaled onto the area
// (getTranformation) without smoothing, so that every value is a sharp rectangle.
class ColorMapPainter
{
public:
    ColorMapPainter(const QImage& image, const ViewTransform& transform, QColor frame);
    void paint(QPainter& painter, QSizeF size) const;

private:
    const QImage& _image;
    const ViewTransform& _transform;
    QColor _frame;
};

// The image area of a colour mesh: shows "processing graph ..." until the plot's first image,
// then always the newest image of its ImageData under the view transform. A new ImageData
// leaves the last image on screen until it delivers its own first one. Zoom and pan only
// repaint it.
class ColorMap : public QWidget
{
    Q_OBJECT

public:
    explicit ColorMap(SharedTransform transform, QWidget* parent = nullptr);

    void setTransform(SharedTransform transform);
    // Listens to the image stream of imageData (which must outlive the listening or be replaced
    // first).
    void setImageData(ImageData* imageData);

    bool hasImage() const noexcept { return !_image.isNull(); }
    // Read it while no image is being coloured (or under the buffer's lock).
    const QImage& image() const noexcept { return _image; }
    bool isLoading() const;

signals:
    void imageShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void show(const PixelImage& image);
    void showError(const QString& message);

    SharedTransform _transform;
    // Images of an ImageData that has been replaced are not shown.
    int _imageData = 0;
    QImage _image;
    std::shared_ptr<const PixelBuffer> _pixels;
    QWidget* _loading = nullptr;
    QLabel* _error = nullptr;
};

}  // namespace sorvan::plot
