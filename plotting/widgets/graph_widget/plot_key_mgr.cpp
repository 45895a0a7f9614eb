/*
 * Keeps the current plot as a guarded pointer together with its kind, and passes settings and
 * repaint-boundary requests to the PColor or LinePlot behind it. assignKey must come first: while
 * no plot is assigned, both getters throw.
 */
#include "plotting/widgets/graph_widget/plot_key_mgr.h"

#include <stdexcept>

#include "plotting/widgets/plots/line_plot.h"
#include "plotting/widgets/plots/pcolor.h"

namespace sorvan::plot {

void PlotKeyMgr::assignKey(QObject* key)
{
    // Cleared before the casts, so a key of another type, which throws, leaves no plot assigned
    // rather than the previous one.
    _kind = Kind::none;
    _plot.clear();
    if (auto* pColor = qobject_cast<PColor*>(key)) {
        _kind = Kind::pColor;
        _plot = pColor;
    } else if (auto* line = qobject_cast<LinePlot*>(key)) {
        _kind = Kind::linePlot;
        _plot = line;
    } else {
        throw std::invalid_argument("Invalid key type provided");
    }
}

PColor* PlotKeyMgr::pColorKey() const
{
    // _plot is a QPointer, so a plot deleted since it was assigned yields null here even though
    // _kind still names it.
    return _kind == Kind::pColor ? static_cast<PColor*>(_plot.data()) : nullptr;
}

LinePlot* PlotKeyMgr::linePlotKey() const
{
    return _kind == Kind::linePlot ? static_cast<LinePlot*>(_plot.data()) : nullptr;
}

PlotSettings PlotKeyMgr::getSettings() const
{
    if (PColor* pColor = pColorKey()) {
        return pColor->getSettings();
    }
    if (LinePlot* line = linePlotKey()) {
        return line->getSettings();
    }
    throw std::invalid_argument("Settings has an invalid type.");
}

QWidget* PlotKeyMgr::getRepaintKey() const
{
    if (_kind == Kind::none) {
        throw std::logic_error("eror calling getRepaintKey");
    }
    if (PColor* pColor = pColorKey()) {
        return pColor->repaintBoundary();
    }
    if (LinePlot* line = linePlotKey()) {
        return line->repaintBoundary();
    }
    // Reached when the plot named by _kind has since been destroyed.
    return nullptr;
}

}  // namespace sorvan::plot
