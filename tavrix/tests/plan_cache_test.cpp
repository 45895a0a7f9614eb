// The plan cache on its own, with small bounds (the library's copy is driven in fft_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "tavrix/src/plan_cache.h"

using tavrix::Plan;
using tavrix::PlanCache;
using tavrix::PlanKey;

namespace {

// Aligned buffers large enough for every transform below.
struct Buffers
{
    Buffers()
        : in(static_cast<double*>(std::aligned_alloc(64, 4096 * sizeof(double)))),
          out(static_cast<fftw_complex*>(std::aligned_alloc(64, 4096 * sizeof(fftw_complex))))
    {}
    ~Buffers()
    {
        std::free(in);
        std::free(out);
    }
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;
    double* in;
    fftw_complex* out;
};

PlanKey key1(int n, int inAlignment = 0)
{
    return PlanKey{1, n, 0, inAlignment, 0};
}

// Plans rfft of n values and counts how often the planner was asked.
class Planner
{
public:
    std::shared_ptr<const Plan> acquire(PlanCache& cache, const PlanKey& key)
    {
        return cache.acquire(key, [&] {
            ++made;
            return fftw_plan_dft_r2c_1d(key.rows, _buffers.in, _buffers.out, FFTW_ESTIMATE);
        });
    }

    // Runs the plan on [1, 1, ...]: the first output is the length.
    double firstTerm(const Plan& plan, int n)
    {
        for (int i = 0; i < n; ++i) {
            _buffers.in[i] = 1.0;
        }
        fftw_execute_dft_r2c(plan.get(), _buffers.in, _buffers.out);
        return _buffers.out[0][0];
    }

    int made = 0;

private:
    Buffers _buffers;
};

}  // namespace

TEST(PlanCache, KeepsOnePlanPerSizeAndAlignment)
{
    PlanCache cache(8, 1000);
    Planner p;
    const auto a = p.acquire(cache, key1(64));
    const auto again = p.acquire(cache, key1(64));
    EXPECT_EQ(a.get(), again.get());
    EXPECT_EQ(p.made, 1);

    const auto other = p.acquire(cache, key1(64, 8));
    EXPECT_NE(other.get(), a.get());
    const auto longer = p.acquire(cache, key1(65));
    EXPECT_NE(longer.get(), a.get());
    EXPECT_EQ(p.made, 3);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(p.firstTerm(*again, 64), 64.0);
}

TEST(PlanCache, LeastRecentlyUsedGoesFirst)
{
    PlanCache cache(2, 1000);
    Planner p;
    const auto a = p.acquire(cache, key1(10)).get();
    p.acquire(cache, key1(20));
    p.acquire(cache, key1(10));  // 20 is now the oldest
    p.acquire(cache, key1(30));  // pushes 20 out
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(p.made, 3);
    EXPECT_EQ(p.acquire(cache, key1(10)).get(), a);
    EXPECT_EQ(p.made, 3);
    p.acquire(cache, key1(20));
    EXPECT_EQ(p.made, 4);
}

TEST(PlanCache, WeightBound)
{
    PlanCache cache(8, 100);
    Planner p;
    p.acquire(cache, key1(60));
    p.acquire(cache, key1(50));  // 60 + 50 > 100: 60 goes
    EXPECT_EQ(cache.size(), 1u);
    p.acquire(cache, key1(50));
    EXPECT_EQ(p.made, 2);

    // Too heavy to keep at all: planned at every call, and what is kept stays.
    EXPECT_NE(p.acquire(cache, key1(101)), nullptr);
    EXPECT_NE(p.acquire(cache, key1(101)), nullptr);
    EXPECT_EQ(p.made, 4);
    EXPECT_EQ(cache.size(), 1u);
    p.acquire(cache, key1(50));
    EXPECT_EQ(p.made, 4);

    EXPECT_EQ(PlanCache::weightOf(PlanKey{2, 30, 40, 0, 0}), 70u);
}

TEST(PlanCache, PushedOutPlanStaysUsableForItsHolder)
{
    PlanCache cache(1, 1000);
    Planner p;
    const auto held = p.acquire(cache, key1(12));
    p.acquire(cache, key1(13));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(p.firstTerm(*held, 12), 12.0);
}

TEST(PlanCache, FailedPlanIsNotKept)
{
    PlanCache cache(8, 1000);
    int asked = 0;
    const auto none = [&] {
        ++asked;
        return static_cast<fftw_plan>(nullptr);
    };
    EXPECT_EQ(cache.acquire(key1(0), none), nullptr);
    EXPECT_EQ(cache.acquire(key1(0), none), nullptr);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(cache.size(), 0u);
}
