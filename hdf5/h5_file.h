#pragma once

#include <hdf5.h>

#include <cstdint>
#include <memory>
#include <string>

#include "hdf5/h5_id.h"

namespace sorvan::h5 {

class H5Group;
class H5Dataset;

// An HDF5 file opened read-only. Shared by every group, dataset and attribute manager opened
// through it, so the file closes after the last of them.
class H5File : public std::enable_shared_from_this<H5File>
{
public:
    // Throws H5Exception "the file could not be opened: <path>" when the library refuses it,
    // and H5LoadError when the library itself cannot be loaded. The path is UTF-8.
    static std::shared_ptr<H5File> open(const std::string& path);

    H5File(const H5File&) = delete;
    H5File& operator=(const H5File&) = delete;

    hid_t fileId() const noexcept { return id_.get(); }
    const std::string& path() const noexcept { return path_; }

    // Absolute paths inside the file ("/" is the root group).
    H5Group openGroup(const std::string& path);
    H5Dataset openDataset(const std::string& path);

    // Identifiers the library holds open for this file (H5F_OBJ_ALL counts the file itself).
    std::int64_t openObjectCount(unsigned types = H5F_OBJ_ALL) const;

private:
    H5File(hid_t id, std::string path) : id_(id, IdKind::File), path_(std::move(path)) {}
    H5Id id_;
    std::string path_;
};

// Identifiers open in the whole process, over all files (H5Fget_obj_count(H5F_OBJ_ALL)).
std::int64_t openObjectCountAll(unsigned types = H5F_OBJ_ALL);

}  // namespace sorvan::h5
