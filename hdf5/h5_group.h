#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hdf5/attribute_mgr.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_id.h"
#include "hdf5/name_lookup.h"

namespace sorvan::h5 {

class H5File;
class H5Group;

// A child of a group: a group or a dataset.
using H5Node = std::variant<H5Group, H5Dataset>;

// A group of an open file. Its member names are listed once, each list in increasing name
// order.
class H5Group
{
public:
    // Throws H5Exception "the group could not be opened: <path>" when the library refuses.
    H5Group(std::shared_ptr<H5File> file, std::string path);

    H5Group(H5Group&&) noexcept = default;
    H5Group& operator=(H5Group&&) noexcept = default;

    const std::shared_ptr<H5File>& file() const noexcept { return _file; }
    // "/" for the root; child groups opened through operator[] end in "/".
    const std::string& path() const noexcept { return _path; }
    std::int64_t groupId() const noexcept { return _id.get(); }
    const AttributeMgr& attr() const noexcept { return _attr; }
    const std::vector<std::string>& groups() const noexcept { return _groups; }
    const std::vector<std::string>& datasets() const noexcept { return _datasets; }

    bool isGroup(const std::string& name) const;
    bool isDataset(const std::string& name) const;
    // Whether the member `name` has the attribute `attribute`, told without opening the member
    // (an open reads all of a dataset's layout, which for a virtual one can be large); absent
    // when the library cannot tell.
    std::optional<bool> memberHasAttribute(const std::string& name,
                                           const std::string& attribute) const;

    // Opens the child anew on every call. Throws "'<name>' is not part of this group".
    H5Node operator[](const std::string& name) const;
    // The same, for a child known to be a group or a dataset.
    H5Group group(const std::string& name) const;
    H5Dataset dataset(const std::string& name) const;

private:
    std::shared_ptr<H5File> _file;
    std::string _path;
    H5Id _id;
    AttributeMgr _attr;
    std::vector<std::string> _groups;
    std::vector<std::string> _datasets;
    NameLookup _groupLookup;
    NameLookup _datasetLookup;
};

// Names of the group's links whose object type is `type` (the library's H5O_type_t code: 0
// group, 1 dataset), in increasing name order.
std::vector<std::string> getGroupItems(std::int64_t groupId, int type);

}  // namespace sorvan::h5
