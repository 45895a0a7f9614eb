#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Hot loops are compiled twice on x86-64, for AVX2 and for the baseline, and the loader picks
// one (GCC function multiversioning). Helpers they call must be inlined into each version.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TAVRIX_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define TAVRIX_KERNEL
#endif
#define TAVRIX_INLINE [[gnu::always_inline]] inline
// Lambdas that take or return V must be inlined too: out of line they would be compiled for
// the baseline and pass V differently from an AVX2 caller (also in unoptimised builds).
#define TAVRIX_LAMBDA_INLINE __attribute__((always_inline))

namespace tavrix::simd {

// Four-lane double vectors through the compiler's vector extensions: one AVX2 register, two
// SSE2 registers in the baseline version, scalar code on targets without vectors.
// Reductions keep several in flight, since the compiler may not reorder sums by itself.
using V = double __attribute__((vector_size(32)));
using M = decltype(V{} < V{});
constexpr std::size_t kLanes = sizeof(V) / sizeof(double);

TAVRIX_INLINE V load(const double* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

TAVRIX_INLINE void store(double* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

TAVRIX_INLINE V splat(double x)
{
    return V{x, x, x, x};
}

TAVRIX_INLINE bool any(M m)
{
    return (m[0] | m[1] | m[2] | m[3]) != 0;
}

// Results at least this large bypass the cache on the way out (non-temporal stores): they
// would not stay cached anyway, and a plain store first reads each line it writes.
constexpr std::size_t kStreamBytes = std::size_t(16) << 20;

TAVRIX_INLINE bool streams(std::size_t elements)
{
    return elements * sizeof(double) >= kStreamBytes;
}

// Writes dst[i] for i in [0, n): vec(i) gives the kLanes elements from i, one(i) a single one.
template <class Vec, class One>
TAVRIX_INLINE void produce(double* dst, std::size_t n, bool stream, Vec&& vec, One&& one)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    if (stream) {
        for (; i < n && (reinterpret_cast<std::uintptr_t>(dst + i) & 15) != 0; ++i) {
            dst[i] = one(i);
        }
        for (; i + kLanes <= n; i += kLanes) {
            const V v = vec(i);
            _mm_stream_pd(dst + i, __m128d{v[0], v[1]});
            _mm_stream_pd(dst + i + 2, __m128d{v[2], v[3]});
        }
        for (; i < n; ++i) {
            dst[i] = one(i);
        }
        return;
    }
#else
    (void)stream;
#endif
    for (; i + kLanes <= n; i += kLanes) {
        store(dst + i, vec(i));
    }
    for (; i < n; ++i) {
        dst[i] = one(i);
    }
}

// Orders the non-temporal stores before whatever the caller does next with the result.
TAVRIX_INLINE void streamFence()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace tavrix::simd
