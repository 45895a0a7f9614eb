#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "plotting/core/colour_bar/cbar_data.h"

namespace sorvan::plot {

// The colour-map menu beside the colour bar: the seven built-in maps as swatches, one a row;
// the row under the pointer is highlighted, and a press on a row gives the model that map (a
// copy: the image recolours) and closes the menu. A press where no row is (before any hover,
// in the margins) changes nothing and leaves the menu open. Leaving the menu closes it.
// 150 x 158 px with its border; the gesture layer places it in the window.
class CMapSelectionMenu : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 150;
    static constexpr int kHeight = 158;

    CMapSelectionMenu(CBarData* cBarData, std::function<void()> onClose, QWidget* parent = nullptr);

    int selectedIndex() const noexcept { return _selectedIndex; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<CBarData> _cBarData;
    std::function<void()> _onClose;
    int _selectedIndex = -1;
};

// The box both overlays of the colour bar are drawn in: the theme's background, a 1 px border
// in black at alpha 66, corner radius 20.
void paintOverlayBox(QPainter& painter, const QRectF& rect, const QColor& background);

}  // namespace sorvan::plot
