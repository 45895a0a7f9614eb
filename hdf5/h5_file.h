#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "hdf5/h5_id.h"

namespace sorvan::h5 {

class H5Group;
class H5Dataset;

// An HDF5 file opened read-only. Shared by every group, dataset and attribute manager opened
// through it, so the file closes after the last of them.
// H5F_OBJ_ALL: files, datasets, groups, named datatypes and attributes.
inline constexpr unsigned kAllObjectTypes = 0x1Fu;

class H5File : public std::enable_shared_from_this<H5File>
{
public:
    // Throws H5Exception "the file could not be opened: <path>" when the library refuses it,
    // and H5LoadError when the library itself cannot be loaded. The path is UTF-8.
    static std::shared_ptr<H5File> open(const std::string& path);

    H5File(const H5File&) = delete;
    H5File& operator=(const H5File&) = delete;

    std::int64_t fileId() const noexcept { return _id.get(); }
    const std::string& path() const noexcept { return _path; }

    // Absolute paths inside the file ("/" is the root group).
    H5Group openGroup(const std::string& path);
    H5Dataset openDataset(const std::string& path);

    // The file the open object `objectId` lives in: this one, or one an external link led to,
    // opened once by the name the library opened it by and kept as long as this one is, so that
    // what refers into it (a dataset's scales) is looked up there. Throws H5Exception when that
    // file cannot be told or opened.
    std::shared_ptr<H5File> fileOf(std::int64_t objectId);

    // The name a file was opened by here, by the library's number for it: this file's path, or
    // that of a linked file fileOf() opened; null for a file not opened here.
    const std::string* pathOfNumber(unsigned long number);

    // Identifiers the library holds open for this file (kAllObjectTypes counts the file itself).
    std::int64_t openObjectCount(unsigned types = kAllObjectTypes) const;

    // The path the library gave for an object reference (its 8 bytes), kept for the file's life:
    // the library finds a path by walking the file's links until it meets the object, so a file
    // of thousands of datasets that share a few scales was walked once per reference read. The
    // file is read-only, so a path stays what it was.
    const std::string* referencePath(std::uint64_t reference) const;
    void keepReferencePath(std::uint64_t reference, const std::string& path);

private:
    H5File(std::int64_t id, std::string path) : _id(id, IdKind::File), _path(std::move(path)) {}
    H5Id _id;
    std::string _path;
    unsigned long ownNumber();

    std::unordered_map<std::uint64_t, std::string> _referencePaths;
    // The library's number for this file, once asked, and the linked files by theirs (a number
    // stays this file's while it is open, and the linked ones are held open here).
    std::optional<unsigned long> _number;
    std::unordered_map<unsigned long, std::shared_ptr<H5File>> _linked;
};

// Identifiers open in the whole process, over all files.
std::int64_t openObjectCountAll(unsigned types = kAllObjectTypes);

}  // namespace sorvan::h5
