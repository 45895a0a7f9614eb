#pragma once

// The children of this process that run a given program (or have ended and wait to be reaped),
// read from /proc; for tests that no child is left behind. Linux only: elsewhere none are seen.

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sorvan::testkit {

inline std::vector<pid_t> childrenRunning(const std::string& program)
{
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
        if (pid <= 0) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            continue;
        }
        char state = 0;
        int ppid = 0;
        if (line.substr(open + 1, close - open - 1) == program.substr(0, 15) &&
            std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == getpid()) {
            found.push_back(pid);
        }
    }
    return found;
}

}  // namespace sorvan::testkit
