#pragma once

#include <cstdio>
#include <string>

namespace sorvan::h5 {

// The reader's trace lines go to standard output, one per line.
inline void consoleLine(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace sorvan::h5
