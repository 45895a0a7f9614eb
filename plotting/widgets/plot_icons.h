#pragma once

#include <QColor>
#include <QRectF>
#include <QToolButton>

class QPainter;

namespace sorvan::plot {

// The glyphs of the graph's toolbar and of the axis menu's role buttons, drawn by the plots
// themselves (the plotting library has no icon set of its own).
enum class PlotIcon {
    settings,    // a gear
    fitScreen,   // four corners around a frame
    image,       // a picture with a mountain and a sun
    equalizer,   // bars of different heights
    arrowRight,  // a rightward arrow
    arrowUp,     // a straight vertical arrow
    dots,        // a line of evenly spaced dots
    summation,   // a summation sign
    question,    // a question mark
};

// Paints the glyph into `box` (drawn on a 24 by 24 grid scaled to the box) in `color`.
void paintPlotIcon(QPainter& painter, PlotIcon icon, const QRectF& box, const QColor& color);

// Whether a palette is one of the dark themes: its window colour is dark.
bool isDarkPalette(const QPalette& palette);

// A flat button showing one glyph in the palette's button text colour; its tool tip is its only
// text.
class PlotIconButton : public QToolButton
{
    Q_OBJECT

public:
    PlotIconButton(PlotIcon icon, const QString& toolTip, int iconSize, QWidget* parent = nullptr);

    PlotIcon icon() const noexcept { return _icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlotIcon _icon;
    int _iconSize;
};

}  // namespace sorvan::plot
