#pragma once

#include <optional>

#include "plotting/core/axis_selection/axis_menu_data.h"
#include "plotting/core/graph_widget/graph_data.h"
#include "plotting/core/graph_widget/plot_settings.h"
#include "plotting/core/graph_widget/update_type.h"

namespace sorvan::plot {

// What a graph decides, apart from the widgets that show it: the axis menu's model, the
// descriptor list the current plot was made for (currentState), the FFT view and the store of
// view settings. The graph widget asks it which settings a new plot gets and keeps the plot,
// its runner and its key itself.
class GraphModel
{
public:
    // The axis menu gets one item per coordinate array; the first plot is made for its initial
    // list.
    explicit GraphModel(GraphData graphData);

    GraphModel(const GraphModel&) = delete;
    GraphModel& operator=(const GraphModel&) = delete;

    const GraphData& graphData() const noexcept { return _graphData; }
    AxisMenuData& axisMenuData() noexcept { return _axisMenuData; }
    const AxisMenuData& axisMenuData() const noexcept { return _axisMenuData; }
    const AxisDescriptorList& currentState() const noexcept { return _currentState; }
    const PlotSettingsRetriever& settingsRetriever() const noexcept { return _settingsRetriever; }
    bool fftView() const noexcept { return _graphData.fft; }
    // Whether the current list makes a colour mesh (an XAxis and a YAxis), else a line plot.
    bool isColourMesh() const;
    // The name of the values, the axis menu's title.
    QString valuesName() const;

    // The settings of the first plot: the stored ones for the initial list (a default).
    SharedPlotSettings initialSettings() const;

    struct AxisChange
    {
        UpdateType type = UpdateType::noUpdate;
        AxisDescriptorList previous;  // the list the plot was made for until now
    };
    // After the axis menu changed a role or moved a slider: the menu repairs its list, which is
    // compared with the list the plot was made for and becomes the current one.
    AxisChange axisUpdate();

    // After a widgetChange: stores the leaving plot's settings (none when it had no live state)
    // under the list it was made for, and gives the settings of the current list. Both lists go
    // without the FFT marker, also in the FFT view.
    SharedPlotSettings replacePlot(const AxisDescriptorList& previous,
                                   const std::optional<PlotSettings>& leaving);

    // Flips the FFT view. The leaving plot's settings are stored under the view it showed (the
    // list, or the list followed by the FFT marker) and the settings of the other view are
    // given, so the two views keep separate settings.
    SharedPlotSettings toggleFft(const std::optional<PlotSettings>& leaving);

    // "Reset Plot": the stored settings of the current list (or a default; without the FFT
    // marker, also in the FFT view) with their transform set back to identity, which changes the
    // stored entry too.
    SharedPlotSettings resetSettings();

private:
    GraphData _graphData;
    AxisMenuData _axisMenuData;
    AxisDescriptorList _currentState;
    PlotSettingsRetriever _settingsRetriever;
};

}  // namespace sorvan::plot
