#include "app/core/console.h"
#include "common/trace.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace {

// The lines the array binding and the HDF5 reader trace (the library's file name, the datasets
// they open) stay off the program's standard output unless the console category is on.
TEST(CoreTraces, FollowTheConsoleCategory)
{
    sorvan::app::routeCoreTracesToConsole();

    QLoggingCategory::setFilterRules(QStringLiteral("sorvan.console.info=false"));
    testing::internal::CaptureStdout();
    sorvan::traceLine("libtavrix.so");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    QLoggingCategory::setFilterRules(QStringLiteral("sorvan.console.info=true"));
    testing::internal::CaptureStdout();
    sorvan::traceLine("creating dataset voltage with id:: 7");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "creating dataset voltage with id:: 7\n");

    sorvan::setTraceSink(nullptr);
    QLoggingCategory::setFilterRules(QStringLiteral("sorvan.console.info=false"));
    testing::internal::CaptureStdout();
    sorvan::traceLine("open connection called");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open connection called\n");
}

}  // namespace
