/*
 * Checks the text of byte counts and durations. Counts below 1000 are plain bytes, with the
 * singular for one; larger ones use decimal kB or MB with one decimal, so 999960 reads 1.0 MB.
 * Whole seconds print as s and other durations as ms.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/amount_text.h"

using namespace std::chrono_literals;

namespace {

TEST(AmountText, ByteCountsReadAsWords)
{
    struct Case
    {
        int64_t bytes;
        const char* text;
    };
    for (const Case& c : {Case{0, "0 bytes"}, Case{1, "1 byte"}, Case{2, "2 bytes"},
                          Case{999, "999 bytes"}, Case{1000, "1.0 kB"}, Case{2700, "2.7 kB"},
                          Case{999960, "1.0 MB"}, Case{4806100, "4.8 MB"}}) {
        EXPECT_EQ(sorvan::byteCountText(c.bytes), c.text) << c.bytes;
    }
}

TEST(AmountText, DurationsInWholeSecondsOrMilliseconds)
{
    EXPECT_EQ(sorvan::durationText(30s), "30 s");
    EXPECT_EQ(sorvan::durationText(60000ms), "60 s");
    EXPECT_EQ(sorvan::durationText(1500ms), "1500 ms");
    EXPECT_EQ(sorvan::durationText(400ms), "400 ms");
}

}  // namespace
