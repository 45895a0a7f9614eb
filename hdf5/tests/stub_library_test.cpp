#include <gtest/gtest.h>

#include <string>

#include "hdf5/bindings/hdf5_bindings.h"

namespace sorvan::h5 {
namespace {

#define STUB_TEXT2(x) #x
#define STUB_TEXT(x) STUB_TEXT2(x)

// SORVAN_HDF5_LIBRARY names a stub library (see CMakeLists.txt); STUB_MISSING is the one name
// it lacks, undefined for the complete stub. STUB_VARIANT names the test.
TEST(HDF5StubLibrary, STUB_VARIANT)
{
#ifdef STUB_MISSING
    const std::string missing = STUB_TEXT(STUB_MISSING);
#else
    const std::string missing;
#endif
    if (missing.empty()) {
        const HDF5Bindings& b = HDF5Bindings::instance();
        EXPECT_NE(b.libraryName().find("stub"), std::string::npos);
        EXPECT_FALSE(b.hasApi112());
        return;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            HDF5Bindings::instance();
            FAIL() << "a library without " << missing << " was bound";
        } catch (const H5LoadError& e) {
            EXPECT_NE(std::string(e.what()).find("undefined symbol: " + missing), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace sorvan::h5
