#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace sorvan {

// A byte count for a message: "1 byte", "512 bytes", "200.0 kB", "1.2 MB", "3.4 GB" (powers of
// 1000).
std::string byteCountText(int64_t bytes);

// A time for a message: "30 s", or "1500 ms" when it is no whole number of seconds.
std::string durationText(std::chrono::milliseconds duration);

}  // namespace sorvan
