#include <gtest/gtest.h>

#include <string>

#include "array/base/generators.h"
#include "array/bindings/tavrix_dynamic_lib.h"
#include "array/expressions/expressions.h"

namespace nd = sorvan::nd;

// Runs with SORVAN_TAVRIX_LIBRARY naming a file that does not exist.

TEST(MissingLibrary, ArrayOperationsFailWithTheLoaderText)
{
    const std::string path = std::getenv(nd::TavrixDynamicLib::environmentVariable);
    testing::internal::CaptureStdout();
    try {
        (void)nd::zeros({2});
        ADD_FAILURE() << "no error";
    } catch (const nd::TavrixLoadError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), path + "\n");

    // Nothing is kept: the next operation tries again and fails the same way.
    EXPECT_THROW(nd::linspace(0, 1, 3), nd::TavrixLoadError);
}

TEST(MissingLibrary, OtherWorkGoesOn)
{
    EXPECT_THROW(nd::zeros({2}), nd::TavrixLoadError);
    EXPECT_EQ(nd::Slice(1, 2).toString(), "Slice of array, start : 1 | stop : 2");
}
