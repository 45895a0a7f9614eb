/*
 * Checks that the bindings singleton loads the serial HDF5 library and binds the functions the
 * listings use, and that the helpers map type-class and object-type codes to their names and
 * compute byte counts, returning -1 for negative or overflowing shapes.
 */
#include <gtest/gtest.h>

#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/h5_info.h"

namespace sorvan::h5 {
namespace {

TEST(HDF5Bindings, LoadsDebianLibraryAndResolvesEveryName)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    // Each call returns the same object.
    EXPECT_EQ(&b, &HDF5Bindings::instance());
    EXPECT_EQ(b.libraryName(), "libhdf5_serial.so.103");
    // 1.10 has none of the 1.12 names: its equivalents were bound.
    EXPECT_FALSE(b.hasApi112());
    EXPECT_NE(b.H5L.get_info_by_idx, nullptr);
    EXPECT_NE(b.H5T.reclaim, nullptr);
    EXPECT_NE(b.H5T.detect_class, nullptr);
    EXPECT_NE(b.H5O.get_info_by_idx2, nullptr);
    EXPECT_NE(b.H5R.dereference2, nullptr);
    // What the listings iterate with.
    EXPECT_NE(b.H5A.iterate2, nullptr);
    EXPECT_NE(b.H5L.iterate, nullptr);
    EXPECT_NE(b.H5O.get_info_by_name2, nullptr);
}

TEST(HDF5Bindings, CodeNames)
{
    EXPECT_EQ(typeClassName(-1), "H5T_NO_CLASS");
    EXPECT_EQ(typeClassName(3), "H5T_STRING");
    EXPECT_EQ(typeClassName(10), "H5T_ARRAY");
    EXPECT_EQ(objectTypeName(2), "H5O_TYPE_NAMED_DATATYPE");
    EXPECT_EQ(objectTypeName(4), "H5O_TYPE_NTYPES");
}

TEST(HDF5Bindings, CheckedByteCount)
{
    EXPECT_EQ(checkedByteCount({}, 8), 8);
    // 3 * 4 elements of 8 bytes give 96.
    EXPECT_EQ(checkedByteCount({3, 4}, 8), 96);
    // A zero dimension gives zero bytes, whatever the other dimensions.
    EXPECT_EQ(checkedByteCount({0, 1 << 30}, 8), 0);
    // 2^40 * 2^30 * 8 = 2^73 bytes does not fit in 64 bits, so -1.
    EXPECT_EQ(checkedByteCount({1LL << 40, 1LL << 30}, 8), -1);
    EXPECT_EQ(checkedByteCount({-1}, 8), -1);
}

}  // namespace
}  // namespace sorvan::h5
