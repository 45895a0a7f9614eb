#include "hdf5/h5_file.h"

#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/console.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_group.h"

namespace sorvan::h5 {

namespace {
// H5F_ACC_RDONLY, without the macro's calls into a library that is not linked.
constexpr unsigned kReadOnly = 0u;
static_assert(kAllObjectTypes == H5F_OBJ_ALL);
}  // namespace

std::shared_ptr<H5File> H5File::open(const std::string& path)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    const hid_t id = b.H5F.open(path.c_str(), kReadOnly, H5P_DEFAULT);
    consoleLine("file opened with the following ID " + std::to_string(id));
    if (id < 0) {
        throw H5Exception(Sentence("the file could not be opened: ", Quoted{path}, librarySays()));
    }
    return std::shared_ptr<H5File>(new H5File(id, path));
}

H5Group H5File::openGroup(const std::string& path)
{
    return H5Group(shared_from_this(), path);
}

H5Dataset H5File::openDataset(const std::string& path)
{
    return H5Dataset(shared_from_this(), path);
}

unsigned long H5File::ownNumber()
{
    if (!_number) {
        unsigned long number = 0;
        haddr_t address = 0;
        if (HDF5Bindings::instance().objectAddressByName(_id.get(), "/", &number, &address) < 0) {
            throw H5Exception(
                Sentence("the file could not be described: ", Quoted{_path}, librarySays()));
        }
        _number = number;
    }
    return *_number;
}

const std::string* H5File::pathOfNumber(unsigned long number)
{
    if (number == ownNumber()) {
        return &_path;
    }
    const auto linked = _linked.find(number);
    return linked == _linked.end() ? nullptr : &linked->second->path();
}

std::shared_ptr<H5File> H5File::fileOf(std::int64_t objectId)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    unsigned long number = 0;
    haddr_t address = 0;
    if (b.objectAddressByName(objectId, ".", &number, &address) < 0) {
        throw H5Exception(Sentence("the file of an object in ", Quoted{_path}, " could not be told",
                                   librarySays()));
    }
    if (number == ownNumber()) {
        return shared_from_this();
    }
    std::shared_ptr<H5File>& linked = _linked[number];
    if (!linked) {
        std::string name(1024, '\0');
        ssize_t length = b.H5F.get_name(objectId, name.data(), name.size());
        if (length >= static_cast<ssize_t>(name.size())) {
            name.assign(static_cast<std::size_t>(length) + 1, '\0');
            length = b.H5F.get_name(objectId, name.data(), name.size());
        }
        if (length < 0) {
            _linked.erase(number);
            throw H5Exception(Sentence("the file an external link of ", Quoted{_path},
                                       " leads to could not be told", librarySays()));
        }
        name.resize(static_cast<std::size_t>(length));
        try {
            linked = open(name);
        } catch (...) {
            _linked.erase(number);
            throw;
        }
    }
    return linked;
}

std::int64_t H5File::openObjectCount(unsigned types) const
{
    return HDF5Bindings::instance().H5F.get_obj_count(_id.get(), types);
}

const std::string* H5File::referencePath(std::uint64_t reference) const
{
    const auto it = _referencePaths.find(reference);
    return it == _referencePaths.end() ? nullptr : &it->second;
}

void H5File::keepReferencePath(std::uint64_t reference, const std::string& path)
{
    _referencePaths.emplace(reference, path);
}

std::int64_t openObjectCountAll(unsigned types)
{
    return HDF5Bindings::instance().H5F.get_obj_count(static_cast<hid_t>(H5F_OBJ_ALL), types);
}

}  // namespace sorvan::h5
