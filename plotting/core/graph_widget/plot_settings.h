#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <variant>
#include <vector>

#include "plotting/core/axis_selection/axis_descriptor.h"
#include "plotting/core/utility/view_transform.h"

namespace sorvan::plot {

// A stop of the colour bar: position from 0.0 (top, lowest value) to 1.0
// (bottom, highest value) and a 32-bit ARGB colour.
struct ColourHandle
{
    double position = 0.0;
    std::uint32_t colour = 0;

    friend bool operator==(const ColourHandle&, const ColourHandle&) = default;
};

// The part of the colour bar's range that the colours span, as fractions.
struct ColourLimits
{
    double low = 0.0;
    double high = 1.0;

    friend bool operator==(const ColourLimits&, const ColourLimits&) = default;
};

// The view transform is held by reference: the plot that receives these
// settings and the stored entry share it.
using SharedTransform = std::shared_ptr<ViewTransform>;

// The view settings of a line plot.
struct Settings1D
{
    SharedTransform imageTransfrom = std::make_shared<ViewTransform>();
};

// The view settings of a colour mesh.
struct Settings2D
{
    std::vector<ColourHandle> handles;
    ColourLimits limits;
    SharedTransform imageTransfrom = std::make_shared<ViewTransform>();
};

// Each call gives new values (a new matrix, a new list).
Settings1D returnSettings1DDefault();
Settings2D returnSettings2DDefault();

// The settings of one plot: exactly one Settings1D or Settings2D.
class PlotSettings
{
public:
    using Value = std::variant<Settings1D, Settings2D>;

    PlotSettings(Settings1D settings) : plotSettings(std::move(settings)) {}
    PlotSettings(Settings2D settings) : plotSettings(std::move(settings)) {}

    Value plotSettings;

    bool is1D() const noexcept { return std::holds_alternative<Settings1D>(plotSettings); }
    bool is2D() const noexcept { return std::holds_alternative<Settings2D>(plotSettings); }
    // Raise "Settings has an invalid type." when the other kind is held.
    Settings1D& settings1D();
    const Settings1D& settings1D() const;
    Settings2D& settings2D();
    const Settings2D& settings2D() const;

    // The transform of whichever kind is held.
    const SharedTransform& imageTransfrom() const;
};

using SharedPlotSettings = std::shared_ptr<PlotSettings>;

// The key of a view: the descriptor list, and for the FFT view the list
// followed by the marker true. Slice positions are part of the key.
struct SettingsKey
{
    AxisDescriptorList descriptors;
    bool fftView = false;

    friend bool operator==(const SettingsKey&, const SettingsKey&) = default;
    // The elements' hashes combined in order (XAxis -1, YAxis -2, a Slice by
    // its bounds), then the marker's.
    std::size_t hash() const noexcept;
};

struct SettingsKeyHash
{
    std::size_t operator()(const SettingsKey& key) const noexcept { return key.hash(); }
};

// A graph's store of view settings per descriptor list; never pruned.
class PlotSettingsRetriever
{
public:
    // Stores under the key, replacing what was there.
    void addSettings(const SettingsKey& key, SharedPlotSettings settings);
    void addSettings(const AxisDescriptorList& descriptors, SharedPlotSettings settings)
    {
        addSettings(SettingsKey{descriptors, false}, std::move(settings));
    }

    // The stored object itself; when none is stored, a new default (2-D when
    // the list holds an XAxis and a YAxis), which is not stored.
    SharedPlotSettings retrieveSettings(const SettingsKey& key) const;
    SharedPlotSettings retrieveSettings(const AxisDescriptorList& descriptors) const
    {
        return retrieveSettings(SettingsKey{descriptors, false});
    }

    std::size_t size() const noexcept { return _settingsMap.size(); }

private:
    std::unordered_map<SettingsKey, SharedPlotSettings, SettingsKeyHash> _settingsMap;
};

}  // namespace sorvan::plot
