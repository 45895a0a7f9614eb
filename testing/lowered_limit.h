#pragma once

// Header only.

#include <malloc.h>
#include <sys/resource.h>

#include <cstdint>

namespace sorvan::testkit {

// Lowers a soft resource limit of the process (RLIMIT_AS, RLIMIT_NOFILE, ...) for the life of
// the object; set() tells whether the system took it. Lowering RLIMIT_AS also leaves the
// process with one malloc arena for good.
class LoweredLimit
{
public:
    LoweredLimit(int resource, std::int64_t value) : _resource(resource)
    {
        // glibc gives a thread that meets a busy arena a new one, reserving 64 MiB of address
        // space at once: how many it makes depends on the machine's load, and one eats the room
        // a test leaves under RLIMIT_AS. From here on every thread shares one arena.
        if (resource == RLIMIT_AS) {
            mallopt(M_ARENA_MAX, 1);
        }
        getrlimit(resource, &_before);
        rlimit lowered = _before;
        lowered.rlim_cur = static_cast<rlim_t>(value);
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

}  // namespace sorvan::testkit
