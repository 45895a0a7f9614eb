/*
 * Walks a file's structure without reading values, calling the caller's steps along the way: it
 * opens the file and lists its root group, then for each plottable dataset in display order opens
 * it, checks its virtual sources and reads its graph labels. A failure is counted and reported
 * through `failure` instead of ending the walk. `wanted` is asked before each root entry and each
 * dataset, so the caller can send the walk straight to its close.
 */
#include "plotting/core/data_explorer/structure_walk.h"

#include <exception>
#include <memory>
#include <optional>

#include "hdf5/h5_dataset.h"
#include "hdf5/h5_file.h"
#include "hdf5/virtual_source_check.h"
#include "plotting/core/data_explorer/orlem_data_loader.h"

namespace sorvan::plot {

StructureWalkResult walkStructure(const std::string& path, const StructureWalkSteps& steps)
{
    StructureWalkResult result;
    if (steps.opening) {
        steps.opening();
    }
    // With no `wanted` step given, the whole walk is wanted.
    const auto wanted = [&steps] { return !steps.wanted || steps.wanted(); };
    std::shared_ptr<h5::H5File> file;
    std::optional<OrlemDataLoader> loader;
    try {
        file = h5::H5File::open(path);
        loader.emplace(file, [&](std::size_t index, const std::string& name) {
            if (!wanted()) {
                throw OrlemDataLoader::StopListing();
            }
            if (steps.entry) {
                steps.entry(index, name);
            }
        });
        result.opened = true;
        const std::vector<OrlemDataLoader::Entry>& order = loader->displayOrder();
        if (steps.listed && wanted()) {
            steps.listed(order.size());
        }
        for (std::size_t i = 0; i < order.size() && wanted(); ++i) {
            if (steps.dataset) {
                steps.dataset(order[i].path);
            }
            ++result.datasets;
            // Each dataset has its own try: one dataset's failure is counted and reported with its
            // path, and the loop goes on to the next dataset.
            try {
                const h5::H5Dataset dataset = loader->openDataset(i);
                h5::checkVirtualSources(dataset.datasetId(), dataset.name());
                readGraphLabels(dataset);
            } catch (const std::exception& e) {
                ++result.failures;
                if (steps.failure) {
                    steps.failure(order[i].path, e.what());
                }
            }
        }
    } catch (const std::exception& e) {
        // A failure to open or list the file is reported with an empty path, and no dataset is
        // walked after it.
        ++result.failures;
        if (steps.failure) {
            steps.failure({}, e.what());
        }
    }
    // Closed as the program closes it when it lets go of it: the library frees its state of a
    // file there, and a damaged file's state may crash it then.
    if (file) {
        // `closing` is only called when the open succeeded; a file that never opened has nothing
        // to close.
        if (steps.closing) {
            steps.closing();
        }
        // The loader, which was given the file, goes first; the file's own reference goes last.
        loader.reset();
        file.reset();
    }
    return result;
}

}  // namespace sorvan::plot
