#pragma once

#include <memory>

#include "plotting/core/graph_widget/graph_data.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/core/utility/picture_trace.h"
#include "plotting/core/utility/stream_mgr.h"

namespace sorvan::plot {

// The runner that feeds a plot: the reduction of the graph data by the descriptor list, newest
// request first. The reduction runs off the window's thread (an average over a large map, or
// its FFT, takes seconds); its result, or its error text, arrives on the stream.
using PlotJobRunner = StreamMgr<PlotData, AxisDescriptorList, GraphData>;

inline std::shared_ptr<PlotJobRunner> makePlotJobRunner()
{
    return PlotJobRunner::createAsync([](const AxisDescriptorList& descriptors,
                                         const GraphData& graphData, std::int64_t jobId,
                                         std::shared_ptr<PlotJobRunner> runner) {
        runOffThread<PlotData>(
            [descriptors, graphData] {
                picturePathMark("reduction: started");
                PlotData data = updateGraphWidget(descriptors, graphData);
                picturePathMark("reduction: done");
                return data;
            },
            [runner, jobId](Outcome<PlotData> outcome) {
                picturePathMark("reduction: handed over");
                runner->finishJob(jobId, std::move(outcome));
            });
    });
}

}  // namespace sorvan::plot
