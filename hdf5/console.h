#pragma once

#include "common/cut_text.h"
#include "common/trace.h"

#include <string>

namespace sorvan::h5 {

// The reader's trace lines, one per line. They carry names from the file, so their control
// characters are shown as pictures: an escape or a carriage return must not reach a terminal.
inline void consoleLine(const std::string& line)
{
    traceLine(visibleControls(line));
}

}  // namespace sorvan::h5
