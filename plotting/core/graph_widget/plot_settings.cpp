/*
 * Stores each plot's view settings under its view key and supplies defaults for keys not yet seen.
 * The accessors unwrap the 1-D or 2-D variant and throw invalid_argument on the wrong kind. The
 * retriever hashes a SettingsKey from its descriptors and FFT marker and returns the stored shared
 * object, so the receiving plot and the store see the same edits.
 */
#include "plotting/core/graph_widget/plot_settings.h"

#include <stdexcept>

#include "array/utility/hash.h"

namespace sorvan::plot {

namespace {

[[noreturn]] void throwInvalidType()
{
    throw std::invalid_argument("Settings has an invalid type.");
}

bool holdsBothAxes(const AxisDescriptorList& list)
{
    bool x = false;
    bool y = false;
    for (const AxisDescriptor& d : list) {
        x = x || isXAxis(d);
        y = y || isYAxis(d);
    }
    return x && y;
}

}  // namespace

Settings1D returnSettings1DDefault()
{
    return Settings1D{std::make_shared<ViewTransform>()};
}

Settings2D returnSettings2DDefault()
{
    // Five stops evenly spaced from 0.0 to 1.0, limits spanning the whole bar, and a new
    // transform, so no two defaults share a matrix.
    return Settings2D{{{0.0, 0xFFFCFDBF},
                       {0.25, 0xFFFC8961},
                       {0.5, 0xFFB73779},
                       {0.75, 0xFF51127C},
                       {1.0, 0xFF000004}},
                      ColourLimits{0.0, 1.0},
                      std::make_shared<ViewTransform>()};
}

Settings1D& PlotSettings::settings1D()
{
    if (auto* s = std::get_if<Settings1D>(&plotSettings)) {
        return *s;
    }
    throwInvalidType();
}

const Settings1D& PlotSettings::settings1D() const
{
    if (const auto* s = std::get_if<Settings1D>(&plotSettings)) {
        return *s;
    }
    throwInvalidType();
}

Settings2D& PlotSettings::settings2D()
{
    if (auto* s = std::get_if<Settings2D>(&plotSettings)) {
        return *s;
    }
    throwInvalidType();
}

const Settings2D& PlotSettings::settings2D() const
{
    if (const auto* s = std::get_if<Settings2D>(&plotSettings)) {
        return *s;
    }
    throwInvalidType();
}

const SharedTransform& PlotSettings::imageTransfrom() const
{
    return std::visit([](const auto& s) -> const SharedTransform& { return s.imageTransfrom; },
                      plotSettings);
}

std::size_t SettingsKey::hash() const noexcept
{
    std::size_t seed = 0;
    for (const AxisDescriptor& d : descriptors) {
        seed = nd::hashCombine(seed, hashDescriptor(d));
    }
    // The FFT view adds one more combined term to the list's hash; a false marker leaves the hash
    // as the list alone gives.
    if (fftView) {
        seed = nd::hashCombine(seed, std::hash<bool>{}(true));
    }
    return seed;
}

void PlotSettingsRetriever::addSettings(const SettingsKey& key, SharedPlotSettings settings)
{
    // A null pointer is refused with the same error, so a stored entry is never null.
    if (!settings) {
        throwInvalidType();
    }
    _settingsMap[key] = std::move(settings);
}

SharedPlotSettings PlotSettingsRetriever::retrieveSettings(const SettingsKey& key) const
{
    const auto it = _settingsMap.find(key);
    if (it != _settingsMap.end()) {
        return it->second;
    }
    // A default made here is not stored; edits to it last only if the caller passes it to
    // addSettings.
    if (holdsBothAxes(key.descriptors)) {
        return std::make_shared<PlotSettings>(returnSettings2DDefault());
    }
    return std::make_shared<PlotSettings>(returnSettings1DDefault());
}

}  // namespace sorvan::plot
