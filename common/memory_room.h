#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvan {

// What bounds the memory this process may still take: the machine's available memory and the
// process's own limits, each with what already counts against it. A figure the system does not
// give (or a limit that is not set) is absent.
struct MemorySources
{
    std::optional<std::int64_t> machineAvailable;  // what the machine can hand out without swapping
    std::optional<std::int64_t> addressLimit;      // RLIMIT_AS
    std::optional<std::int64_t> addressUsed;       // the process's mapped address space
    std::optional<std::int64_t> dataLimit;         // RLIMIT_DATA
    std::optional<std::int64_t> dataUsed;          // its private writable mappings
    std::optional<std::int64_t> groupRoom;         // least limit less usage of its control groups
};

// The least of what each source leaves (never below 0); absent when no source says anything.
std::optional<std::int64_t> availableBytes(const MemorySources& sources);

// The sources as this system reports them now (on Linux from /proc and the control group
// files; elsewhere none).
MemorySources readMemorySources();

// availableBytes(readMemorySources()), and no more than the cap when one is set.
std::optional<std::int64_t> availableMemory();

// A process that looks at a file for another one (the structure check's child) takes on no work
// that the other could not hold: past what it may take itself, availableMemory() gives no more
// than `cap`. Absent: no cap.
void setAvailableMemoryCap(std::optional<std::int64_t> cap);

// The memory the process holds in RAM now, or absent where the system does not say.
std::optional<std::int64_t> residentBytes();

// The value of a "Name:   123 kB" line of /proc/meminfo or /proc/self/status, in bytes.
std::optional<std::int64_t> kibibyteField(std::string_view text, std::string_view name);

// A control group's limit file ("max" or a number, v1's page-rounded maximum counting as no
// limit): the limit in bytes, absent for none.
std::optional<std::int64_t> groupLimitValue(std::string_view text);

// "2.50 GiB", "640 MiB", "12 KiB", "100 bytes": for messages.
std::string byteSizeText(std::int64_t bytes);

}  // namespace sorvan
