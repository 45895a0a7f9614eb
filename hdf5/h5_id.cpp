#include "hdf5/h5_id.h"

#include <type_traits>

#include "hdf5/bindings/hdf5_bindings.h"

namespace sorvan::h5 {

// The public headers carry identifiers as 64-bit integers, without the library's headers.
static_assert(std::is_same_v<hid_t, std::int64_t>);

void H5Id::reset() noexcept
{
    if (_id < 0) {
        return;
    }
    const std::int64_t id = std::exchange(_id, -1);
    // An identifier exists only if the table was loaded, so this cannot throw.
    const HDF5Bindings& b = HDF5Bindings::instance();
    switch (_kind) {
        case IdKind::File:
            b.H5F.close(id);
            break;
        case IdKind::Group:
            b.H5G.close(id);
            break;
        case IdKind::Dataset:
            b.H5D.close(id);
            break;
        case IdKind::Attribute:
            b.H5A.close(id);
            break;
        case IdKind::Datatype:
            b.H5T.close(id);
            break;
        case IdKind::Dataspace:
            b.H5S.close(id);
            break;
        case IdKind::PropertyList:
            b.H5P.close(id);
            break;
        case IdKind::Object:
            b.H5O.close(id);
            break;
    }
}

}  // namespace sorvan::h5
