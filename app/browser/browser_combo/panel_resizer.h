#pragma once

#include <QWidget>

namespace sorvan::app {

// A vertical strip that resizes a neighbouring panel: a 1-pixel line in its middle, the
// left-right resize cursor, and the horizontal movement of each drag update reported in
// logical pixels.
class PanelResizer : public QWidget
{
    Q_OBJECT
public:
    explicit PanelResizer(int width, QWidget* parent = nullptr);

    // The colour of the line; invalid: the scheme's outline variant.
    void setLineColor(const QColor& color);

signals:
    void dragged(double dx);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor _lineColor;
    bool _dragging = false;
    double _lastX = 0;
};

}  // namespace sorvan::app
