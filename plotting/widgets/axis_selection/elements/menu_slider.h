#pragma once

#include <functional>

#include <QRectF>
#include <QString>
#include <QWidget>

namespace sorvan::plot {

// The axis menu's slider: a 1 px track with round thumbs (radius 6, and a faint overlay of
// radius 10 while hovered or dragged), over 0 .. maximum in `divisions` equal steps. One thumb
// for a slice, two for the range of an average. While a thumb is dragged its value indicator (a
// text given by the owner) shows as a tool tip above it.
class MenuSlider : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { single, range };

    static constexpr int kThumbRadius = 6;
    static constexpr int kOverlayRadius = 10;
    static constexpr int kHeight = 2 * kOverlayRadius + 4;

    explicit MenuSlider(Mode mode, QWidget* parent = nullptr);

    Mode mode() const noexcept { return _mode; }

    // Without a signal.
    void setScale(double maximum, int divisions);
    void setValues(double first, double second = 0.0);

    double maximum() const noexcept { return _maximum; }
    int divisions() const noexcept { return _divisions; }
    double first() const noexcept { return _values[0]; }
    double second() const noexcept { return _values[1]; }

    // The value indicator of thumb 0 or 1.
    void setIndicator(std::function<QString(int thumb)> indicator);

    // The horizontal centre of a value on the track, for tests and the indicator.
    double positionOf(double value) const;
    // The division nearest to a horizontal position.
    double valueAt(double x) const;
    // The disc of thumb 0 or 1 (a single slider has thumb 0 only).
    QRectF thumbRect(int thumb) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // After every change the user made: the value (single) or the ordered range.
    void moved(double first, double second);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void moveThumb(int thumb, double value);
    void showIndicator(int thumb);

    Mode _mode;
    double _maximum = 0.0;
    int _divisions = 0;
    double _values[2] = {0.0, 0.0};
    int _dragged = -1;
    int _focusThumb = 0;
    bool _hovered = false;
    std::function<QString(int)> _indicator;
};

}  // namespace sorvan::plot
