#include "tools/stand_in_service/fault_switches.h"

#include <algorithm>

namespace standin {

namespace {

// Counts one use; true when that was the last.
bool usedUp(int& remaining)
{
    // A negative count is never decremented, so it never runs out. A count of 1 drops to 0 and
    // reports the last use. A count of 0 drops to -1 and also reports last, so an entry added with
    // count 0 still serves once.
    return remaining >= 0 && --remaining <= 0;
}

// The first switch of the list that the request meets, with one of its uses taken.
template <typename Switch, typename Meets>
std::optional<Switch> takeFirst(std::vector<Switch>& list, Meets meets)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (meets(*it)) {
            // The copy is made before the erase, which invalidates the iterator; it still holds
            // the count from before this use.
            Switch taken = *it;
            if (usedUp(it->remaining))
                list.erase(it);
            return taken;
        }
    }
    return std::nullopt;
}

// The value of the first pending switch of a kind that any request meets, with one of its uses
// taken.
template <typename Pending>
auto takeFront(std::vector<Pending>& pending) -> std::optional<decltype(pending.front().value)>
{
    if (pending.empty())
        return std::nullopt;
    auto value = pending.front().value;
    // Only the front entry is served until it is used up. For example, stalls of 100 ms × 2 then
    // 500 ms × 1 give 100, 100, 500, then nothing.
    if (usedUp(pending.front().remaining))
        pending.erase(pending.begin());
    return value;
}

}  // namespace

// Plain substring tests. For example, "/files?version_id=" meets path "/api/files/read" with query
// "a=1&version_id=3" but not the same path with query "a=1". The pattern "?" meets every request.
bool matchesRequest(const std::string& pattern, const std::string& path, std::string_view query)
{
    // Only the first '?' splits the pattern; any later '?' belongs to the query part.
    const size_t q = pattern.find('?');
    if (q == std::string::npos) {
        return path.find(pattern) != std::string::npos;
    }
    return path.find(std::string_view(pattern).substr(0, q)) != std::string::npos &&
           query.find(std::string_view(pattern).substr(q + 1)) != std::string_view::npos;
}

void FaultSwitches::add(Fault fault)
{
    std::lock_guard lock(_mutex);
    // Kept in the order added; delayAndTakeFailure scans them front to back, so earlier faults
    // win.
    _faults.push_back(std::move(fault));
}

void FaultSwitches::setDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(_mutex);
    // Replaces the previous global delay rather than adding to it; 0 turns it off.
    _globalDelay = delay;
}

void FaultSwitches::addAborts(int count)
{
    std::lock_guard lock(_mutex);
    // A negative count, or a pending count that is already unlimited, makes aborts unlimited (-1).
    // Otherwise counts add up, so 2 then 3 gives 5.
    _abortsPending = count < 0 || _abortsPending < 0 ? -1 : _abortsPending + count;
}

void FaultSwitches::addStalls(std::chrono::milliseconds pause, int count)
{
    std::lock_guard lock(_mutex);
    // A count of 0 adds nothing, unlike add, addEndless and addCanned, where count 0 still serves
    // once.
    if (count != 0)
        _stalls.push_back({pause, count});
}

void FaultSwitches::addRedirects(std::string location, int count)
{
    std::lock_guard lock(_mutex);
    if (count != 0)
        _redirects.push_back({std::move(location), count});
}

void FaultSwitches::addEndless(Listener listener, std::string pathContains, int count,
                               EndlessForm form, size_t stopAfter, int status)
{
    std::lock_guard lock(_mutex);
    _endless.push_back({listener, std::move(pathContains), count, form, stopAfter, status});
}

void FaultSwitches::addTrickles(std::chrono::milliseconds pause, int count)
{
    std::lock_guard lock(_mutex);
    if (count != 0)
        _trickles.push_back({pause, count});
}

void FaultSwitches::addCanned(std::string pathContains, std::shared_ptr<const std::string> body,
                              int count)
{
    std::lock_guard lock(_mutex);
    _canned.push_back({std::move(pathContains), std::move(body), count});
}

void FaultSwitches::addSlow(std::string pathContains, int count, size_t bytesPerSecond)
{
    std::lock_guard lock(_mutex);
    if (count != 0)
        _slow.push_back({std::move(pathContains), bytesPerSecond, count});
}

std::optional<FaultSwitches::Endless> FaultSwitches::takeEndless(Listener listener,
                                                                 const std::string& path,
                                                                 std::string_view query)
{
    std::lock_guard lock(_mutex);
    // The listener must match as well as the pattern; the first entry added wins.
    return takeFirst(_endless, [&](const Endless& e) {
        return e.listener == listener && matchesRequest(e.pathContains, path, query);
    });
}

std::shared_ptr<const std::string> FaultSwitches::takeCanned(const std::string& path,
                                                             std::string_view query)
{
    std::lock_guard lock(_mutex);
    const std::optional<Canned> taken = takeFirst(
        _canned, [&](const Canned& c) { return matchesRequest(c.pathContains, path, query); });
    return taken ? taken->body : nullptr;
}

std::optional<size_t> FaultSwitches::takeSlow(const std::string& path, std::string_view query)
{
    std::lock_guard lock(_mutex);
    const std::optional<Slow> taken = takeFirst(
        _slow, [&](const Slow& s) { return matchesRequest(s.pathContains, path, query); });
    // A rate of 0 still yields an engaged value, which is distinct from nullopt (no slow answer).
    return taken ? std::optional<size_t>(taken->bytesPerSecond) : std::nullopt;
}

std::size_t FaultSwitches::faultsPending()
{
    std::lock_guard lock(_mutex);
    // Counts entries, not uses: an unlimited fault counts as one and stays until reset.
    return _faults.size();
}

bool FaultSwitches::stopping()
{
    std::lock_guard lock(_mutex);
    return _stopping;
}

void FaultSwitches::reset()
{
    std::lock_guard lock(_mutex);
    // Leaves _stopping and the endless-byte and open-slow-answer counters as they are.
    _endless.clear();
    _canned.clear();
    _slow.clear();
    _faults.clear();
    _globalDelay = std::chrono::milliseconds(0);
    _abortsPending = 0;
    _stalls.clear();
    _trickles.clear();
    _redirects.clear();
}

int FaultSwitches::delayAndTakeFailure(Listener listener, const std::string& path,
                                       std::string_view query)
{
    // A unique_lock is needed by wait_for, which releases the mutex while waiting so that setters
    // and setStopping can run.
    std::unique_lock lock(_mutex);
    // The global delay always applies, on top of at most one delay fault.
    std::chrono::milliseconds delay = _globalDelay;
    int status = 0;
    bool delayTaken = false;
    for (auto it = _faults.begin(); it != _faults.end();) {
        bool match = it->listener == listener && matchesRequest(it->pathContains, path, query);
        // A failure entry is wanted only until a status is taken, and a delay entry only until a
        // delay is taken. With matching faults [503 ×1, 200 ms ×-1, 500 ×1], a request gets status
        // 503 and the global delay plus 200 ms. The 503 entry is removed, and the 500 entry keeps
        // its use for the next request.
        bool wanted = it->status ? status == 0 : !delayTaken;
        if (match && wanted) {
            if (it->status)
                status = it->status;
            else {
                delay += it->delay;
                delayTaken = true;
            }
            // The erase returns the next iterator, so continue skips the increment.
            if (usedUp(it->remaining)) {
                it = _faults.erase(it);
                continue;
            }
        }
        ++it;
    }
    if (delay.count() > 0)
        _stopCv.wait_for(lock, delay, [this] { return _stopping; });
    // The status is returned only after the wait, so an injected failure answer also arrives late.
    return status;
}

bool FaultSwitches::takeAbort()
{
    std::lock_guard lock(_mutex);
    // No pending abort.
    if (_abortsPending == 0)
        return false;
    // Takes one use from a positive count; -1 stays unlimited.
    usedUp(_abortsPending);
    return true;
}

std::optional<std::chrono::milliseconds> FaultSwitches::takeStall()
{
    std::lock_guard lock(_mutex);
    return takeFront(_stalls);
}

std::optional<std::chrono::milliseconds> FaultSwitches::takeTrickle()
{
    std::lock_guard lock(_mutex);
    return takeFront(_trickles);
}

std::optional<std::string> FaultSwitches::takeRedirect()
{
    std::lock_guard lock(_mutex);
    return takeFront(_redirects);
}

void FaultSwitches::pause(std::chrono::milliseconds pause)
{
    std::unique_lock lock(_mutex);
    // Ends after `pause`, or at once if _stopping is set before or during the wait.
    _stopCv.wait_for(lock, pause, [this] { return _stopping; });
}

void FaultSwitches::setStopping(bool stopping)
{
    {
        std::lock_guard lock(_mutex);
        _stopping = stopping;
    }
    // Notified after the lock is released so that woken waiters can take the mutex at once.
    // Waiters recheck _stopping, so setStopping(false) leaves them waiting.
    _stopCv.notify_all();
}

}  // namespace standin
