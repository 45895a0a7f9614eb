/*
 * Checks how the room for new memory is found and shown. availableBytes takes the least room left
 * by the machine, the address and data limits less their usage, and the control group;
 * kibibyteField and groupLimitValue read that input from system text; byteSizeText formats sizes.
 * The last test lowers the live process's own limits through LoweredLimit and checks
 * availableMemory.
 */
#include "common/memory_room.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <optional>

#include "testing/lowered_limit.h"

using sorvan::MemorySources;
using sorvan::testkit::LoweredLimit;

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
constexpr std::int64_t kGiB = std::int64_t{1} << 30;

}  // namespace

TEST(MemoryRoom, TheLeastRoomOfAnySourceCounts)
{
    struct Case
    {
        const char* what;
        MemorySources sources;
        std::optional<std::int64_t> expected;
    };
    // Shortens the unknown entries in the table below.
    const std::nullopt_t no = std::nullopt;
    // machine, address limit and used, data limit and used, control group
    const Case cases[] = {
        {"nothing known", {no, no, no, no, no, no}, no},
        {"the machine alone", {8 * kGiB, no, no, no, no, no}, 8 * kGiB},
        {"the address limit less what is mapped", {8 * kGiB, 4 * kGiB, 3 * kGiB, no, no, no},
         kGiB},
        {"the data limit less the private mappings",
         {8 * kGiB, 6 * kGiB, kGiB, 2 * kGiB, 512 * kMiB, no}, kGiB + 512 * kMiB},
        {"the control group", {8 * kGiB, no, 3 * kGiB, no, kGiB, 300 * kMiB}, 300 * kMiB},
        {"a limit already passed leaves nothing", {8 * kGiB, kGiB, 2 * kGiB, no, no, no}, 0},
        {"a limit without its usage", {no, 2 * kGiB, no, no, no, no}, 2 * kGiB},
    };
    // Traced: the data limit 2 GiB less 512 MiB private gives 1.5 GiB, below the 5 GiB address
    // room; 1 GiB limit with 2 GiB mapped gives 0, not a negative.
    for (const Case& c : cases) {
        EXPECT_EQ(sorvan::availableBytes(c.sources), c.expected) << c.what;
    }
}

TEST(MemoryRoom, SystemFiles)
{
    const char* const meminfo =
        "MemTotal:       24682084 kB\n"
        "MemFree:         1000000 kB\n"
        "MemAvailable:   17050556 kB\n";
    // The field is in kB and is multiplied by 1024 to give bytes.
    EXPECT_EQ(sorvan::kibibyteField(meminfo, "MemAvailable"), std::int64_t{17050556} * 1024);
    EXPECT_EQ(sorvan::kibibyteField(meminfo, "MemTotal"), std::int64_t{24682084} * 1024);
    // A name is matched whole, not as the start of another one.
    EXPECT_EQ(sorvan::kibibyteField(meminfo, "Mem"), std::nullopt);
    EXPECT_EQ(sorvan::kibibyteField("VmRSS:\t  123 kB\n", "VmRSS"), 123 * 1024);
    // A field whose value is not a number gives no value.
    EXPECT_EQ(sorvan::kibibyteField("VmRSS: lots\n", "VmRSS"), std::nullopt);

    // "max" is how the control group writes no limit.
    EXPECT_EQ(sorvan::groupLimitValue("max\n"), std::nullopt);
    EXPECT_EQ(sorvan::groupLimitValue("9223372036854771712\n"), std::nullopt);  // v1, none
    EXPECT_EQ(sorvan::groupLimitValue("2147483648\n"), 2 * kGiB);
    EXPECT_EQ(sorvan::groupLimitValue(""), std::nullopt);

    // Gibibytes show two decimals (3200000000 / 2^30 is 2.98), mebibytes and kibibytes one, and
    // under 1024 plain bytes.
    EXPECT_EQ(sorvan::byteSizeText(3200000000), "2.98 GiB");
    EXPECT_EQ(sorvan::byteSizeText(640 * kMiB), "640.0 MiB");
    EXPECT_EQ(sorvan::byteSizeText(1536), "1.5 KiB");
    EXPECT_EQ(sorvan::byteSizeText(100), "100 bytes");
}

// The process's own limits, read from the system: a lowered address-space or data limit
// bounds what is available to what is left under it.
TEST(MemoryRoom, TheProcessLimitsAreRead)
{
    const std::optional<std::int64_t> free = sorvan::availableMemory();
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0);
    ASSERT_TRUE(sorvan::residentBytes().has_value());

    // Each limit is lowered on its own, in turn.
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        // Room for what the test itself does meanwhile, far below what the machine has.
        const MemorySources before = sorvan::readMemorySources();
        const std::optional<std::int64_t> used =
            resource == RLIMIT_AS ? before.addressUsed : before.dataUsed;
        ASSERT_TRUE(used.has_value()) << resource;
        // The limit allows 64 MiB above current usage, so the room read next is at most 64 MiB;
        // the 32 MiB floor leaves slack for the test's own allocations.
        LoweredLimit limit(resource, *used + 64 * kMiB);
        ASSERT_TRUE(limit.set()) << resource;
        const std::optional<std::int64_t> room = sorvan::availableMemory();
        ASSERT_TRUE(room.has_value());
        EXPECT_LE(*room, 64 * kMiB) << resource;
        EXPECT_GT(*room, 32 * kMiB) << resource;
    }
}
