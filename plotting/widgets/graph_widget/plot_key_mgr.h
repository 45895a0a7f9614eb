#pragma once

#include <QPointer>
#include <QWidget>

#include "plotting/core/graph_widget/plot_settings.h"

class QObject;

namespace sorvan::plot {

class LinePlot;
class PColor;

// The graph's handle on its live plot, re-assigned whenever the graph makes a new plot: the
// colour-mesh plot or the line plot, at most one of them. A plot that has gone leaves its key
// set but not live.
class PlotKeyMgr
{
public:
    // Clears both keys, then keeps `key` as the colour mesh's or the line plot's. Anything else
    // raises "Invalid key type provided" (with both keys cleared).
    void assignKey(QObject* key);

    bool hasKey() const noexcept { return _kind != Kind::none; }
    PColor* pColorKey() const;
    LinePlot* linePlotKey() const;

    // The live plot's current settings (Settings2D of a colour mesh with its handles sorted and
    // its limits ascending, Settings1D of a line plot around its transform). Raises "Settings
    // has an invalid type." when no key is set or its plot is gone.
    PlotSettings getSettings() const;

    // The widget whose picture is the plot (its capture boundary); null when the plot is gone.
    // Raises "eror calling getRepaintKey" when no key is set.
    QWidget* getRepaintKey() const;

private:
    enum class Kind { none, pColor, linePlot };
    Kind _kind = Kind::none;
    QPointer<QWidget> _plot;
};

}  // namespace sorvan::plot
