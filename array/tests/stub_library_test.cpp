/*
 * These tests run ndarray against a library that exports only creation, deletion, shape queries
 * and flat access. It also exports stub_delete_count, which counts frees. The tests check four
 * things: copies lead to one delete, and a missing export fails only its own operation. Errors
 * raised by the library pass through unchanged, and 64-bit counts are refused above the library's
 * 32-bit flat index.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "array/base/generators.h"
#include "array/bindings/tavrix_dynamic_lib.h"
#include "array/expressions/expressions.h"

namespace nd = sorvan::nd;

// Runs against a stand-in library that has only the lifecycle and flat exports.

namespace {
int64_t deleteCount()
{
    void* lib = nd::TavrixDynamicLib::instance().xTensorLib();
    // The counter is looked up by name in the loaded library; -1 if that export is absent.
    auto count = reinterpret_cast<int64_t (*)()>(dlsym(lib, "stub_delete_count"));
    return count != nullptr ? count() : -1;
}
}  // namespace

TEST(StubLibrary, ManyCopiesOneDelete)
{
    (void)nd::zeros({});  // loads the library
    // The count is taken after the loading call's temporary has been freed.
    const int64_t before = deleteCount();
    {
        nd::ndarray a = nd::zeros({2, 2});
        std::vector<nd::ndarray> copies;
        for (int i = 0; i < 50; ++i) {
            copies.push_back(a);
        }
        nd::ndarray last = copies.back();
        copies.clear();
        // a and last still hold the native array, so nothing has been deleted.
        EXPECT_EQ(deleteCount(), before);
    }
    // Leaving the scope drops the last handles, which gives exactly one delete.
    EXPECT_EQ(deleteCount(), before + 1);
}

TEST(StubLibrary, MissingExportFailsOnlyItsOperation)
{
    nd::ndarray a = nd::zeros({3});
    a.flat()[1] = 2.0;
    try {
        (void)(a + 1.0);
        ADD_FAILURE() << "no error";
    } catch (const nd::TavrixLoadError& e) {
        // The message carries the loader's text naming the absent symbol.
        EXPECT_NE(std::string(e.what()).find("undefined symbol: add_double"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(nd::normalize(a), nd::TavrixLoadError);
    EXPECT_THROW(nd::mean(a), nd::TavrixLoadError);
    // Everything else still works.
    EXPECT_EQ(a.flat()[1], 2.0);
    EXPECT_EQ(nd::linspace(0, 2, 3).flat()[2], 2.0);
}

TEST(StubLibrary, LibraryErrorsPassThroughUnchanged)
{
    (void)nd::zeros({});  // loads the library
    const int64_t before = deleteCount();
    {
        nd::ndarray a = nd::zeros({3});
        try {
            (void)a.T();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "stub transpose refuses");
        }
    }
    // Even though transpose threw, a is deleted once when its scope ends.
    EXPECT_EQ(deleteCount(), before + 1);
}

TEST(StubLibrary, CountsAreSixtyFourBit)
{
    // 2^32 + 6 = 4294967302 elements, split as 2 by 2147483651.
    const int64_t big = (int64_t{1} << 32) + 6;
    nd::ndarray a = nd::zeros({2, big / 2});
    EXPECT_EQ(a.size(), big);
    EXPECT_EQ(a.shape(), (std::vector<int64_t>{2, big / 2}));
    // The library's flat index is a 32-bit int: beyond it the binding refuses
    // instead of letting the index wrap.
    try {
        (void)a.flat().get(int64_t{1} << 31);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(),
                     "Flat index 2147483648 is beyond the 32-bit flat index of the array library "
                     "(size 4294967302)");
    }
    // An index below the size but above 2^31 - 1 is refused too.
    EXPECT_THROW(a.flat().set(big - 1, 1.0), std::out_of_range);
    EXPECT_THROW(a.flat().get(big), std::out_of_range);
}
