#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "plotting/core/graph_widget/plot_settings.h"
#include "plotting/core/plots/axis_data.h"
#include "plotting/core/plots/plot_template.h"
#include "plotting/core/plots/zoom_pan.h"
#include "plotting/widgets/plots/gestures/context_menu_controller.h"

namespace sorvan::plot {

// Covers a plot's drawing area and turns pointer input into changes of the plot's view
// transform, which it edits in place, calling onUpdate after every change:
// - wheel: one step per event about the pointer; towards the user zooms out (x 0.8), away zooms
//   in (/ 0.8); a purely sideways scroll does nothing;
// - right-button drag: zoom about the press point relative to the view at the press (left or
//   up zooms in, a quarter of the width doubles the scale; never below 0.1);
// - left-button drag: pan, the view following the pointer exactly;
// - while a drag lasts, presses of other buttons do nothing, and only the release of the button
//   that started it ends it;
// - trackpad pinch: zoom by the gesture's own factor about its centre;
// - hover: the axis values under the pointer go to cursorPosition (and cursorValue());
// - right click without dragging: the context menu ("Reset View", "Copy x-Coordate",
//   "Copy y-Coordate") at the pointer, at most one such menu open in the program. The copy
//   entries put the last hovered value on the clipboard, keep the menu open and emit
//   snackBarRequested with the text to show.
//
// The child (the plot's painter) fills the area and takes no pointer input itself. A plot keeps
// its area across data updates and hands it new axes and, with new settings, a new transform;
// the colour-mesh plot uses it the same way as the line plot.
class PlotZoomPanArea : public QWidget
{
    Q_OBJECT

public:
    using UpdateCallback = std::function<void()>;

    static constexpr int kSnackBarMilliseconds = 1000;

    PlotZoomPanArea(SharedTransform transform, QWidget* child, std::shared_ptr<AxisData> xAxisData,
                    std::shared_ptr<AxisData> yAxisData, CursorPosition* cursorPosition,
                    UpdateCallback onUpdate, QWidget* parent = nullptr);

    void setTransform(SharedTransform transform);
    void setAxes(std::shared_ptr<AxisData> xAxisData, std::shared_ptr<AxisData> yAxisData);

    const SharedTransform& transform() const noexcept { return _transform; }
    QWidget* child() const noexcept { return _child; }
    // The axis values last computed under the hovering pointer; (NaN, NaN) before any hover.
    QPointF cursorValue() const noexcept { return _cursorValue; }
    const ContextMenuController& contextMenuController() const noexcept { return *_menus; }

    // Sets the scales so that the plot point under the anchor stays there, then onUpdate.
    void updateZoom(QPointF anchor, ViewScales scales);

    // The context menu at a global position, and removing it.
    void showContextMenu(QPoint globalPosition);
    void hideContextMenu();

    // The menu's entries, as the menu shows them.
    void resetView();
    void copyX();
    void copyY();

signals:
    // A short message for the host's snack bar.
    void snackBarRequested(const QString& text, int milliseconds);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void changed();
    void endGesture();
    void pointerHover(QPointF position);
    void copy(double value, const QString& what);

    SharedTransform _transform;
    QPointer<QWidget> _child;
    std::shared_ptr<AxisData> _xAxisData;
    std::shared_ptr<AxisData> _yAxisData;
    QPointer<CursorPosition> _cursorPosition;
    UpdateCallback _onUpdate;

    ViewTransform _startTransform;
    QPointF _startPosition;
    QPointF _cursorValue;
    ContextMenuController* _menus;
    // The button whose press started the current right-button zoom or pan, NoButton between.
    Qt::MouseButton _gestureButton = Qt::NoButton;
    bool _rightDragActive = false;
    bool _panActive = false;
    bool _moved = false;
};

}  // namespace sorvan::plot
