/*
 * Formats byte counts (powers of 1000) and millisecond durations as short text for messages.
 */
#include "common/amount_text.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace sorvan {

std::string byteCountText(int64_t bytes)
{
    if (bytes == 1) {
        return "1 byte";
    }
    // Zero and negative counts also land here, read as plain counts such as "0 bytes" or "-5
    // bytes".
    if (bytes < 1000) {
        return std::to_string(bytes) + " bytes";
    }
    static const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000.0;
    size_t unit = 0;
    // Rounded as shown: 999,960 bytes read "1.0 MB", not "1000.0 kB".
    while (std::round(value * 10.0) >= 10000.0 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string durationText(std::chrono::milliseconds duration)
{
    // Only an exact multiple of 1000 reads in seconds: 30000 gives "30 s", 1500 gives "1500 ms",
    // and zero gives "0 s".
    return duration.count() % 1000 == 0 ? std::to_string(duration.count() / 1000) + " s"
                                        : std::to_string(duration.count()) + " ms";
}

}  // namespace sorvan
