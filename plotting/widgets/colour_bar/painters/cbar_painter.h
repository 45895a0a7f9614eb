#pragma once

#include <utility>
#include <vector>

#include <QSizeF>
#include <QString>

#include "plotting/core/colour_bar/cbar_data.h"
#include "plotting/widgets/plot_style.h"

class QPainter;

namespace sorvan::plot {

// The colour bar's look in the theme in force: label styles and text colour, and whether the
// theme is dark (the histogram and limit lines are white there).
struct CBarTheme
{
    PlotTextStyles styles;
    bool dark = false;
};

// Paints the colour bar (box of 70 x H px) from its model, anew at every paint: the histogram
// with the two colour limits (x 0 to 20), the gradient of the handles with a circle per handle
// (x 20 to 35), the end values and the rotated title. A bar position p lies at
// y = 7.5 + p * (H - 15), 0 (the lowest value) at the top.
class CBarPainter
{
public:
    CBarPainter(const CBarData& cBarData, CBarTheme theme);
    void paint(QPainter& painter, QSizeF size) const;

private:
    const CBarData& _cBarData;
    CBarTheme _theme;
};

// The drawing steps, each in its own frame as CBarPainter sets it up.

// End values at their positions (0 at the top of size's height, 1 at the bottom), centred on
// them, and the title running upwards, two line heights below the middle.
void drawLabels(QPainter& painter, QSizeF size,
                const std::vector<std::pair<double, QString>>& labels, const QString& title,
                const CBarTheme& theme);
// The whole colour map (not the limits) down the bar's column of size.
void renderColorBarColoring(QPainter& painter, QSizeF size, const CBarData& cBarData);
// A circle per handle, in list order; black on light handle colours, white on dark ones.
void drawColorHandles(QPainter& painter, QSizeF size, const HandleList& handles);
// The histogram over the band, and again between the limits (so it shows denser there); bars
// grow along x, the lowest values at the top.
void drawHistogram(QPainter& painter, QSizeF size, const CBarData& cBarData,
                   const CBarTheme& theme);
// The two limit lines across the column and their link along x = 0.
void drawAxisLimits(QPainter& painter, QSizeF size, ColourLimits limits, const CBarTheme& theme);

// The end values' text: zMin at 0 and zMax at 1 with three significant digits; none when the
// data have no finite value (their ends would read NaN and the largest negative double).
std::vector<std::pair<double, QString>> cBarLabels(const CBarData& cBarData);
// How far from the box's left edge the end values reach (they may pass the 70 px box).
double cBarLabelsWidth(const CBarData& cBarData, const CBarTheme& theme);
// "name (unit)".
QString cBarTitle(const CBarData& cBarData);

// Where the title may go along a band of `band` px (0 at its top): it starts `start` below the
// top, two line heights below the middle, and runs upwards as far as `end`, short of the top end
// value; with end values it also keeps clear of the bottom one. A longer title is cut with "…".
struct TitlePlace
{
    double start = 0.0;
    double end = 0.0;
    double length = 0.0;
    int lines = 1;  // lines that fit beside each other in the box
};
TitlePlace cBarTitlePlace(double band, bool withEndValues, const CBarTheme& theme);
// The lines of the title as drawLabels draws them in that place.
QStringList cBarTitleLines(const QString& title, double band, bool withEndValues,
                           const CBarTheme& theme);
// The histogram outline: (0, 0), (c0, 0), then (c(k-1), y_k), (c_k, y_k) for k = 1 .. n-1, then
// (c(n-1), h) and (0, h), with c_k = counts[k] * width and y_k = k * h / n. Counts that are not
// numbers count as 0.
std::vector<QPointF> histogramOutline(const std::vector<double>& counts, QSizeF size);

}  // namespace sorvan::plot
