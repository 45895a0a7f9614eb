#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "array/base/ndarray.h"
#include "common/number_range.h"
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

    // Closes the dataset, unless its file is kept open for good (H5File::keepOpenUntilExit).
    ~H5Dataset();
    H5Dataset(H5Dataset&&) noexcept = default;
    H5Dataset& operator=(H5Dataset&&) noexcept = default;

    const std::shared_ptr<H5File>& file() const noexcept { return _file; }
    const std::string& path() const noexcept { return _path; }
    // The part of the path after its last "/".
    const std::string& name() const noexcept { return _name; }
    std::int64_t ndim() const noexcept { return _ndim; }
    const std::vector<std::int64_t>& shape() const noexcept { return _shape; }
    std::int64_t datasetId() const noexcept { return _id.get(); }
    const AttributeMgr& attr() const noexcept { return _attr; }

    // All values as a new array of doubles (shape [1] for a scalar dataset); numbers, where
    // given, gets their lowest and highest number, which costs the read next to nothing.
    nd::ndarray getData(NumberRange* numbers = nullptr) const;

    // "Dataset :: <name>"
    std::string toString() const;

private:
    std::shared_ptr<H5File> _file;  // first: released after the identifier below
    std::string _path;
    std::string _name;
    H5Id _id;
    AttributeMgr _attr;
    std::int64_t _ndim = 0;
    std::vector<std::int64_t> _shape;
};

// Reads a whole dataset into a new array. name only labels the errors the reader adds; numbers
// as for H5Dataset::getData.
nd::ndarray readData(std::int64_t datasetId, const std::string& name = {},
                     NumberRange* numbers = nullptr);

// The array library addresses elements with 32-bit flat indices; larger datasets are refused
// before anything is allocated.
inline constexpr std::int64_t kMaxReadElements = INT32_MAX;

}  // namespace sorvan::h5
