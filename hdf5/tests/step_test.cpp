// The time a long library step is allowed by its size, at the costs per unit measured with a core
// to itself, ten times over for a busy machine: 40 us a mapping, 0.5 ms a source file, 0.1 ms a
// source dataset, 5 ms a MiB.

#include <gtest/gtest.h>

#include <cstdint>

#include "hdf5/h5_library.h"

namespace sorvan::h5 {
namespace {

// Each unit at its own cost: rows of as many source files as source datasets could not tell the
// two costs apart.
TEST(StepAllowance, EachUnitCostsItsOwn)
{
    const struct
    {
        std::int64_t mappings;
        std::int64_t datasets;
        std::int64_t files;
        std::int64_t bytes;
        std::int64_t ms;
    } cases[] = {
        // Many sources in a few files, and a few sources in many files.
        {0, 1000, 10, 0, 1050},
        {0, 10, 1000, 0, 5010},
        {0, 2000, 0, 0, 2000},
        {0, 0, 2000, 0, 10000},
        // Every unit at once: 8 + 0.3 + 3.5 + 10 ms, its fraction of a millisecond dropped.
        {200, 3, 7, std::int64_t{2} << 20, 210},
    };
    for (const auto& c : cases) {
        StepSize size;
        size.action = StepSize::Action::Read;
        size.mappings = c.mappings;
        size.sourceDatasets = c.datasets;
        size.sourceFiles = c.files;
        size.bytes = c.bytes;
        EXPECT_EQ(stepAllowance(size).count(), c.ms)
            << c.mappings << " mappings, " << c.datasets << " source datasets, " << c.files
            << " source files, " << c.bytes << " bytes";
    }
}

}  // namespace
}  // namespace sorvan::h5
