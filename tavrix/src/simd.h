#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define TAVRIX_INLINE [[gnu::always_inline]] inline
// Lambdas inside kernels are inlined too, so that they are compiled for the kernel's target.
#define TAVRIX_LAMBDA_INLINE __attribute__((always_inline))

namespace tavrix::simd {

// Double vectors through the compiler's vector extensions. Kernels are templates on the
// vector type W and are instantiated twice: with V4 (one AVX2 register) inside a function
// compiled for AVX2, and with V2 (SSE2 on x86-64, NEON on arm64) for every other processor.
// Reductions keep several vectors in flight, since the compiler may not reorder sums itself.
using V2 = double __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));

template <class W>
using Mask = decltype(W{} < W{});

template <class W>
constexpr std::size_t lanes = sizeof(W) / sizeof(double);

template <class W>
TAVRIX_INLINE W load(const double* p)
{
    W v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class W>
TAVRIX_INLINE void store(double* p, W v)
{
    std::memcpy(p, &v, sizeof v);
}

template <class W>
TAVRIX_INLINE W splat(double x)
{
    W v;
    for (std::size_t l = 0; l < lanes<W>; ++l) {
        v[l] = x;
    }
    return v;
}

// Sum of the lanes, pairwise.
template <class W>
TAVRIX_INLINE double hsum(W v)
{
    if constexpr (lanes<W> == 4) {
        return (v[0] + v[1]) + (v[2] + v[3]);
    } else {
        double s = 0.0;
        for (std::size_t l = 0; l < lanes<W>; ++l) {
            s += v[l];
        }
        return s;
    }
}

template <class M>
TAVRIX_INLINE bool any(M m)
{
    bool r = false;
    for (std::size_t l = 0; l < sizeof(M) / sizeof(m[0]); ++l) {
        r |= m[l] != 0;
    }
    return r;
}

// TAVRIX_DISABLE_AVX2 in the environment keeps to the baseline kernels (tests use it to
// cover both versions on one machine).
inline bool hasAvx2()
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TAVRIX_NO_AVX2)
    // The processor and the system both have to support it (the check covers the system's
    // saving of the wide registers); cpu_init makes it safe however early the first call is.
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && std::getenv("TAVRIX_DISABLE_AVX2") == nullptr;
    }();
    return avx2;
#else
    return false;
#endif
}

// Results at least this large bypass the cache on the way out (non-temporal stores): they
// would not stay cached anyway, and a plain store first reads each line it writes.
constexpr std::size_t kStreamBytes = std::size_t(16) << 20;

inline bool streams(std::size_t elements)
{
    return elements * sizeof(double) >= kStreamBytes;
}

// Writes dst[i] for i in [0, n): vec(i) gives lanes<W> elements from i, one(i) a single one.
template <class W, class Vec, class One>
TAVRIX_INLINE void produce(double* dst, std::size_t n, bool stream, Vec&& vec, One&& one)
{
    constexpr std::size_t kLanes = lanes<W>;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (stream) {
        for (; i < n && (reinterpret_cast<std::uintptr_t>(dst + i) & 15) != 0; ++i) {
            dst[i] = one(i);
        }
        for (; i + kLanes <= n; i += kLanes) {
            const W v = vec(i);
            for (std::size_t l = 0; l < kLanes; l += 2) {
                _mm_stream_pd(dst + i + l, __m128d{v[l], v[l + 1]});
            }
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
        store<W>(dst + i, vec(i));
    }
    for (; i < n; ++i) {
        dst[i] = one(i);
    }
}

// Orders the non-temporal stores before whatever the caller does next with the result.
inline void streamFence()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace tavrix::simd

// Evaluates the expression (which names the vector type W) once: with W = V4 in a function
// compiled for AVX2 where the processor has it, otherwise with W = V2.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TAVRIX_NO_AVX2)
#define TAVRIX_DISPATCH(...)                         \
    if (::tavrix::simd::hasAvx2()) {                 \
        using W = ::tavrix::simd::V4;                \
        return [&]() __attribute__((target("avx2"))) \
        {                                            \
            return __VA_ARGS__;                      \
        }                                            \
        ();                                          \
    } else {                                         \
        using W = ::tavrix::simd::V2;                \
        return [&]() { return __VA_ARGS__; }();      \
    }
#else
#define TAVRIX_DISPATCH(...)          \
    {                                 \
        using W = ::tavrix::simd::V2; \
        return __VA_ARGS__;           \
    }
#endif
