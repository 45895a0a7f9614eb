#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace sorvan::plot {

// The label styles and colours every plot paints with, taken from the widget's palette and
// font, so that a plot follows the application's light and dark themes (never a fixed black on
// a dark background). Take them anew at every paint: a theme change replaces the palette.
struct PlotTextStyles
{
    QFont small;   // tick labels
    QFont medium;  // offset labels, the cursor read-out
    QFont large;   // axis titles
    QColor text;   // body text colour of the theme: axis pens, labels, frame and grid
};

// The styles of a plot drawn in widget (its palette's window text colour, its font family).
PlotTextStyles plotTextStyles(const QWidget& widget);

// The colour of a line plot's segments and dots (opaque blue).
QColor plotLineColour();

}  // namespace sorvan::plot
