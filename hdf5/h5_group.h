#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "hdf5/attribute_mgr.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_id.h"
#include "hdf5/name_lookup.h"

namespace sorvan::h5 {

class H5File;
class H5Group;

// A child of a group: a group or a dataset.
using H5Node = std::variant<H5Group, H5Dataset>;

// Virtual datasets of more mappings than this are not opened to list a group: the library
// decodes every mapping as it opens one (about 20 KB each), and only the dataset's own read
// weighs that against the memory available.
inline constexpr std::int64_t kListedMappings = 1000;

// A group of an open file. Its member names are listed once, each list in increasing name
// order. The listing never lets the library follow an external link (which opens the object it
// leads to, and so reads a virtual dataset's whole layout): the kind of a linked object is asked
// in its own file, and a linked member is opened there.
class H5Group
{
public:
    // Throws H5Exception "the group could not be opened: <path>" when the library refuses.
    H5Group(std::shared_ptr<H5File> file, std::string path);

    // Closes the group, unless its file is kept open for good (H5File::keepOpenUntilExit).
    ~H5Group();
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
    // Whether the member `name` has the attribute `attribute`, asked of the member opened where
    // it lives (the linked file, for an external link); a virtual dataset is counted first and
    // not opened for more than kListedMappings mappings. Absent when that cannot be told so: its
    // own open then says what it is.
    std::optional<bool> memberHasAttribute(const std::string& name,
                                           const std::string& attribute) const;
    // Where the member `name` leads when it is an external link; null for any other member.
    const ExternalLink* externalLink(const std::string& name) const;

    // A member that is an external link (or a soft link to one): where it leads, and the links
    // the walk to it meets here (1 for an external link itself).
    struct Linked
    {
        ExternalLink link;
        int links = 1;
    };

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
    // By position in _datasets: the header address a hard link to the dataset holds (so in
    // this file), all bits set for another link; empty where the library's record holds no
    // address.
    std::vector<std::uint64_t> _datasetAddresses;
    // memberHasAttribute's answers for objects of this file that soft links lead to, by header
    // address, for the one attribute last asked: 20,000 links to one dataset opened it 20,000
    // times. The file is read-only, so an answer stays what it was.
    mutable std::string _sharedAttribute;
    mutable std::unordered_map<std::uint64_t, bool> _sharedAnswers;
    std::unordered_map<std::string, Linked> _external;
    // Where the external link member `name` leads at the end of its chain.
    LinkEnd linkEnd(const std::string& name, const Linked& linked) const;
};

// Names of the group's links whose object type is `type` (the library's H5O_type_t code: 0
// group, 1 dataset), in increasing name order. External links are in neither list (only a group
// knows the file they are looked for from).
std::vector<std::string> getGroupItems(std::int64_t groupId, int type);

}  // namespace sorvan::h5
