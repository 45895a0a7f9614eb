#pragma once

// Header only.

#include <cstdint>
#include <filesystem>
#include <system_error>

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

// Whether the process has the file at `path` open, by whatever name it was opened.
inline bool fileOpenHere(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::filesystem::path wanted = std::filesystem::canonical(path, ec);
    if (ec) {
        return false;
    }
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) == wanted) {
            return true;
        }
    }
    return false;
}

}  // namespace sorvan::testkit
