/*
 * Pure width rules for the list panel and the JSON side panel: first-build defaults, clamping to
 * fixed limits, and fitting into the space the page leaves.
 */
#include "app/core/browser_combo/panel_widths.h"

#include <algorithm>
#include <cmath>

namespace sorvan::app::panel_widths {

namespace {

// A stored value that is not a number counts as not stored.
bool usable(const std::optional<double>& value)
{
    return value && std::isfinite(*value);
}

}  // namespace

double initialListPanelWidth(std::optional<double> stored, double windowWidth)
{
    if (usable(stored)) {
        return *stored;
    }
    // Example: a window 1000 wide gives 260; one 2000 wide gives 520, which is clamped to 330.
    return std::clamp(kListShareOfWindow * windowWidth, kListMin, kListFirstMax);
}

double fitListPanelWidth(double width, double pageWidth)
{
    if (!std::isfinite(width)) {
        width = kListMin;
    }
    const double room = pageWidth - kListInset - kResizerWidth - kMinTabAreaWidth;
    // A page of 600 leaves room 384. A page of 300 leaves 84, so upper stays at kListMin and the
    // panel gets 220.
    const double upper = std::max(kListMin, std::min(kListMax, room));
    return std::clamp(width, kListMin, upper);
}

double initialJsonPanelWidth(std::optional<double> stored)
{
    return usable(stored) ? *stored : kJsonDefault;
}

double clampJsonPanelWidth(double width)
{
    if (!std::isfinite(width)) {
        return kJsonDefault;
    }
    return std::clamp(width, kJsonMin, kJsonMax);
}

double shownJsonPanelWidth(double width, double panelWidth)
{
    const double room = panelWidth - kJsonHandleWidth;
    return std::max(0.0, std::min(width, room));
}

}  // namespace sorvan::app::panel_widths
