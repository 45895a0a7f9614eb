/*
 * Describes HDF5 dataspaces and datatypes for the readers, and words their codes and extents for
 * messages. getSpaceInfo and getTypeInfo wrap the identifier passed in an H5Id before any call
 * that can throw, so the record closes it however the call ends. getTypeInfo also makes the native
 * memory type, and the record owns that one too. The name functions turn library class and object
 * codes into text, while checkedByteCount and extentsText work on extent vectors such as a
 * SpaceInfo's dims.
 */
#include "hdf5/h5_info.h"

#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/h5_exceptions.h"

namespace sorvan::h5 {

SpaceInfo SpaceInfo::derived(std::vector<std::int64_t> dims)
{
    SpaceInfo info;
    // Rank is taken from the vector before the move empties it; the space stays -1, so neither
    // dispose nor the destructor closes anything.
    info.rank = static_cast<std::int64_t>(dims.size());
    info.dims = std::move(dims);
    return info;
}

SpaceInfo getSpaceInfo(std::int64_t spaceId)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    SpaceInfo info;
    // Taken before the first library call, so a throw below still closes the dataspace.
    info.space = H5Id(spaceId, IdKind::Dataspace);
    info.rank = b.H5S.get_simple_extent_ndims(spaceId);
    // A rank of 0 (a scalar) or a negative failure value leaves dims empty and is returned as it
    // is.
    if (info.rank > 0) {
        std::vector<hsize_t> dims(static_cast<std::size_t>(info.rank), 0);
        std::vector<hsize_t> maxDims(dims.size(), 0);
        if (b.H5S.get_simple_extent_dims(spaceId, dims.data(), maxDims.data()) < 0) {
            throw H5Exception("the dataspace could not be described");
        }
        info.dims.reserve(dims.size());
        for (hsize_t d : dims) {
            // Extents beyond 2^63 cannot be counted in 64-bit signed sizes.
            if (d > static_cast<hsize_t>(INT64_MAX)) {
                throw H5Exception("the dataspace could not be described");
            }
            info.dims.push_back(static_cast<std::int64_t>(d));
        }
    }
    return info;
}

TypeInfo getTypeInfo(std::int64_t typeId)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    TypeInfo info;
    info.type = H5Id(typeId, IdKind::Datatype);
    info.typeClass = b.H5T.get_class(typeId);
    // size stays 0 when no native type could be made, or when its size does not fit a signed
    // 64-bit count.
    info.native = H5Id(b.H5T.get_native_type(typeId, H5T_DIR_DEFAULT), IdKind::Datatype);
    if (info.native.valid()) {
        const std::size_t size = b.H5T.get_size(info.native.get());
        info.size =
            size > static_cast<std::size_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(size);
    }
    return info;
}

std::string typeClassName(int code)
{
    switch (code) {
        case -1:
            return "H5T_NO_CLASS";
        case 0:
            return "H5T_INTEGER";
        case 1:
            return "H5T_FLOAT";
        case 2:
            return "H5T_TIME";
        case 3:
            return "H5T_STRING";
        case 4:
            return "H5T_BITFIELD";
        case 5:
            return "H5T_OPAQUE";
        case 6:
            return "H5T_COMPOUND";
        case 7:
            return "H5T_REFERENCE";
        case 8:
            return "H5T_ENUM";
        case 9:
            return "H5T_VLEN";
        case 10:
            return "H5T_ARRAY";
        default:
            return "H5T_UNKNOWN(" + std::to_string(code) + ")";
    }
}

std::string objectTypeName(int code)
{
    switch (code) {
        case -1:
            return "H5O_TYPE_UNKNOWN";
        case 0:
            return "H5O_TYPE_GROUP";
        case 1:
            return "H5O_TYPE_DATASET";
        case 2:
            return "H5O_TYPE_NAMED_DATATYPE";
        case 3:
            return "H5O_TYPE_MAP";
        case 4:
            return "H5O_TYPE_NTYPES";
        default:
            return "H5O_TYPE_UNKNOWN(" + std::to_string(code) + ")";
    }
}

std::int64_t checkedByteCount(const std::vector<std::int64_t>& dims, std::int64_t elementSize)
{
    if (elementSize < 0) {
        return -1;
    }
    // Starts from the element size: dims {3, 4} with 8 gives 96, no dims gives the element size
    // itself, and any zero extent gives 0.
    std::int64_t total = elementSize;
    for (std::int64_t d : dims) {
        if (d < 0 || __builtin_mul_overflow(total, d, &total)) {
            return -1;
        }
    }
    return total;
}

std::string extentsText(const std::vector<std::int64_t>& dims)
{
    std::string text;
    for (const std::int64_t d : dims) {
        // The separator goes before every extent but the first, since to_string never yields empty
        // text; no extents give an empty string.
        text += (text.empty() ? "" : " x ") + std::to_string(d);
    }
    return text;
}

}  // namespace sorvan::h5
