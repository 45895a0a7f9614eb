#pragma once

#include <hdf5.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "array/base/ndarray.h"
#include "hdf5/attribute_mgr.h"
#include "hdf5/h5_id.h"

namespace sorvan::h5 {

class H5File;

// A dataset of an open file, addressed by its absolute path. Rank and shape are read once.
class H5Dataset
{
public:
    // Throws H5Exception "the dataset could not be opened: <path>" when the library refuses.
    H5Dataset(std::shared_ptr<H5File> file, std::string path);

    H5Dataset(H5Dataset&&) noexcept = default;
    H5Dataset& operator=(H5Dataset&&) noexcept = default;

    const std::shared_ptr<H5File>& file() const noexcept { return file_; }
    const std::string& path() const noexcept { return path_; }
    // The part of the path after its last "/".
    const std::string& name() const noexcept { return name_; }
    std::int64_t ndim() const noexcept { return ndim_; }
    const std::vector<std::int64_t>& shape() const noexcept { return shape_; }
    hid_t datasetId() const noexcept { return id_.get(); }
    const AttributeMgr& attr() const noexcept { return attr_; }

    // All values as a new array of doubles (shape [1] for a scalar dataset).
    nd::ndarray getData() const;

    // "Dataset :: <name>"
    std::string toString() const;

private:
    std::shared_ptr<H5File> file_;  // first: released after the identifier below
    std::string path_;
    std::string name_;
    H5Id id_;
    AttributeMgr attr_;
    std::int64_t ndim_ = 0;
    std::vector<std::int64_t> shape_;
};

// Reads a whole dataset into a new array. name only labels the errors the reader adds.
nd::ndarray readData(hid_t datasetId, const std::string& name = {});

// The array library addresses elements with 32-bit flat indices; larger datasets are refused
// before anything is allocated.
inline constexpr std::int64_t kMaxReadElements = INT32_MAX;

}  // namespace sorvan::h5
