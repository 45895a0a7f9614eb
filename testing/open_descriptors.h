#pragma once

// Header only.

#include <cstdint>
#include <filesystem>

namespace sorvan::testkit {

// Descriptors open in the process now.
inline std::int64_t openDescriptors()
{
    std::int64_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

}  // namespace sorvan::testkit
