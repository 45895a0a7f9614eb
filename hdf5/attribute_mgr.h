#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hdf5/attr_value.h"
#include "hdf5/name_lookup.h"

namespace sorvan::h5 {

class H5File;

// The attributes of one group or dataset: names listed once, values read anew on every access.
class AttributeMgr
{
public:
    AttributeMgr() = default;
    // objectId stays owned by the group or dataset.
    AttributeMgr(std::shared_ptr<H5File> file, std::int64_t objectId);

    const std::vector<std::string>& names() const noexcept { return _names; }
    bool contains(const std::string& name) const;

    // Throws "AttributeError : <name> does not exist." for a name not in names().
    AttrValue operator[](const std::string& name) const;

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
