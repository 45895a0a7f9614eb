#pragma once

#include <functional>
#include <memory>

#include "plotting/core/colour_bar/cbar_data.h"
#include "plotting/core/graph_widget/graph_data.h"
#include "plotting/core/graph_widget/plot_settings.h"
#include "plotting/core/plots/axis_data.h"
#include "plotting/core/plots/image_data.h"
#include "plotting/core/plots/plot_template.h"

namespace sorvan::plot {

// What a colour mesh needs of new plot data before it can show them: the histogram of the
// values, what their images are coloured from, and the direction of the coordinates. Made off
// the window's thread (prepareMesh); a large map takes long to read.
struct PreparedMesh
{
    PlotData data;
    CBarData::Histogram histogram;
    std::shared_ptr<ImageSource> source;
    ImageOrientation orientation;
};

// Plot data without three arrays, names and units raise std::invalid_argument (checkMesh does
// only that); the array library's errors, std::bad_alloc, and ImageSource::Cancelled once
// cancelled is set pass through.
void checkMesh(const PlotData& data);
PreparedMesh prepareMesh(const PlotData& data, const std::atomic<bool>* cancelled = nullptr);

// What a colour-mesh plot shows and how: the cursor position, the view transform, the plot data
// with their axes, the colour bar model and the image. The view (PColor) paints from it.
//
// The colour bar model is made with the first plot data and kept for the life of the state: the
// handles and colour limits the user sets stay across new data (another slice, another
// average), while its histogram and end values follow each new data, so the bar describes the
// image shown. Each new data get a new image, normalised over their own values.
class PColorState : public PlotTemplate
{
public:
    // settings must hold a Settings2D ("Settings has an invalid type." otherwise); they are
    // applied to the colour bar model once it exists. onImage runs after every finished image.
    PColorState(SharedPlotSettings settings, std::function<void()> onImage);
    ~PColorState();

    // New settings with handles = the model's sorted handles, limits = the model's (ascending)
    // and the transform object itself. Before the first data: the handles and limits of the
    // settings given.
    PlotSettings getSettings() const;
    // The model's handle list becomes the settings' own list (the same list: edits reach the
    // stored settings), its limits the settings' limits, and the transform the settings' object.
    // Nothing is notified. Before the first data they are kept for it.
    void setSettings(SharedPlotSettings settings);

    // Shows prepared plot data: new axes, the colour bar model on the first data (histogram
    // updated on later ones), a new image.
    void show(PreparedMesh prepared);
    // Prepares new plot data here, on the calling thread, and shows them. Returns false,
    // changing nothing, for the plot data already shown. Raises as prepareMesh.
    bool updatePlot(const PlotData& data);

    // Whether data have been shown.
    bool hasData() const noexcept { return colorBarReady; }

    SharedTransform transform;
    PlotData plotData;
    std::shared_ptr<AxisData> xAxisData;
    std::shared_ptr<AxisData> yAxisData;
    std::unique_ptr<CBarData> cBarData;
    std::unique_ptr<ImageData> imageData;
    bool colorBarReady = false;

private:
    void applySettings();

    SharedPlotSettings _settings;
    std::function<void()> _onImage;
};

}  // namespace sorvan::plot
