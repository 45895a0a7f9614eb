/*
 * Holds what a line plot paints. makeLine checks the plot data and builds two axes and a line that
 * points at those same axes. show moves the parts into the state, and updatePlot chains the two
 * unless the data shown are the same. The transform object is shared with the settings in both
 * directions, never copied.
 */
#include "plotting/core/plots/line_plot_state.h"

#include <stdexcept>

namespace sorvan::plot {

LinePlotState::LinePlotState() : transform(std::make_shared<ViewTransform>()) {}

void LinePlotState::setSettings(const Settings1D& settings)
{
    // A settings object without a transform keeps the current one, so setSettings never leaves the
    // state with a null transform.
    if (settings.imageTransfrom) {
        transform = settings.imageTransfrom;
    }
}

PlotSettings LinePlotState::getSettings() const
{
    Settings1D settings;
    settings.imageTransfrom = transform;
    return PlotSettings(settings);
}

LinePlotState::Line LinePlotState::makeLine(const PlotData& data)
{
    if (data.arrays.size() < 2 || data.names.size() < 2 || data.units.size() < 2) {
        throw std::invalid_argument("A line plot needs two arrays with their names and units.");
    }
    // The line is left null at first because LineData needs the axis pointers already stored in
    // out; it is filled next.
    Line out{data, std::make_shared<AxisData>(data.xRange, data.names[0], data.units[0]),
             std::make_shared<AxisData>(data.yRange, data.names[1], data.units[1]), nullptr};
    out.line =
        std::make_shared<const LineData>(data.arrays[0], data.arrays[1], out.xAxis, out.yAxis);
    return out;
}

void LinePlotState::show(Line line)
{
    lineData = std::move(line.line);
    xAxisData = std::move(line.xAxis);
    yAxisData = std::move(line.yAxis);
    plotData = std::move(line.data);
}

bool LinePlotState::updatePlot(const PlotData& data)
{
    // hasData is false until show has stored a line, so the first call always builds, even for
    // data equal to the empty plotData.
    if (hasData() && samePlotData(data, plotData)) {
        return false;
    }
    show(makeLine(data));
    return true;
}

}  // namespace sorvan::plot
