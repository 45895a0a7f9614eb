#pragma once

#include <cstddef>
#include <cstring>

namespace tavrix::simd {

// Two-lane double vectors through the compiler's vector extensions: plain SSE2 on x86-64,
// NEON on arm64, scalar code elsewhere. Reductions keep several of them in flight, since
// the compiler may not reorder floating-point sums on its own.
using V = double __attribute__((vector_size(16)));
using M = decltype(V{} < V{});
constexpr std::size_t kLanes = sizeof(V) / sizeof(double);

inline V load(const double* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(double* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

inline V splat(double x)
{
    V v;
    for (std::size_t i = 0; i < kLanes; ++i) {
        v[i] = x;
    }
    return v;
}

inline bool any(M m)
{
    for (std::size_t i = 0; i < kLanes; ++i) {
        if (m[i] != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace tavrix::simd
