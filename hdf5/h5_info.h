#pragma once

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hdf5/h5_id.h"

namespace sorvan::h5 {

// A dataspace: its rank and extents. Owns the dataspace identifier it describes; a record
// derived for an element inside a value describes no dataspace (spaceId -1).
struct SpaceInfo
{
    std::int64_t rank = 0;
    std::vector<std::int64_t> dims;
    H5Id space;

    hid_t spaceId() const noexcept { return space.get(); }
    // A record of the given extents with no library dataspace behind it.
    static SpaceInfo derived(std::vector<std::int64_t> dims);
    // Closes the dataspace now (the destructor does it otherwise).
    void dispose() noexcept { space.reset(); }
};

// A datatype: its class, the memory type values are read in, and that type's element size.
// Owns both identifiers.
struct TypeInfo
{
    H5T_class_t typeClass = H5T_NO_CLASS;
    H5Id native;
    std::int64_t size = 0;
    H5Id type;

    hid_t nativeType() const noexcept { return native.get(); }
    hid_t typeId() const noexcept { return type.get(); }
    void dispose() noexcept
    {
        native.reset();
        type.reset();
    }
};

// Takes ownership of the dataspace identifier. Throws when the library cannot describe it.
SpaceInfo getSpaceInfo(hid_t spaceId);
// Takes ownership of the datatype identifier.
TypeInfo getTypeInfo(hid_t typeId);

// "H5T_INTEGER", ... for a type class code; "H5O_TYPE_GROUP", ... for an object type code.
std::string typeClassName(int code);
std::string objectTypeName(int code);

// The product of the extents times elementSize, or -1 when it overflows 64 bits or a
// negative extent occurs.
std::int64_t checkedByteCount(const std::vector<std::int64_t>& dims, std::int64_t elementSize);

}  // namespace sorvan::h5
