/*
 * Sends each trace line to a sink held in an atomic pointer, or else to standard output with a
 * newline and flush.
 */
#include "common/trace.h"

#include <atomic>
#include <cstdio>

namespace sorvan {

namespace {

std::atomic<TraceSink> traceSink{nullptr};

}  // namespace

void setTraceSink(TraceSink sink)
{
    traceSink.store(sink);
}

void traceLine(std::string_view line)
{
    if (const TraceSink sink = traceSink.load()) {
        sink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace sorvan
