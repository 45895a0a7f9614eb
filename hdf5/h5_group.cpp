#include "hdf5/h5_group.h"

#include <algorithm>

#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/console.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_file.h"

namespace sorvan::h5 {

H5Group::H5Group(std::shared_ptr<H5File> file, std::string path)
    : _file(std::move(file)), _path(std::move(path))
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    _id = H5Id(b.H5G.open2(_file->fileId(), _path.c_str(), H5P_DEFAULT), IdKind::Group);
    consoleLine("creating group at " + _path + " with id:: " + std::to_string(_id.get()));
    if (!_id.valid()) {
        throw H5Exception("the group could not be opened: " + _path);
    }
    _attr = AttributeMgr(_file, _id.get());
    _groups = getGroupItems(_id.get(), H5O_TYPE_GROUP);
    _datasets = getGroupItems(_id.get(), H5O_TYPE_DATASET);
}

bool H5Group::isGroup(const std::string& name) const
{
    return std::find(_groups.begin(), _groups.end(), name) != _groups.end();
}

bool H5Group::isDataset(const std::string& name) const
{
    return std::find(_datasets.begin(), _datasets.end(), name) != _datasets.end();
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
    throw H5Exception("'" + name + "' is not part of this group");
}

H5Group H5Group::group(const std::string& name) const
{
    H5Node node = (*this)[name];
    if (auto* g = std::get_if<H5Group>(&node)) {
        return std::move(*g);
    }
    throw H5Exception("'" + name + "' is not a group");
}

H5Dataset H5Group::dataset(const std::string& name) const
{
    H5Node node = (*this)[name];
    if (auto* d = std::get_if<H5Dataset>(&node)) {
        return std::move(*d);
    }
    throw H5Exception("'" + name + "' is not a dataset");
}

std::vector<std::string> getGroupItems(std::int64_t groupId, int type)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    std::vector<std::string> names;
    hsize_t count = 0;
    if (b.H5G.get_num_objs(groupId, &count) < 0) {
        throw H5Exception("the members of the group could not be listed");
    }
    for (hsize_t i = 0; i < count; ++i) {
        const ssize_t length = b.H5L.get_name_by_idx(groupId, ".", H5_INDEX_NAME, H5_ITER_INC, i,
                                                     nullptr, 0, H5P_DEFAULT);
        if (length < 0) {
            throw H5Exception("the members of the group could not be listed");
        }
        std::string name(static_cast<std::size_t>(length) + 1, '\0');
        if (b.H5L.get_name_by_idx(groupId, ".", H5_INDEX_NAME, H5_ITER_INC, i, name.data(),
                                  name.size(), H5P_DEFAULT) < 0) {
            throw H5Exception("the members of the group could not be listed");
        }
        name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
        H5O_type_t objectType = H5O_TYPE_UNKNOWN;
        // A member whose object cannot be described (a dangling soft or external link) is in
        // neither list rather than failing the whole group.
        if (b.objectTypeByIdx(groupId, i, &objectType) >= 0 && objectType == type) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

}  // namespace sorvan::h5
