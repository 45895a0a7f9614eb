#pragma once

// Small pieces the benchmarks share: memory figures of this process, the load average, the
// processor time of a thread, medians, pixel steps.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>

namespace sorvan::benchkit {

// "VmRSS" or "VmHWM" of this process, in MiB; -1 where the system does not say.
inline double statusMiB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
        }
    }
    return -1.0;
}

// Starts the peak resident size afresh from the present one, after handing the heap's free
// memory back when trimHeap; false where the system cannot.
inline bool resetPeak(bool trimHeap = false)
{
    if (trimHeap) {
        malloc_trim(0);
    }
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.close();
    return static_cast<bool>(out);
}

// The load averages over 1, 5 and 15 minutes ("19.2 21.0 20.4"), to print beside the figures.
inline std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Processor time of the calling thread, in ms: what its own work cost, less sensitive to other
// load on the machine than wall time.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The monotonic clock in microseconds: std::chrono::steady_clock, the same in every process of
// the machine, so that a parent can count a child's marks from its spawn.
inline long long monotonicMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A step's mark on the standard output, "<step> @ <microseconds>", as the first-picture
// benchmark reads them back.
inline void printMark(const char* step)
{
    std::printf("%s @ %lld\n", step, monotonicMicros());
}

// The middle value (the upper one of two); 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The largest difference of one 8-bit channel between two 32-bit pixels.
inline int channelStep(std::uint32_t a, std::uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                       static_cast<int>((b >> shift) & 0xFF)));
    }
    return most;
}

}  // namespace sorvan::benchkit
