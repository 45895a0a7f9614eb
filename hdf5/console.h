#pragma once

#include "common/trace.h"

#include <string>

namespace sorvan::h5 {

// The reader's trace lines, one per line.
inline void consoleLine(const std::string& line)
{
    traceLine(line);
}

}  // namespace sorvan::h5
