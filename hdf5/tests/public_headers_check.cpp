// Everything a screen may include from the reader; none of it may bring in the HDF5 C headers.
#include "hdf5/attr_value.h"
#include "hdf5/attribute_mgr.h"
#include "hdf5/console.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_group.h"
#include "hdf5/h5_id.h"
#include "hdf5/h5_info.h"
#include "hdf5/h5_library.h"
#include "hdf5/virtual_source_check.h"

#if defined(H5_VERS_MAJOR) || defined(H5public_H)
#error "a public header of hdf5/ includes the HDF5 C headers"
#endif
