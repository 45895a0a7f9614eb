#pragma once

#include <cstdint>

namespace sorvan::app {

// Numbers the requests of one control so that only the answer to the newest is applied: an older
// answer that arrives last is dropped instead of overwriting the newer one.
class LatestRequest
{
public:
    using Ticket = uint64_t;

    // Starts a request; every ticket handed out before is outdated from now on.
    Ticket next() { return ++_newest; }
    bool isNewest(Ticket ticket) const { return ticket == _newest; }
    // Outdates every running request without starting one.
    void invalidate() { ++_newest; }

private:
    Ticket _newest = 0;
};

}  // namespace sorvan::app
