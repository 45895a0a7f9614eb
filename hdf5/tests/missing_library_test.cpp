/*
 * Checks that opening a file throws H5LoadError, and that its text names the missing library file
 * and the loader's reason.
 */
#include <gtest/gtest.h>

#include <string>

#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/h5_file.h"

namespace sorvan::h5 {
namespace {

// SORVAN_HDF5_LIBRARY names a file that does not exist (see CMakeLists.txt).
TEST(HDF5MissingLibrary, FailsTheFirstOperationWithTheLoaderText)
{
    // Two attempts: the second open must raise the same loading error, with the same text.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            H5File::open("/tmp/whatever.h5");
            // Reached only if the open returned instead of throwing.
            FAIL() << "expected a loading error";
        } catch (const H5LoadError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("no-such-dir/libhdf5_serial.so.103"), std::string::npos) << text;
            EXPECT_NE(text.find("No such file"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace sorvan::h5
