#pragma once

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

    std::int64_t spaceId() const noexcept { return space.get(); }
    // A record of the given extents with no library dataspace behind it.
    static SpaceInfo derived(std::vector<std::int64_t> dims);
    // Closes the dataspace now (the destructor does it otherwise).
    void dispose() noexcept { space.reset(); }
};

// A datatype: its class (the library's H5T_class_t code, see typeClassName), the memory type
// values are read in, and that type's element size. Owns both identifiers.
struct TypeInfo
{
    int typeClass = -1;
    H5Id native;
    std::int64_t size = 0;
    H5Id type;

    std::int64_t nativeType() const noexcept { return native.get(); }
    std::int64_t typeId() const noexcept { return type.get(); }
    void dispose() noexcept
    {
        native.reset();
        type.reset();
    }
};

// Takes ownership of the dataspace identifier. Throws when the library cannot describe it.
SpaceInfo getSpaceInfo(std::int64_t spaceId);
// Takes ownership of the datatype identifier.
TypeInfo getTypeInfo(std::int64_t typeId);

// "H5T_INTEGER", ... for a type class code; "H5O_TYPE_GROUP", ... for an object type code.
std::string typeClassName(int code);
std::string objectTypeName(int code);

// The product of the extents times elementSize, or -1 when it overflows 64 bits or a
// negative extent occurs.
std::int64_t checkedByteCount(const std::vector<std::int64_t>& dims, std::int64_t elementSize);

// Extents as messages write them: "3 x 4".
std::string extentsText(const std::vector<std::int64_t>& dims);

}  // namespace sorvan::h5
