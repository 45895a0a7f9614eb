#include <gtest/gtest.h>

#include <string>

#include "array/base/generators.h"
#include "array/bindings/tavrix_bindings.h"
#include "array/bindings/tavrix_dynamic_lib.h"

namespace nd = sorvan::nd;

// CTest runs every test in a process of its own, so each starts unloaded.

TEST(Loading, FileNameIsPrintedOnceBeforeTheFirstLoad)
{
    testing::internal::CaptureStdout();
    nd::ndarray a = nd::zeros({2});
    a.flat()[1] = 3.0;
    (void)(a + 1.0);
    (void)nd::zeros({3});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "libtavrix.so\n");
}

TEST(Loading, SharedTablesLookEachExportUpOnce)
{
    (void)nd::zeros({1});
    const int64_t before = nd::TavrixBindings::lookupCount();
    for (int i = 0; i < 5; ++i) {
        nd::ndarray a = nd::zeros({3});
        a.flat()[0] = 1.0;
        (void)a.flat().get(0);
        (void)(a * 2.0);
    }
    // multiply_double, assign_flat and return_flat are new; the rest were bound already.
    EXPECT_EQ(nd::TavrixBindings::lookupCount() - before, 3);
}

TEST(Loading, AFreshTableLooksUpAgain)
{
    nd::ndarray a = nd::linspace(2.5, 3.5, 2);
    (void)a.flat()[0];
    nd::TavrixBindings table(nd::TavrixDynamicLib::instance());
    const int64_t before = nd::TavrixBindings::lookupCount();
    EXPECT_EQ(table.return_flat(a.handle(), 0), 2.5);
    EXPECT_EQ(table.return_flat(a.handle(), 1), 3.5);
    EXPECT_EQ(nd::TavrixBindings::lookupCount() - before, 1);
}
