#pragma once

#include <functional>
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
// loader owns the file and the group; the datasets are kept by name and path and opened again
// for a read, as the library holds about 16 KB for each open dataset (20,000 tiles kept over
// 300 MB open). A dataset behind an external link is opened in its own file, which goes with
// the dataset after its read (the root file keeps h5::kHeldLinkedFiles of them open), so that
// thousands of links hold no more. Everything is closed with the loader, on the thread that
// releases it (all HDF5 calls of a loader belong on one thread).
class OrlemDataLoader
{
public:
    struct Entry
    {
        std::string name;
        std::string path;
    };

    // Opens the file and sorts its root datasets. Raises the reader's errors (a file that cannot
    // be opened, an attribute name that cannot be read).
    // `beforeEntry`, when given, is called before the root group's dataset `index` (in the
    // group's name order) is looked at, and may raise to stop the listing; raising StopListing
    // ends it there instead, the loader made of the datasets listed so far, with the root group
    // still open (to be closed with the file, when it is safe to).
    using EntryStep = std::function<void(std::size_t index, const std::string& name)>;
    struct StopListing
    {
    };
    explicit OrlemDataLoader(const std::string& path, const EntryStep& beforeEntry = {});
    // The same, of a file opened already, which the caller may keep when the listing raises.
    explicit OrlemDataLoader(std::shared_ptr<h5::H5File> opened, const EntryStep& beforeEntry = {});

    OrlemDataLoader(const OrlemDataLoader&) = delete;
    OrlemDataLoader& operator=(const OrlemDataLoader&) = delete;

    // The order of the explorer's tiles: the other datasets first, then the "RAW" ones.
    const std::vector<Entry>& displayOrder() const noexcept { return _order; }
    // Opens dataset `index` of the display order; raises the reader's error when it cannot.
    h5::H5Dataset openDataset(std::size_t index) const;

    std::shared_ptr<h5::H5File> file;
    h5::H5Group grpMain;
    std::vector<Entry> rawDatasets;
    std::vector<Entry> otherDatasets;

private:
    std::vector<Entry> _order;
};

// The graph input of one plottable dataset: the first scale of each dimension, from the last
// dimension to the first, then the dataset's own values, each with its "long_name" and "units"
// texts. Raises the first failure of its reads ("AttributeError : units does not exist.", a
// name that is not a text, an unsupported data type).
GraphData initializeGraphData(const h5::H5Dataset& dataset);

// The reads of initializeGraphData without the values: the scales' list and each scale's and
// the dataset's "long_name" and "units". Raises the same failures.
void readGraphLabels(const h5::H5Dataset& dataset);

}  // namespace sorvan::plot
