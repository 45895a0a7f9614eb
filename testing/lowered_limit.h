#pragma once

// Header only.

#include <malloc.h>
#include <sys/resource.h>

#include <cstdint>
#include <optional>

#include "common/memory_room.h"

namespace sorvan::testkit {

// Lowers a soft resource limit of the process (RLIMIT_AS, RLIMIT_NOFILE, ...) for the life of
// the object; set() tells whether the system took it. Lowering RLIMIT_AS also leaves the
// process with one malloc arena for good.
class LoweredLimit
{
public:
    // Absent: nothing is lowered, and set() is false.
    LoweredLimit(int resource, std::optional<std::int64_t> value) : _resource(resource)
    {
        getrlimit(resource, &_before);
        if (!value) {
            return;
        }
        // glibc gives a thread that meets a busy arena a new one, reserving 64 MiB of address
        // space at once: how many it makes depends on the machine's load, and one eats the room
        // a test leaves under RLIMIT_AS. From here on every thread shares one arena.
        if (resource == RLIMIT_AS) {
            mallopt(M_ARENA_MAX, 1);
        }
        rlimit lowered = _before;
        lowered.rlim_cur = static_cast<rlim_t>(*value);
        _set = setrlimit(resource, &lowered) == 0;
    }
    ~LoweredLimit() { setrlimit(_resource, &_before); }
    LoweredLimit(const LoweredLimit&) = delete;
    LoweredLimit& operator=(const LoweredLimit&) = delete;

    bool set() const { return _set; }

private:
    int _resource;
    rlimit _before{};
    bool _set = false;
};

// RLIMIT_AS lowered to what the process maps now and `margin` more, so that a test's room is the
// margin whatever was mapped before; not set where the mapping is not known.
inline LoweredLimit addressRoomOf(std::int64_t margin)
{
    const std::optional<std::int64_t> mapped = readMemorySources().addressUsed;
    return LoweredLimit(RLIMIT_AS,
                        mapped ? std::optional<std::int64_t>(*mapped + margin) : std::nullopt);
}

}  // namespace sorvan::testkit
