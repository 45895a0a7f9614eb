#pragma once

#include <memory>

#include "plotting/core/graph_widget/graph_data.h"
#include "plotting/core/utility/stream_mgr.h"

namespace sorvan::plot {

// The runner that feeds a plot: the reduction of the graph data by the
// descriptor list, newest request first. A failed reduction arrives on the
// stream as its error text.
using PlotJobRunner = StreamMgr<PlotData, AxisDescriptorList, GraphData>;

inline std::shared_ptr<PlotJobRunner> makePlotJobRunner()
{
    return PlotJobRunner::create(&updateGraphWidget);
}

}  // namespace sorvan::plot
