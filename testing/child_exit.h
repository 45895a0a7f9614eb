#pragma once

// Times the end of a death test's child from a point inside it: the child stamps the time in a
// file named after its parent (the test process), and the parent reads it once EXPECT_EXIT has
// seen the child end. The steady clock is the system's monotonic one, shared by both.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace sorvan::testkit {

inline std::string childStampPath(pid_t parent)
{
    return (std::filesystem::temp_directory_path() /
            ("sorvan_child_stamp_" + std::to_string(parent)))
        .string();
}

// In the child.
inline void stampChildTime()
{
    std::ofstream(childStampPath(getppid()))
        << std::chrono::steady_clock::now().time_since_epoch().count();
}

// In the parent, right after the death test: the time from the child's stamp until now, absent
// when the child left none.
inline std::optional<std::chrono::duration<double>> sinceChildStamp()
{
    const auto now = std::chrono::steady_clock::now();
    const std::string path = childStampPath(getpid());
    std::chrono::steady_clock::rep at = 0;
    std::ifstream in(path);
    const bool read = static_cast<bool>(in >> at);
    in.close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!read) {
        return std::nullopt;
    }
    return now - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(at));
}

}  // namespace sorvan::testkit
