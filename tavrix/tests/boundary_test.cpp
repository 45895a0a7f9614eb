// The program binds the library with dlopen and catches its errors as std::exception.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tavrix/tavrix.h"

namespace {

// Opens the library in its member initializer. RTLD_NOW resolves every symbol at load time, and
// RTLD_LOCAL keeps the symbols out of the global namespace. The destructor closes the handle only
// if dlopen succeeded.
struct Library
{
    void* handle = dlopen(TAVRIX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Library()
    {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    template <class F>
    F get(const char* name) const
    {
        // Gives a null F when the symbol is absent, because dlsym returns null.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

}  // namespace

TEST(Boundary, ExceptionsReachADlopenCaller)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // Taking decltype of the header's functions gives pointer types that match their signatures.
    auto create = lib.get<decltype(&create_xarray)>("create_xarray");
    auto destroy = lib.get<decltype(&delete_xarray)>("delete_xarray");
    auto add = lib.get<decltype(&add_arrays)>("add_arrays");
    auto reduce = lib.get<decltype(&mean)>("mean");
    ASSERT_TRUE(create && destroy && add && reduce);

    const int64_t two[1] = {2};
    const int64_t three[1] = {3};
    xarray_handle a = create(1, two, 1.0);
    xarray_handle b = create(1, three, 1.0);
    std::string message;
    try {
        // An exception thrown inside the library is expected to reach this caller as
        // std::exception.
        add(a, b);
    } catch (const std::exception& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Incompatible dimension of arrays, compile in DEBUG for more info");
    const int64_t axes[1] = {4};
    message.clear();
    try {
        // Axis 4 on a rank-1 array.
        reduce(a, axes, 1);
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Axis 4 out of bounds for reduction.");
    destroy(a);
    destroy(b);
}

TEST(Boundary, SliceListExportHasACppName)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    EXPECT_EQ(dlsym(lib.handle, "generate_array_slices"), nullptr);
    // Only the C++-mangled name for (const slice*, int) is exported, with no plain C name.
    EXPECT_NE(dlsym(lib.handle, "_Z21generate_array_slicesPK5slicei"), nullptr);
}
