/*
 * Keeps a graph's decisions apart from its widgets: the graph data, the axis menu built from its
 * coordinate arrays, the descriptor list of the current plot, and a store of view settings keyed
 * by list and FFT view. `axisUpdate` has to run after each menu change and before `replacePlot`,
 * so that the current list is already the new one.
 */
#include "plotting/core/graph_widget/graph_model.h"

#include <memory>

namespace sorvan::plot {

namespace {

// Absent settings store nothing, and any entry already stored under the key is left as it was.
void store(PlotSettingsRetriever& retriever, const SettingsKey& key,
           const std::optional<PlotSettings>& settings)
{
    if (settings) {
        retriever.addSettings(key, std::make_shared<PlotSettings>(*settings));
    }
}

}  // namespace

// These initializers rely on the header's member order: the menu is built from the moved-in
// `_graphData`, and the current list is taken from the menu.
GraphModel::GraphModel(GraphData graphData)
    : _graphData(std::move(graphData)),
      _axisMenuData(_graphData.axisMenuItems()),
      _currentState(_axisMenuData.descriptors())
{}

bool GraphModel::isColourMesh() const
{
    return !getIndexes(_currentState, XAxis{}).empty() &&
           !getIndexes(_currentState, YAxis{}).empty();
}

QString GraphModel::valuesName() const
{
    return _graphData.names.empty() ? QString() : _graphData.names.back();
}

SharedPlotSettings GraphModel::initialSettings() const
{
    return _settingsRetriever.retrieveSettings(_currentState);
}

GraphModel::AxisChange GraphModel::axisUpdate()
{
    _axisMenuData.updateData();
    AxisChange change;
    // The update type is found before the current list is replaced, by comparing the old list with
    // the menu's repaired one.
    change.type = determineUpdateType(_currentState, _axisMenuData.descriptors());
    change.previous = std::move(_currentState);
    _currentState = _axisMenuData.descriptors();
    return change;
}

SharedPlotSettings GraphModel::replacePlot(const AxisDescriptorList& previous,
                                           const std::optional<PlotSettings>& leaving)
{
    store(_settingsRetriever, SettingsKey{previous, false}, leaving);
    return _settingsRetriever.retrieveSettings(SettingsKey{_currentState, false});
}

SharedPlotSettings GraphModel::toggleFft(const std::optional<PlotSettings>& leaving)
{
    const bool wasFft = _graphData.fft;
    _graphData.fft = !wasFft;
    // The leaving plot is stored under the view it showed (`wasFft`), and the settings are taken
    // from the view just switched to.
    store(_settingsRetriever, SettingsKey{_currentState, wasFft}, leaving);
    return _settingsRetriever.retrieveSettings(SettingsKey{_currentState, !wasFft});
}

SharedPlotSettings GraphModel::resetSettings()
{
    SharedPlotSettings settings = _settingsRetriever.retrieveSettings(_currentState);
    // The pointer is shared with the store, so this identity reset also changes the stored entry.
    settings->imageTransfrom()->setIdentity();
    return settings;
}

}  // namespace sorvan::plot
