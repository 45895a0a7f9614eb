#pragma once

#include <string_view>

namespace sorvan {

// The plain trace lines of the cores without Qt (the array binding, the HDF5 reader, the local
// database). They go to standard output until a sink is set; the program sets one that sends
// them to its console category, which is off by default.
using TraceSink = void (*)(std::string_view line);

// Safe to call while other threads trace; a null sink restores standard output.
void setTraceSink(TraceSink sink);

void traceLine(std::string_view line);

}  // namespace sorvan
