#pragma once

#include <functional>

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include "plotting/core/colour_bar/cbar_data.h"

class QMouseEvent;
class QWidget;

namespace sorvan::plot {

// The input layer over the painted colour bar (the widget it is installed on, a box of
// 70 x H px). With the mouse:
// - hover: marks the handle, the colour limit or the window between the limits under the
//   pointer and shows the text cursor (handle, limit) or the grab cursor (window);
// - primary drag on a mark: moves that handle, that limit or the whole window (positions
//   clamped to the bar);
// - double click on the bar: adds a handle there with the map's colour at that place;
// - secondary press on a handle: removes it unless it is the last; on the bar away from the
//   handles: opens the colour-map menu;
// - long primary press on a handle: opens the slider colour picker for it.
// Every change goes to the model (which recolours the image); after every change of its own
// state the layer calls onUpdate, which repaints the bar. At most one overlay (menu or picker)
// is open; it lives in the bar's window, placed beside the bar by its real size and kept in the
// window. It closes when the bar is hidden (its tab is no longer current, the plot is replaced),
// gets another model or goes, when the theme changes and on a press anywhere outside it; it
// only ever edits the model it was opened for.
class CBarGesturesDetector : public QObject
{
    Q_OBJECT

public:
    CBarGesturesDetector(QWidget* bar, CBarData* cBarData, std::function<void()> onUpdate);
    ~CBarGesturesDetector() override;

    void setModel(CBarData* cBarData);

    // The state, as the tests read it.
    Qt::CursorShape cursor() const noexcept { return _cursor; }
    bool draggingHandle() const noexcept { return _draggingHandle; }
    bool draggingLimit() const noexcept { return _draggingLimit; }
    bool draggingWindow() const noexcept { return _draggingWindow; }
    int hoveredHandle() const noexcept { return _hoveredHandle; }
    int hoveredLimit() const noexcept { return _hoveredLimit; }
    bool inWindow() const noexcept { return _inWindow; }
    QWidget* overlay() const { return _overlay; }

    // The steps, as the events call them (local positions in the bar).
    void pointerHover(QPointF position);
    void selectHandle(QPointF position, Qt::MouseButtons buttons, QPointF windowPosition);
    void moveHandle(QPointF position);
    void releaseHandle();
    void addNewHandle(QPointF position);
    void createColorSelectionOverlay(QPointF position);
    void createMenuOverlay(QPointF position, QPointF windowPosition);
    void removeOverlay();

signals:
    // An overlay was opened or closed.
    void overlayChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double barHeight() const;
    void setCursor(Qt::CursorShape shape);
    void stateChanged();
    void showOverlay(QWidget* overlay, double anchorX, QPointF position);
    static bool landsOn(const QWidget* widget, QPointF globalPosition);

    QPointer<QWidget> _bar;
    QPointer<CBarData> _cBarData;
    std::function<void()> _onUpdate;

    Qt::CursorShape _cursor = Qt::ArrowCursor;
    bool _draggingHandle = false;
    bool _draggingLimit = false;
    bool _draggingWindow = false;
    int _hoveredHandle = -1;
    int _hoveredLimit = -1;
    bool _inWindow = false;
    QPointer<QWidget> _overlay;
    bool _tearingDown = false;

    // Long press: a primary press held still for the platform's press-and-hold time.
    QTimer _longPress;
    QPointF _pressPosition;
};

}  // namespace sorvan::plot
