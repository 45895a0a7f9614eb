/*
 * Allocates and frees the blocks behind LargeBuffer. On Linux without AddressSanitizer, requests
 * of at least 4 MiB become anonymous mappings with a huge-page hint, and a released mapping goes
 * into a small mutex-guarded pool that the next request of exactly the same size takes back;
 * smaller requests, and all requests elsewhere, use 64-byte-aligned operator new. A process-wide
 * limit makes any larger request throw std::bad_alloc before memory is taken. The mapped flag set
 * at allocation must come back unchanged at release, so each block returns the way it came.
 */
#include "plotting/core/utility/large_buffer.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace sorvan::plot {

namespace {

// 4 << 20 bytes is 4 MiB.
constexpr std::size_t kMapFrom = std::size_t{4} << 20;
// Mapped blocks kept for reuse: the image of the next slice is as large as the last one's, and
// a fresh mapping costs a page fault for every page of it. Two cover the values and the pixels.
constexpr std::size_t kSpares = 2;

struct Spare
{
    void* block;
    std::size_t bytes;
};

struct SparePool
{
    std::mutex lock;
    std::vector<Spare> spares;
};

SparePool& pool()
{
    // A function-local static, built on first use whatever the order of static initialisation.
    static SparePool p;
    return p;
}

std::atomic<std::size_t> allocationLimit{0};

void unmap(void* p, std::size_t bytes) noexcept
{
#if defined(__linux__)
    munmap(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace

void trimSpareBuffers() noexcept
{
    std::vector<Spare> spares;
    {
        std::lock_guard guard(pool().lock);
        // The list is swapped out under the lock and unmapped after it, so other threads do not
        // wait on munmap.
        spares.swap(pool().spares);
    }
    for (const Spare& s : spares) {
        unmap(s.block, s.bytes);
    }
}

void setLargeBufferLimit(std::size_t bytes) noexcept
{
    allocationLimit = bytes;
}

namespace detail {

void* allocateLarge(std::size_t bytes, bool& mapped)
{
    const std::size_t limit = allocationLimit.load(std::memory_order_relaxed);
    // Zero means no limit.
    if (limit != 0 && bytes > limit) {
        throw std::bad_alloc();
    }
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
    if (bytes >= kMapFrom) {
        {
            std::lock_guard guard(pool().lock);
            auto& spares = pool().spares;
            for (auto it = spares.begin(); it != spares.end(); ++it) {
                // Only an exact size match is reused; a larger spare is not split.
                if (it->bytes == bytes) {
                    void* p = it->block;
                    spares.erase(it);
                    mapped = true;
                    return p;
                }
            }
        }
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
#ifdef MADV_HUGEPAGE
        madvise(p, bytes, MADV_HUGEPAGE);
#endif
        mapped = true;
        return p;
    }
#endif
    mapped = false;
    return ::operator new (bytes, std::align_val_t{64});
}

void releaseLarge(void* p, std::size_t bytes, bool mapped) noexcept
{
    if (!mapped) {
        ::operator delete (p, std::align_val_t{64});
        return;
    }
    Spare evicted{nullptr, 0};
    {
        std::lock_guard guard(pool().lock);
        auto& spares = pool().spares;
        // At capacity the oldest spare goes, and it is unmapped only after the lock is released.
        if (spares.size() == kSpares) {
            evicted = spares.front();
            spares.erase(spares.begin());
        }
        spares.push_back(Spare{p, bytes});
    }
    if (evicted.block != nullptr) {
        unmap(evicted.block, evicted.bytes);
    }
}

}  // namespace detail

}  // namespace sorvan::plot
