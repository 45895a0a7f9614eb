#pragma once

#include <fftw3.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrix {

// The process-wide lock around FFTW's planner, which is not thread-safe. Plans are made and
// destroyed only while it is held; executing a plan needs no lock.
std::mutex& plannerMutex();

// One FFTW plan, shared by the cache and the transforms running it; the last owner destroys it
// under the planner lock (so no owner may be released while that lock is held).
class Plan
{
public:
    Plan() = default;
    ~Plan();
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    fftw_plan get() const noexcept { return _plan; }

private:
    friend class PlanCache;
    fftw_plan _plan = nullptr;
};

// What a plan may be reused for: the same transform sizes, and arrays with the same alignment as
// those it was made for (FFTW's rule for its new-array execute functions).
struct PlanKey
{
    int rank = 0;  // 1 or 2
    int rows = 0;  // the length for rank 1
    int cols = 0;  // 0 for rank 1
    int inAlignment = 0;
    int outAlignment = 0;

    bool operator==(const PlanKey&) const = default;
};

// Real-to-complex plans kept between calls, so that a transform of a size seen before skips the
// planner and its twiddle tables. A plan holds about one double per transformed element of its
// longest axis, so the cache is bounded: at most `maxPlans` plans whose weights (the sum of their
// sizes) stay within `maxWeight`, the least recently used going first. A plan heavier than
// `maxWeight` on its own is not kept.
class PlanCache
{
public:
    PlanCache(std::size_t maxPlans, std::size_t maxWeight);
    ~PlanCache();
    PlanCache(const PlanCache&) = delete;
    PlanCache& operator=(const PlanCache&) = delete;

    // The library's cache, alive until the library is unloaded.
    static PlanCache& instance();

    // The plan for `key`: the kept one, or a new one from `make`, called under the planner lock.
    // Null when FFTW cannot make one (nothing is kept then).
    std::shared_ptr<const Plan> acquire(const PlanKey& key, const std::function<fftw_plan()>& make);

    // Plans kept now; for tests.
    std::size_t size() const;

    static std::size_t weightOf(const PlanKey& key) noexcept;

private:
    struct Entry
    {
        PlanKey key;
        std::shared_ptr<const Plan> plan;
    };

    std::size_t _maxPlans;
    std::size_t _maxWeight;
    std::size_t _weight = 0;
    std::vector<Entry> _entries;  // least recently used first; guarded by plannerMutex()
};

}  // namespace tavrix
