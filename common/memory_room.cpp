/*
 * Estimates how many more bytes this process can take. The estimate is the least headroom among
 * the machine's available memory, the address-space and data resource limits, and the memory
 * control groups. readMemorySources gathers each figure on Linux from /proc, getrlimit and the
 * control group files, leaving a figure absent elsewhere or when unreadable. availableBytes
 * combines the figures, and availableMemory also applies the cap that setAvailableMemoryCap stores
 * in a file-level optional. The text helpers parse kB lines and limit files and format byte
 * counts.
 */
#include "common/memory_room.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace sorvan {

namespace {

// Limits at or above this (v1 control groups write LONG_MAX rounded down to a page) are none.
constexpr std::int64_t kNoLimit = std::int64_t{1} << 62;

std::optional<std::int64_t> number(std::string_view text)
{
    // Skips leading blanks and parses only the leading integer, so trailing " kB" or a newline is
    // ignored. "max", empty text or an int64 overflow gives absent.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

#if defined(__linux__)

std::string fileText(const std::filesystem::path& path)
{
    // A file that cannot be opened yields an empty string, which number turns into absent.
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<std::int64_t> softLimit(int resource)
{
    rlimit limit{};
    // A failed call, an infinite soft limit or one at kNoLimit or above all count as no limit.
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= static_cast<rlim_t>(kNoLimit)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(limit.rlim_cur);
}

// The least limit less usage over the process's memory control group and its parents, in the
// unified (v2) or the memory (v1) hierarchy.
std::optional<std::int64_t> controlGroupRoom()
{
    struct Hierarchy
    {
        std::filesystem::path mount;
        const char* limitFile;
        const char* usageFile;
    };
    // Every memory line is walked, and the least room across them wins.
    const std::string own = fileText("/proc/self/cgroup");
    std::optional<std::int64_t> least;
    std::size_t at = 0;
    while (at < own.size()) {
        std::size_t end = own.find('\n', at);
        if (end == std::string::npos) {
            end = own.size();
        }
        // "id:controllers:/path"
        const std::string_view line(own.data() + at, end - at);
        at = end + 1;
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos
                                       ? std::string_view::npos
                                       : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        std::optional<Hierarchy> h;
        // An empty controller list marks the unified hierarchy. Otherwise memory must be a whole
        // entry of the comma-separated list.
        if (controllers.empty()) {
            h = Hierarchy{"/sys/fs/cgroup", "memory.max", "memory.current"};
        } else if (controllers == "memory" || controllers.starts_with("memory,") ||
                   controllers.ends_with(",memory") ||
                   controllers.find(",memory,") != std::string_view::npos) {
            h = Hierarchy{"/sys/fs/cgroup/memory", "memory.limit_in_bytes",
                          "memory.usage_in_bytes"};
        }
        if (!h) {
            continue;
        }
        // Inside a container the group's own path is often not visible: its root is.
        std::filesystem::path dir = h->mount / std::filesystem::path(path).relative_path();
        std::error_code ec;
        if (!std::filesystem::is_directory(dir, ec)) {
            dir = h->mount;
        }
        // Walks from the group up to the mount, since a parent's limit also binds its children. A
        // 512 MiB limit with 400 MiB used leaves 112 MiB; a parent at 1 GiB with 950 MiB used
        // leaves 74 MiB, which is taken.
        for (;;) {
            const std::optional<std::int64_t> limit =
                groupLimitValue(fileText(dir / h->limitFile));
            const std::optional<std::int64_t> usage = number(fileText(dir / h->usageFile));
            if (limit && usage) {
                const std::int64_t room = std::max<std::int64_t>(0, *limit - *usage);
                least = least ? std::min(*least, room) : room;
            }
            // Stops at the mount, or at the filesystem root if that comes first.
            if (dir == h->mount || !dir.has_parent_path() || dir.parent_path() == dir) {
                break;
            }
            dir = dir.parent_path();
        }
    }
    return least;
}

#endif

}  // namespace

std::optional<std::int64_t> availableBytes(const MemorySources& s)
{
    std::optional<std::int64_t> least;
    // Clamps each figure at 0 before taking the minimum, so an exceeded limit gives 0 rather than
    // a negative room.
    const auto take = [&](std::optional<std::int64_t> room) {
        if (room) {
            const std::int64_t r = std::max<std::int64_t>(0, *room);
            least = least ? std::min(*least, r) : r;
        }
    };
    // A limit whose usage is unknown counts as fully free: addressLimit 4 GiB with addressUsed
    // absent gives 4 GiB.
    const auto less = [](std::optional<std::int64_t> limit, std::optional<std::int64_t> used) {
        return limit ? std::optional<std::int64_t>(*limit - used.value_or(0)) : std::nullopt;
    };
    take(s.machineAvailable);
    take(less(s.addressLimit, s.addressUsed));
    take(less(s.dataLimit, s.dataUsed));
    take(s.groupRoom);
    return least;
}

MemorySources readMemorySources()
{
    MemorySources s;
#if defined(__linux__)
    s.machineAvailable = kibibyteField(fileText("/proc/meminfo"), "MemAvailable");
    s.addressLimit = softLimit(RLIMIT_AS);
    s.dataLimit = softLimit(RLIMIT_DATA);
    const std::string status = fileText("/proc/self/status");
    s.addressUsed = kibibyteField(status, "VmSize");
    s.dataUsed = kibibyteField(status, "VmData");
    s.groupRoom = controlGroupRoom();
#endif
    return s;
}

namespace {
std::optional<std::int64_t> g_availableCap;
}  // namespace

void setAvailableMemoryCap(std::optional<std::int64_t> cap)
{
    g_availableCap = cap;
}

std::optional<std::int64_t> availableMemory()
{
    // Reads every source afresh on each call.
    const std::optional<std::int64_t> own = availableBytes(readMemorySources());
    if (!g_availableCap) {
        return own;
    }
    // A negative cap counts as 0, and with no figure of its own the cap alone is returned.
    return own ? std::min(*own, std::max<std::int64_t>(*g_availableCap, 0))
               : std::max<std::int64_t>(*g_availableCap, 0);
}

std::optional<std::int64_t> residentBytes()
{
#if defined(__linux__)
    return kibibyteField(fileText("/proc/self/status"), "VmRSS");
#else
    return std::nullopt;
#endif
}

std::optional<std::int64_t> kibibyteField(std::string_view text, std::string_view name)
{
    std::size_t at = 0;
    while (at < text.size()) {
        // The last line may lack a newline: find gives npos, and min clamps the end to the text
        // size.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Requiring a colon right after the name stops it matching a longer name that merely
        // starts with it.
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':') {
            line.remove_prefix(name.size() + 1);
            const std::optional<std::int64_t> kib = number(line);
            // Rejects negative values and those whose product with 1024 would overflow int64.
            // "MemAvailable:   2048 kB" gives 2097152.
            if (!kib || *kib < 0 || *kib > std::numeric_limits<std::int64_t>::max() / 1024) {
                return std::nullopt;
            }
            return *kib * 1024;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> groupLimitValue(std::string_view text)
{
    const std::optional<std::int64_t> value = number(text);
    if (!value || *value < 0 || *value >= kNoLimit) {
        return std::nullopt;  // "max", nothing readable, or the v1 "unlimited"
    }
    return value;
}

std::string byteSizeText(std::int64_t bytes)
{
    char buf[48];
    const double b = static_cast<double>(bytes);
    // Uses binary units, with two decimals for GiB and one for MiB and KiB. 1536 gives 1.5 KiB,
    // 1023 gives 1023 bytes, and negative counts also print as plain bytes.
    if (bytes >= (std::int64_t{1} << 30)) {
        std::snprintf(buf, sizeof buf, "%.2f GiB", b / static_cast<double>(1 << 30));
    } else if (bytes >= (std::int64_t{1} << 20)) {
        std::snprintf(buf, sizeof buf, "%.1f MiB", b / static_cast<double>(1 << 20));
    } else if (bytes >= 1024) {
        std::snprintf(buf, sizeof buf, "%.1f KiB", b / 1024.0);
    } else {
        std::snprintf(buf, sizeof buf, "%lld bytes", static_cast<long long>(bytes));
    }
    return buf;
}

}  // namespace sorvan
