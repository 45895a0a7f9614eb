/*
 * Draws the colour-map menu and turns hover and press into a choice: mouse moves set the
 * highlighted row, a press hands that row's built-in map to the model and then calls the close
 * callback, and leaving the widget calls the close callback too. paintOverlayBox draws the rounded
 * box shared with the colour picker.
 */
#include "plotting/widgets/colour_bar/cmap_selection_menu.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "plotting/core/colour_bar/built_in_color_maps.h"
#include "plotting/core/colour_bar/cbar_geometry.h"
#include "plotting/widgets/colour_bar/painters/cmap_menu_painter.h"

namespace sorvan::plot {

namespace {
constexpr int kPaddingX = 15;
constexpr QSizeF kCanvas(118, 140);
}  // namespace

void paintOverlayBox(QPainter& painter, const QRectF& rect, const QColor& background)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath box;
    // Inset by half a pixel so the 1 px border falls on whole pixels inside the rectangle.
    box.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    painter.setPen(QPen(QColor(0, 0, 0, 66), 1.0));
    painter.setBrush(background);
    painter.drawPath(box);
    painter.restore();
}

CMapSelectionMenu::CMapSelectionMenu(CBarData* cBarData, std::function<void()> onClose,
                                     QWidget* parent)
    : QWidget(parent), _cBarData(cBarData), _onClose(std::move(onClose))
{
    setFixedSize(kWidth, kHeight);
    setMouseTracking(true);
}

void CMapSelectionMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintOverlayBox(painter, rect(), palette().color(QPalette::Window));
    // Skips the 1 px border and the padding before the swatches are drawn on their fixed canvas.
    painter.translate(1 + kPaddingX, 1 + kColorMapMenuPadding);
    CmapMenu(builtInColorMaps(), _selectedIndex).paint(painter, kCanvas);
}

void CMapSelectionMenu::mouseMoveEvent(QMouseEvent* event)
{
    const int row = checkWhichColorSelected(event->position().y());
    // Repaints only when the pointer crosses into another row.
    if (row != _selectedIndex) {
        _selectedIndex = row;
        update();
    }
}

void CMapSelectionMenu::mousePressEvent(QMouseEvent* event)
{
    // Accepted even when nothing is chosen, so the press does not reach the widget under the menu.
    event->accept();
    const auto& maps = builtInColorMaps();
    // -1 before any hover, or a row outside the list, changes nothing and keeps the menu open.
    if (_selectedIndex < 0 || _selectedIndex >= static_cast<int>(maps.size())) {
        return;
    }
    if (_cBarData) {
        _cBarData->provideNewHandles(maps[static_cast<std::size_t>(_selectedIndex)]);
    }
    if (_onClose) {
        _onClose();
    }
}

void CMapSelectionMenu::leaveEvent(QEvent*)
{
    if (_onClose) {
        _onClose();
    }
}

}  // namespace sorvan::plot
