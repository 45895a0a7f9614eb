#pragma once

#include <optional>

namespace sorvan::app {

// The widths of the browser's two resizable panels, in logical pixels.
namespace panel_widths {

// The list panel on the left of the browser page.
inline constexpr double kListMin = 220;
inline constexpr double kListMax = 1000;
inline constexpr double kListFirstMax = 330;  // the widest first-start value
inline constexpr double kListShareOfWindow = 0.26;
// What the page needs beside the panel: its left inset, the resizer and a tab area that stays
// usable.
inline constexpr double kListInset = 5;
inline constexpr double kResizerWidth = 11;
inline constexpr double kMinTabAreaWidth = 200;

// The panel width at the first build: the stored width, else a share of the window between 220
// and 330.
double initialListPanelWidth(std::optional<double> stored, double windowWidth);
// A width kept within 220..1000 and within the page, so the tab area keeps at least
// kMinTabAreaWidth (a page too narrow for both gives the panel its minimum).
double fitListPanelWidth(double width, double pageWidth);

// The JSON side panel of a plots panel.
inline constexpr double kJsonMin = 220;
inline constexpr double kJsonMax = 1000;
inline constexpr double kJsonDefault = 400;
inline constexpr double kJsonHandleWidth = 35;

double initialJsonPanelWidth(std::optional<double> stored);
double clampJsonPanelWidth(double width);
// The body width the side panel shows in a plots panel `panelWidth` wide: its own width, but
// never so wide that its handle leaves the panel on the left.
double shownJsonPanelWidth(double width, double panelWidth);

}  // namespace panel_widths

}  // namespace sorvan::app
