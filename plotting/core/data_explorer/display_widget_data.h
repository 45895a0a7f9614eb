#pragma once

#include <string>

#include <QFuture>

#include "plotting/core/graph_widget/graph_data.h"

namespace sorvan::plot {

// The data of one explorer tile: which dataset it shows and its graph input, a result that
// completes with the GraphData or fails with the first failure of its reads. The dataset itself
// stays open on the HDF5 thread (H5Thread), owned by the explorer's file reader.
struct DisplayWidgetData
{
    std::string datasetName;
    std::string datasetPath;
    QFuture<GraphData> graphData;
};

}  // namespace sorvan::plot
