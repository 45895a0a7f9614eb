#pragma once

// Header only.

#include <malloc.h>
#include <sys/resource.h>

#include <cstdint>

namespace sorvan::testkit {

// glibc gives a thread that meets a busy arena a new one, reserving 64 MiB of address space at
// once; under a lowered RLIMIT_AS that reservation depends on the machine's load and eats the
// room a test leaves. Called before the limit is lowered, every thread shares one arena.
inline void useOneMallocArena()
{
    mallopt(M_ARENA_MAX, 1);
}

// Lowers a soft resource limit of the process (RLIMIT_AS, RLIMIT_NOFILE, ...) for the life of
// the object; set() tells whether the system took it.
class LoweredLimit
{
public:
    LoweredLimit(int resource, std::int64_t value) : _resource(resource)
    {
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
