#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hdf5/h5_dataset.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_group.h"
#include "plotting/core/graph_widget/graph_data.h"

namespace sorvan::plot {

// Whether a root dataset is one of the acquired "RAW" ones that the explorer shows last: its
// name begins with "RAW" (upper case only).
bool isRawDatasetName(const std::string& name);

// An HDF5 data file as the data explorer shows it: the plottable datasets of the root group,
// those that carry a "DIMENSION_LIST" attribute, each list in the root group's name order. The
// loader owns the file, the group and the datasets; every one of them is closed with it, on the
// thread that releases it (all HDF5 calls of a loader belong on one thread).
class OrlemDataLoader
{
public:
    // Opens the file and sorts its root datasets. Raises the reader's errors (a file that cannot
    // be opened, an attribute name that cannot be read).
    explicit OrlemDataLoader(const std::string& path);

    OrlemDataLoader(const OrlemDataLoader&) = delete;
    OrlemDataLoader& operator=(const OrlemDataLoader&) = delete;

    // The order of the explorer's tiles: the other datasets first, then the "RAW" ones.
    std::vector<const h5::H5Dataset*> displayOrder() const;

    std::shared_ptr<h5::H5File> file;
    h5::H5Group grpMain;
    std::vector<h5::H5Dataset> rawDatasets;
    std::vector<h5::H5Dataset> otherDatasets;
};

// The graph input of one plottable dataset: the first scale of each dimension, from the last
// dimension to the first, then the dataset's own values, each with its "long_name" and "units"
// texts. Raises the first failure of its reads ("AttributeError : units does not exist.", a
// name that is not a text, an unsupported data type).
GraphData initializeGraphData(const h5::H5Dataset& dataset);

}  // namespace sorvan::plot
