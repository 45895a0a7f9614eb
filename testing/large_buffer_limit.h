#pragma once

// Header only, for tests that link the plot cores.

#include <cstddef>

#include "plotting/core/utility/large_buffer.h"

namespace sorvan::testkit {

// The large buffers of the plots fail above this size while it lives.
struct LargeBufferLimit
{
    explicit LargeBufferLimit(std::size_t bytes) { plot::setLargeBufferLimit(bytes); }
    ~LargeBufferLimit() { plot::setLargeBufferLimit(0); }
    LargeBufferLimit(const LargeBufferLimit&) = delete;
    LargeBufferLimit& operator=(const LargeBufferLimit&) = delete;
};

}  // namespace sorvan::testkit
