#include "tavrix/src/plan_cache.h"

#include <algorithm>
#include <utility>

namespace tavrix {
namespace {

// Eight plans of up to 2^23 points in all: a few tens of MiB of twiddle tables at most, while the
// sizes a session flips between stay planned.
constexpr std::size_t kMaxPlans = 8;
constexpr std::size_t kMaxWeight = std::size_t(1) << 23;

}  // namespace

std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}

Plan::~Plan()
{
    if (_plan != nullptr) {
        std::lock_guard<std::mutex> lock(plannerMutex());
        fftw_destroy_plan(_plan);
    }
}

PlanCache::PlanCache(std::size_t maxPlans, std::size_t maxWeight)
    : _maxPlans(maxPlans), _maxWeight(maxWeight)
{
    // Inserting under the lock must not allocate: a failure there would release a plan while
    // the lock is held.
    _entries.reserve(maxPlans);
}

PlanCache::~PlanCache() = default;

PlanCache& PlanCache::instance()
{
    // The lock is made first so that it outlives the cache, whose plans take it as they go.
    plannerMutex();
    static PlanCache cache(kMaxPlans, kMaxWeight);
    return cache;
}

std::size_t PlanCache::weightOf(const PlanKey& key) noexcept
{
    return static_cast<std::size_t>(key.rows) + static_cast<std::size_t>(key.cols);
}

std::shared_ptr<const Plan> PlanCache::acquire(const PlanKey& key,
                                               const std::function<fftw_plan()>& make)
{
    // Made before the lock and released after it: allocating or destroying a plan's owner under
    // the lock could throw there or take it a second time.
    auto fresh = std::make_shared<Plan>();
    std::vector<std::shared_ptr<const Plan>> evicted;
    evicted.reserve(_maxPlans);
    {
        std::lock_guard<std::mutex> lock(plannerMutex());
        const auto hit = std::find_if(_entries.begin(), _entries.end(),
                                      [&](const Entry& e) { return e.key == key; });
        if (hit != _entries.end()) {
            std::rotate(hit, hit + 1, _entries.end());
            return _entries.back().plan;
        }
        fresh->_plan = make();
        if (fresh->_plan == nullptr) {
            return nullptr;
        }
        const std::size_t weight = weightOf(key);
        if (_maxPlans > 0 && weight <= _maxWeight) {
            while (!_entries.empty() &&
                   (_entries.size() >= _maxPlans || _weight + weight > _maxWeight)) {
                _weight -= weightOf(_entries.front().key);
                evicted.push_back(std::move(_entries.front().plan));
                _entries.erase(_entries.begin());
            }
            _entries.push_back(Entry{key, fresh});
            _weight += weight;
        }
    }
    return fresh;
}

std::size_t PlanCache::size() const
{
    std::lock_guard<std::mutex> lock(plannerMutex());
    return _entries.size();
}

}  // namespace tavrix
