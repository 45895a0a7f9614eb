#pragma once

#include <memory>

#include "plotting/core/graph_widget/graph_data.h"
#include "plotting/core/graph_widget/plot_settings.h"
#include "plotting/core/plots/axis_data.h"
#include "plotting/core/plots/line_data.h"
#include "plotting/core/plots/plot_template.h"

namespace sorvan::plot {

// What a line plot shows and how: the cursor position, the view transform (shared with the
// settings it came from, so that zoom and pan reach the stored settings), the plot data and the
// axes and line made from them. The view (LinePlot) paints from it.
class LinePlotState : public PlotTemplate
{
public:
    LinePlotState();

    // The transform becomes the settings' own matrix object, not a copy.
    void setSettings(const Settings1D& settings);
    // New settings around the transform object itself.
    PlotSettings getSettings() const;

    // The axes and the line of plot data, not yet shown. Plot data with fewer than two arrays,
    // names or units raise std::invalid_argument.
    struct Line
    {
        PlotData data;
        std::shared_ptr<AxisData> xAxis;
        std::shared_ptr<AxisData> yAxis;
        std::shared_ptr<const LineData> line;
    };
    static Line makeLine(const PlotData& data);
    // Shows a line made by makeLine.
    void show(Line line);

    // Makes the axes and the line of new plot data and shows them. Returns false, changing
    // nothing, for the plot data already shown (the same arrays, names, units and ranges).
    // Raises as makeLine.
    bool updatePlot(const PlotData& data);

    bool hasData() const noexcept { return static_cast<bool>(lineData); }

    SharedTransform transform;
    PlotData plotData;
    std::shared_ptr<AxisData> xAxisData;
    std::shared_ptr<AxisData> yAxisData;
    std::shared_ptr<const LineData> lineData;
};

}  // namespace sorvan::plot
