#include "hdf5/h5_id.h"

#include "hdf5/bindings/hdf5_bindings.h"

namespace sorvan::h5 {

void H5Id::reset() noexcept
{
    if (id_ < 0) {
        return;
    }
    const hid_t id = std::exchange(id_, -1);
    // An identifier exists only if the table was loaded, so this cannot throw.
    const HDF5Bindings& b = HDF5Bindings::instance();
    switch (kind_) {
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
