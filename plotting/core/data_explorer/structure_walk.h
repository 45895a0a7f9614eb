#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace sorvan::plot {

// What the data explorer asks of a file's structure before it shows its tiles, without the
// values: the file opened and its root group listed (OrlemDataLoader), then for each plottable
// dataset, in tile order, its open (a virtual one with its mapping count and its source check),
// its scales resolved and the "long_name" and "units" of the scales and the dataset read, each
// closed after it; last, the root group and the file closed, as the program closes them.
// The file check program runs it in a child process, so that a damaged file that crashes the
// HDF5 library ends the child, not the program.
//
// Failures in words (a file that cannot be opened, a dataset without units) are the program's
// own walk to say; they are counted and the walk goes on. Nothing is written.
struct StructureWalkSteps
{
    // Before the file is opened and listed.
    std::function<void()> opening;
    // Before the listing looks at root dataset `index` (the file is open by then).
    std::function<void(std::size_t index, const std::string& name)> entry;
    // Once the file is listed, with the number of plottable datasets.
    std::function<void(std::size_t datasets)> listed;
    // Before dataset `path` is walked.
    std::function<void(const std::string& path)> dataset;
    // A failure in words, of the file (empty path) or of a dataset.
    std::function<void(const std::string& path, const std::string& what)> failure;
    // Before what is open of the file (its root group, the file itself) is closed, once the
    // file was opened.
    std::function<void()> closing;
    // Whether the rest of the walk is still wanted, asked before each root dataset is looked at
    // and each dataset walked: once it is not, the walk goes to its close from there, as the
    // program's listing and reads stop where they are when their explorer goes.
    std::function<bool()> wanted;
};

struct StructureWalkResult
{
    bool opened = false;
    int datasets = 0;
    int failures = 0;
};

StructureWalkResult walkStructure(const std::string& path, const StructureWalkSteps& steps = {});

}  // namespace sorvan::plot
