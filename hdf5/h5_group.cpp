#include "hdf5/h5_group.h"

#include <cstddef>
#include <unordered_set>

#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/console.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_file.h"
#include "hdf5/virtual_layout.h"

namespace sorvan::h5 {

namespace {

// Longest external link value read (its file name and object path); a longer one is damage.
constexpr std::size_t kMaxLinkValue = std::size_t{64} << 10;

// Both member lists in one pass over the group's name index. Looking links up by position
// costs a walk of the index per call in the library, which made a group of n members cost n^2.
struct Members
{
    // Where external links are looked for from; null: they are in neither list.
    H5File* file = nullptr;
    // The group's path there, ending in "/".
    std::string path = "/";
    std::vector<std::string> groups;
    std::vector<std::string> datasets;
    // The address each dataset's hard link holds (kNoAddress for other links), when
    // `addresses` (as for the root's below).
    bool addresses = false;
    std::vector<std::uint64_t> datasetAddresses;
    std::unordered_map<std::string, H5Group::Linked> external;
    bool failed = false;
    // The root's hard links by the header address they hold (H5File::keepRootMembers), kept
    // while the root is one whose paths are known so; off for other groups, and for a library
    // whose record holds a token in place of the address.
    bool rootAddresses = false;
    std::unordered_map<std::uint64_t, std::string> byAddress;
    std::unordered_set<std::uint64_t> repeated;
};

// The file and path an external link stores, read without following it.
std::optional<ExternalLink> externalLinkOf(hid_t group, const char* name, std::size_t size)
{
    if (size == 0 || size > kMaxLinkValue) {
        return std::nullopt;
    }
    const HDF5Bindings& b = HDF5Bindings::instance();
    // One more NUL than the value holds, so that a damaged value's texts end in the buffer.
    std::vector<char> value(size + 1, '\0');
    unsigned flags = 0;
    const char* file = nullptr;
    const char* object = nullptr;
    if (b.H5L.get_val(group, name, value.data(), size, H5P_DEFAULT) < 0 ||
        b.H5L.unpack_elink_val(value.data(), size, &flags, &file, &object) < 0 || file == nullptr ||
        object == nullptr) {
        return std::nullopt;
    }
    return ExternalLink{file, object};
}

constexpr std::uint64_t kNoAddress = UINT64_MAX;

// The kind of what an external link leads to at the end of its chain, asked in the file it
// ends in, where its path is a plain one; absent when it cannot be told. A link the reader does
// not follow is a dataset, so that its open says why.
std::optional<H5O_type_t> linkedKind(Members& members, const char* name, const ExternalLink& link,
                                     int links)
{
    LinkEnd end;
    try {
        end = members.file->followLink(link, name, members.path + name, links);
    } catch (const H5LinkRefused&) {
        return H5O_TYPE_DATASET;
    } catch (const H5Exception&) {
        return std::nullopt;  // as a dangling link
    }
    H5O_type_t type = H5O_TYPE_UNKNOWN;
    if (HDF5Bindings::instance().objectTypeByName(end.file->fileId(), end.object.c_str(), &type) <
        0) {
        return std::nullopt;
    }
    return type;
}

herr_t collectMember(hid_t group, const char* name, const H5L_info_t* info, void* data) noexcept
{
    auto& members = *static_cast<Members*>(data);
    try {
        // Asking the library for the kind of an external link's object opens that object,
        // reading all of a virtual dataset's layout: the link is read instead. (H5Literate2's
        // record starts as this one does.)
        std::optional<ExternalLink> link;
        int links = 0;
        if (info != nullptr && info->type == H5L_TYPE_EXTERNAL) {
            link = externalLinkOf(group, name, info->u.val_size);
            if (!link) {
                return 0;
            }
            links = 1;
        } else if (info != nullptr && info->type == H5L_TYPE_SOFT) {
            // One that ends at an external link is one as well.
            link = externalLinkAt(group, name, links);
        }
        if (link) {
            if (members.file == nullptr) {
                return 0;
            }
            const std::optional<H5O_type_t> type = linkedKind(members, name, *link, links);
            if (type == H5O_TYPE_GROUP) {
                members.groups.emplace_back(name);
            } else if (type == H5O_TYPE_DATASET) {
                members.datasets.emplace_back(name);
                if (members.addresses) {
                    members.datasetAddresses.push_back(kNoAddress);
                }
            } else {
                return 0;
            }
            members.external.emplace(name, H5Group::Linked{std::move(*link), links});
            return 0;
        }
        H5O_type_t type = H5O_TYPE_UNKNOWN;
        const bool hard = info != nullptr && info->type == H5L_TYPE_HARD;
        // A member whose object cannot be described (a dangling soft or external link) is in
        // neither list rather than failing the whole group.
        if (HDF5Bindings::instance().objectTypeByName(group, name, &type) < 0) {
            // The library's walk would look into it too.
            members.rootAddresses = members.rootAddresses && !hard;
            return 0;
        }
        if (hard && members.rootAddresses) {
            if (type == H5O_TYPE_GROUP) {
                members.rootAddresses = false;
            } else if (!members.byAddress.emplace(info->u.address, "/" + std::string(name))
                            .second) {
                members.repeated.insert(info->u.address);
            }
        }
        if (type == H5O_TYPE_GROUP) {
            members.groups.emplace_back(name);
        } else if (type == H5O_TYPE_DATASET) {
            members.datasets.emplace_back(name);
            if (members.addresses) {
                members.datasetAddresses.push_back(hard ? info->u.address : kNoAddress);
            }
        }
        return 0;
    } catch (...) {
        members.failed = true;
        return -1;
    }
}

Members listMembers(std::int64_t groupId, H5File* file, const std::string& path = "/")
{
    Members members;
    members.file = file;
    members.path = path.ends_with('/') ? path : path + "/";
    const bool root = file != nullptr && path == "/";
    // 1.12's record holds a token in place of the address.
    members.addresses = file != nullptr && !HDF5Bindings::instance().hasApi112();
    members.rootAddresses = root && members.addresses;
    hsize_t position = 0;
    if (HDF5Bindings::instance().H5L.iterate(groupId, H5_INDEX_NAME, H5_ITER_INC, &position,
                                             collectMember, &members) < 0 ||
        members.failed) {
        throw H5Exception("the members of the group could not be listed");
    }
    return members;
}

}  // namespace

H5Group::~H5Group()
{
    if (_file && _file->keptOpen()) {
        _id.release();
    }
}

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
    Members members = listMembers(_id.get(), _file.get(), _path);
    if (members.rootAddresses) {
        for (const std::uint64_t address : members.repeated) {
            members.byAddress.erase(address);
        }
        _file->keepRootMembers(std::move(members.byAddress));
    }
    _groups = std::move(members.groups);
    _datasets = std::move(members.datasets);
    _datasetAddresses = std::move(members.datasetAddresses);
    _external = std::move(members.external);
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

const ExternalLink* H5Group::externalLink(const std::string& name) const
{
    const auto it = _external.find(name);
    return it == _external.end() ? nullptr : &it->second.link;
}

LinkEnd H5Group::linkEnd(const std::string& name, const Linked& linked) const
{
    return _file->followLink(linked.link, name, (_path.ends_with('/') ? _path : _path + "/") + name,
                             linked.links);
}

std::optional<bool> H5Group::memberHasAttribute(const std::string& name,
                                                const std::string& attribute) const
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    std::shared_ptr<H5File> file = _file;
    std::string path = (_path.ends_with('/') ? _path : _path + "/") + name;
    if (const auto linked = _external.find(name); linked != _external.end()) {
        try {
            LinkEnd end = linkEnd(name, linked->second);
            file = std::move(end.file);
            path = std::move(end.object);
        } catch (const H5Exception&) {
            return std::nullopt;
        }
    }
    const std::string* filePath = nullptr;
    haddr_t address = 0;
    // A soft link to an object of this file, whose answer is kept for the other links to it.
    bool shared = false;
    const std::optional<std::size_t> at = _datasetLookup.position(_datasets, name);
    if (at && *at < _datasetAddresses.size() && _datasetAddresses[*at] != kNoAddress) {
        // A hard link's object is in the group's own file, at the address the listing saw.
        filePath = &_file->path();
        address = _datasetAddresses[*at];
    } else {
        unsigned long number = 0;
        if (b.objectAddressByName(file->fileId(), path.c_str(), &number, &address) < 0) {
            return std::nullopt;
        }
        // Counted in the file the object is in; one the library reached by itself is not
        // known.
        filePath = file->pathOfNumber(number);
        if (filePath == nullptr) {
            return std::nullopt;
        }
        shared = file == _file && filePath == &_file->path();
        if (shared && attribute == _sharedAttribute) {
            if (const auto known = _sharedAnswers.find(address); known != _sharedAnswers.end()) {
                return known->second;
            }
        }
    }
    // A virtual one too large to open here, or whose layout cannot be read, gets a tile whose
    // read says so.
    const MappingCount count = virtualMappingCount(*filePath, address);
    if (count.kind == MappingCount::Kind::Unreadable ||
        (count.kind == MappingCount::Kind::Counted && count.mappings > kListedMappings)) {
        return std::nullopt;
    }
    // Asked of the open object: looked up by path, damaged attribute tables crashed the library.
    const H5Id object(b.H5O.open(file->fileId(), path.c_str(), H5P_DEFAULT), IdKind::Object);
    if (!object.valid()) {
        return std::nullopt;
    }
    const htri_t has = b.H5A.exists(object.get(), attribute.c_str());
    if (has < 0) {
        return std::nullopt;
    }
    if (shared) {
        if (attribute != _sharedAttribute) {
            _sharedAttribute = attribute;
            _sharedAnswers.clear();
        }
        _sharedAnswers.emplace(address, has > 0);
    }
    return has > 0;
}

H5Node H5Group::operator[](const std::string& name) const
{
    // A group reached through a reference keeps the library's path, which has no final "/".
    if (const auto linked = _external.find(name); linked != _external.end()) {
        // Opened in the file its chain of links ends in, so that the library follows no link,
        // and the object's attributes and what they refer to are read from the file it lives in.
        LinkEnd end = linkEnd(name, linked->second);
        if (isGroup(name)) {
            return H5Group(std::move(end.file),
                           end.object.ends_with('/') ? end.object : end.object + "/");
        }
        return H5Dataset(std::move(end.file), std::move(end.object));
    }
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
    Members members = listMembers(groupId, nullptr);
    if (type == H5O_TYPE_GROUP) {
        return std::move(members.groups);
    }
    if (type == H5O_TYPE_DATASET) {
        return std::move(members.datasets);
    }
    return {};
}

}  // namespace sorvan::h5
