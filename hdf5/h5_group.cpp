#include "hdf5/h5_group.h"

#include <algorithm>

#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/console.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_file.h"

namespace sorvan::h5 {

namespace {

// Both member lists in one pass over the group's name index. Looking links up by position
// costs a walk of the index per call in the library, which made a group of n members cost n^2.
struct Members
{
    std::vector<std::string> groups;
    std::vector<std::string> datasets;
    bool failed = false;
};

herr_t collectMember(hid_t group, const char* name, const H5L_info_t*, void* data) noexcept
{
    auto& members = *static_cast<Members*>(data);
    try {
        H5O_type_t type = H5O_TYPE_UNKNOWN;
        // A member whose object cannot be described (a dangling soft or external link) is in
        // neither list rather than failing the whole group.
        if (HDF5Bindings::instance().objectTypeByName(group, name, &type) < 0) {
            return 0;
        }
        if (type == H5O_TYPE_GROUP) {
            members.groups.emplace_back(name);
        } else if (type == H5O_TYPE_DATASET) {
            members.datasets.emplace_back(name);
        }
        return 0;
    } catch (...) {
        members.failed = true;
        return -1;
    }
}

Members listMembers(std::int64_t groupId)
{
    Members members;
    hsize_t position = 0;
    if (HDF5Bindings::instance().H5L.iterate(groupId, H5_INDEX_NAME, H5_ITER_INC, &position,
                                             collectMember, &members) < 0 ||
        members.failed) {
        throw H5Exception("the members of the group could not be listed");
    }
    return members;
}

}  // namespace

H5Group::H5Group(std::shared_ptr<H5File> file, std::string path)
    : _file(std::move(file)), _path(std::move(path))
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    _id = H5Id(b.H5G.open2(_file->fileId(), _path.c_str(), H5P_DEFAULT), IdKind::Group);
    consoleLine("creating group at " + _path + " with id:: " + std::to_string(_id.get()));
    if (!_id.valid()) {
        throw H5Exception(
            Sentence("the group could not be opened: ", Quoted{_path}, librarySays()));
    }
    // As a dataset's: in the file an external link may have led to.
    _attr = AttributeMgr(_file->fileOf(_id.get()), _id.get());
    Members members = listMembers(_id.get());
    _groups = std::move(members.groups);
    _datasets = std::move(members.datasets);
    _groupLookup = NameLookup(_groups);
    _datasetLookup = NameLookup(_datasets);
}

bool H5Group::isGroup(const std::string& name) const
{
    return _groupLookup.contains(_groups, name);
}

bool H5Group::isDataset(const std::string& name) const
{
    return _datasetLookup.contains(_datasets, name);
}

std::optional<bool> H5Group::memberHasAttribute(const std::string& name,
                                                const std::string& attribute) const
{
    const htri_t has = HDF5Bindings::instance().H5A.exists_by_name(_id.get(), name.c_str(),
                                                                   attribute.c_str(), H5P_DEFAULT);
    if (has < 0) {
        return std::nullopt;
    }
    return has > 0;
}

H5Node H5Group::operator[](const std::string& name) const
{
    // A group reached through a reference keeps the library's path, which has no final "/".
    const std::string base = _path.ends_with('/') ? _path : _path + "/";
    if (isGroup(name)) {
        return H5Group(_file, base + name + "/");
    }
    if (isDataset(name)) {
        return H5Dataset(_file, base + name);
    }
    throw H5Exception(Sentence("'", Quoted{name}, "' is not part of this group"));
}

H5Group H5Group::group(const std::string& name) const
{
    H5Node node = (*this)[name];
    if (auto* g = std::get_if<H5Group>(&node)) {
        return std::move(*g);
    }
    throw H5Exception(Sentence("'", Quoted{name}, "' is not a group"));
}

H5Dataset H5Group::dataset(const std::string& name) const
{
    H5Node node = (*this)[name];
    if (auto* d = std::get_if<H5Dataset>(&node)) {
        return std::move(*d);
    }
    throw H5Exception(Sentence("'", Quoted{name}, "' is not a dataset"));
}

std::vector<std::string> getGroupItems(std::int64_t groupId, int type)
{
    Members members = listMembers(groupId);
    if (type == H5O_TYPE_GROUP) {
        return std::move(members.groups);
    }
    if (type == H5O_TYPE_DATASET) {
        return std::move(members.datasets);
    }
    return {};
}

}  // namespace sorvan::h5
