#pragma once

#include <QObject>
#include <QPointF>

namespace sorvan::plot {

// The axis values (base units) under the pointer, (NaN, NaN) until the pointer first hovers the
// plot. Setting a different value notifies at once, on the caller's thread; setting the value it
// holds (NaN counting as equal to NaN) does not.
class CursorPosition : public QObject
{
    Q_OBJECT

public:
    explicit CursorPosition(QObject* parent = nullptr);

    QPointF value() const noexcept { return _value; }
    void setValue(QPointF value);

signals:
    void valueChanged(QPointF value);

private:
    QPointF _value;
};

// What every plot state shares, the line plot and the colour mesh alike: the cursor position
// the zoom and pan area writes and the cursor read-out shows.
struct PlotTemplate
{
    CursorPosition cursorPosition;
};

}  // namespace sorvan::plot
