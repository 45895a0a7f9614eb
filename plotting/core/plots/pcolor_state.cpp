#include "plotting/core/plots/pcolor_state.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "array/expressions/expressions.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/core/utility/picture_trace.h"

namespace sorvan::plot {

PColorState::PColorState(SharedPlotSettings settings, std::function<void()> onImage)
    : transform(std::make_shared<ViewTransform>()), _onImage(std::move(onImage))
{
    setSettings(std::move(settings));
}

// The image goes first: it listens to the model.
PColorState::~PColorState()
{
    imageData.reset();
}

PlotSettings PColorState::getSettings() const
{
    Settings2D out;
    out.imageTransfrom = transform;
    if (cBarData) {
        out.handles = cBarData->getSortedHandles();
        out.limits = cBarData->limits();
    } else if (_settings) {
        out.handles = _settings->settings2D().handles;
        out.limits = _settings->settings2D().limits;
        if (out.limits.low > out.limits.high) {
            std::swap(out.limits.low, out.limits.high);
        }
    }
    return PlotSettings(std::move(out));
}

void PColorState::setSettings(SharedPlotSettings settings)
{
    if (!settings) {
        return;
    }
    Settings2D& s = settings->settings2D();  // raises for a Settings1D
    if (s.imageTransfrom) {
        transform = s.imageTransfrom;
    }
    _settings = std::move(settings);
    if (cBarData) {
        applySettings();
    }
}

void PColorState::applySettings()
{
    Settings2D& s = _settings->settings2D();
    // An alias of the settings' own list, keeping the settings alive with it.
    // The bar would put the default map into an empty list when it is first shown, after the
    // first image was coloured with nothing; the image must not start black.
    if (s.handles.empty()) {
        s.handles = returnSettings2DDefault().handles;
    }
    cBarData->setHandleList(SharedHandleList(_settings, &s.handles));
    cBarData->setLimits(s.limits);
}

void checkMesh(const PlotData& data)
{
    if (data.arrays.size() < 3 || data.names.size() < 3 || data.units.size() < 3) {
        throw std::invalid_argument(
            "A colour mesh needs three arrays (x, y and values) with their names and units.");
    }
}

PreparedMesh prepareMesh(const PlotData& data, const std::atomic<bool>* cancelled)
{
    checkMesh(data);
    const nd::ndarray& values = data.arrays[2];
    PreparedMesh out;
    out.data = data;
    out.orientation = {isDescending(data.arrays[0]), isDescending(data.arrays[1])};
    picturePathMark("mesh: preparing");
    // The span of the finite values: the one the reader found, unless an end of it is infinite
    // (it passes over NaN only), else found here.
    ValueSpan span;
    if (data.valuesRange && std::isfinite(data.valuesRange->min) &&
        std::isfinite(data.valuesRange->max)) {
        span = ValueSpan{data.valuesRange->min, data.valuesRange->max};
    } else {
        const NumberRange finite = nd::finiteRange(values, runOnIdleWorkers);
        span = ValueSpan{finite.lowest, finite.highest};
        picturePathMark("mesh: span found");
    }
    if (ValueCodes::usable(span)) {
        // One pass over the values makes both their codes and the histogram.
        BinCounts counts(span.lo, span.hi);
        out.source = ImageSource::read(values, span, cancelled, &counts);
        out.histogram =
            counts.seen() == values.size() ? counts.histogram() : CBarData::histogramOf(values);
        picturePathMark("mesh: codes and histogram made");
        return out;
    }
    // No finite value at all.
    out.histogram = CBarData::histogramOf(values);
    out.source = ImageSource::read(values, std::nullopt, cancelled);
    picturePathMark("mesh: values read");
    return out;
}

void PColorState::show(PreparedMesh prepared)
{
    const PlotData& data = prepared.data;
    auto x = std::make_shared<AxisData>(data.xRange, data.names[0], data.units[0]);
    auto y = std::make_shared<AxisData>(data.yRange, data.names[1], data.units[1]);
    if (!colorBarReady) {
        cBarData = std::make_unique<CBarData>(std::move(prepared.histogram.counts),
                                              std::move(prepared.histogram.edges), data.names[2],
                                              data.units[2]);
        if (_settings) {
            applySettings();
        }
        colorBarReady = true;
    } else {
        cBarData->setHistogram(std::move(prepared.histogram.counts),
                               std::move(prepared.histogram.edges));
    }
    // The old image goes before the new one is made; what it showed stays on screen until the
    // new one arrives.
    imageData.reset();
    imageData = std::make_unique<ImageData>(std::move(prepared.source), cBarData.get(), _onImage,
                                            prepared.orientation);
    xAxisData = std::move(x);
    yAxisData = std::move(y);
    plotData = std::move(prepared.data);
}

bool PColorState::updatePlot(const PlotData& data)
{
    if (hasData() && samePlotData(data, plotData)) {
        return false;
    }
    show(prepareMesh(data));
    return true;
}

}  // namespace sorvan::plot
