#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hdf5/attr_value.h"
#include "hdf5/name_lookup.h"

namespace sorvan::h5 {

class H5File;

// What an attribute holds, told from its datatype and dataspace without reading its values: for
// messages that say how an attribute differs from what its reader wants.
struct AttrShape
{
    // "a 1 x 2 array of floats", "a list of 3 texts", "a single 16-bit integer", ...
    std::string words;
    // One text.
    bool text = false;
    // A list of variable-length lists of object references (as "DIMENSION_LIST" is).
    bool referenceLists = false;
};

// The attributes of one group or dataset: names listed once, values read anew on every access.
class AttributeMgr
{
public:
    AttributeMgr() = default;
    // objectId stays owned by the group or dataset.
    AttributeMgr(std::shared_ptr<H5File> file, std::int64_t objectId);

    const std::vector<std::string>& names() const noexcept { return _names; }
    bool contains(const std::string& name) const;

    // Throws "AttributeError : <name> does not exist." for a name not in names(). A kind the
    // reader does not convert raises H5RankException or H5TTypeException, with words that name
    // the attribute and say what it is.
    AttrValue operator[](const std::string& name) const;
    // Throws when the attribute is not there or cannot be described.
    AttrShape shapeOf(const std::string& name) const;

private:
    std::shared_ptr<H5File> _file;
    std::int64_t _objectId = -1;
    std::vector<std::string> _names;
    NameLookup _lookup;
};

std::vector<std::string> getAttrNames(std::int64_t objectId);
AttrValue readAttr(const std::shared_ptr<H5File>& file, std::int64_t objectId,
                   const std::string& name);

// Largest attribute the reader allocates for; larger ones are refused.
inline constexpr std::int64_t kMaxAttributeBytes = std::int64_t{256} << 20;

}  // namespace sorvan::h5
