// Inputs that once could make the tick loop run without end; run under a
// short timeout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plotting/core/plots/axis_data.h"
#include "plotting/core/utility/unit_and_ticks.h"

namespace plot = sorvan::plot;

namespace {
const double kMax = std::numeric_limits<double>::max();
const double kDenorm = std::numeric_limits<double>::denorm_min();
}  // namespace

TEST(TickHang, CountZeroOrNegative)
{
    EXPECT_TRUE(plot::getTicks(0, 1, 0).ticks.empty());
    EXPECT_TRUE(plot::getTicks(0, 1, -1).ticks.empty());
    EXPECT_TRUE(plot::getTicks(0, 1, std::numeric_limits<std::int64_t>::min()).ticks.empty());
}

TEST(TickHang, ReversedRange)
{
    EXPECT_TRUE(plot::getTicks(1, 0, 5).ticks.empty());
    EXPECT_TRUE(plot::getTicks(-1e300, -1e301, 5).ticks.empty());
}

TEST(TickHang, OverflowingRanges)
{
    // max - min and max + min overflow; nothing may hang or be undefined.
    const plot::Ticks wide = plot::getTicks(-kMax, kMax, 5);
    EXPECT_TRUE(wide.ticks.empty());
    const plot::Ticks high = plot::getTicks(kMax / 2, kMax, 5);
    EXPECT_LE(high.ticks.size(), 14u);
    for (double t : high.ticks) {
        EXPECT_TRUE(std::isfinite(t + high.offset));
    }
}

TEST(TickHang, StepVanishingAgainstValues)
{
    // A range of a few ulps far from zero: the step is far below the spacing
    // of the doubles around the ticks.
    const double base = 1e300;
    const plot::Ticks t = plot::getTicks(base, std::nextafter(base, kMax), 5);
    EXPECT_LE(t.ticks.size(), 14u);
    const plot::Ticks tiny = plot::getTicks(0, kDenorm, 3);
    EXPECT_LE(tiny.ticks.size(), 10u);
    const plot::Ticks one = plot::getTicks(1.0, std::nextafter(1.0, 2.0), 1000);
    EXPECT_LE(one.ticks.size(), 2004u);
}

TEST(TickHang, HugeCount)
{
    const plot::Ticks t = plot::getTicks(0, 1, std::numeric_limits<std::int64_t>::max());
    EXPECT_LE(t.ticks.size(), static_cast<std::size_t>((1 << 16) * 2 + 4));
}

TEST(TickHang, AxisWithDegenerateView)
{
    plot::AxisData axis({10, 0}, "t", "s");
    EXPECT_TRUE(axis.generateTicks(0, 1, 0).empty());
    EXPECT_TRUE(axis.generateTicks(600, 0, 0).empty());
    EXPECT_TRUE(axis.generateTicks(-600, 1, 0).empty());
    EXPECT_TRUE(axis.generateTicks(std::nan(""), 1, 0).empty());
    EXPECT_TRUE(axis.generateTicks(1e300, 1, 0).size() < 200000u);
}
