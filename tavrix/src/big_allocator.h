#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace tavrix {

// Array storage: 64-byte aligned, and for large blocks a fresh mapping aligned to 2 MiB and
// marked for transparent huge pages. A new 128 MiB result otherwise spends more time in
// 4 KiB page faults than in the arithmetic that fills it.
template <class T>
class BigAllocator
{
public:
    using value_type = T;

    BigAllocator() noexcept = default;
    template <class U>
    BigAllocator(const BigAllocator<U>&) noexcept
    {}

    T* allocate(std::size_t n)
    {
        // Room for rounding up to whole huge pages plus the alignment slack of mapHuge, so
        // that an absurd size fails here instead of wrapping to a tiny mapping.
        if (n > (std::numeric_limits<std::size_t>::max() - 2 * kHuge) / sizeof(T)) {
            throw std::bad_alloc();
        }
        const std::size_t bytes = n * sizeof(T);
        if (usesMapping(bytes)) {
            return static_cast<T*>(mapHuge(mappedLength(bytes)));
        }
        return static_cast<T*>(::operator new(bytes, std::align_val_t(kAlign)));
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (usesMapping(bytes)) {
            ::munmap(p, mappedLength(bytes));
        } else {
            ::operator delete(p, std::align_val_t(kAlign));
        }
    }

    // Whether a block of n elements is a mapping of its own (and so can take part in moveInto).
    static bool isMapped(std::size_t n) noexcept
    {
        return n <= std::numeric_limits<std::size_t>::max() / sizeof(T) &&
               usesMapping(n * sizeof(T));
    }

    // Hands the pages of `from` (a block of fromCount elements) holding its first toCount
    // elements over to `to` (a block of toCount elements, never written) instead of copying
    // them, and frees the rest of `from`. Both must be mappings (isMapped). On success `from` is
    // gone and must not be deallocated; on failure nothing changed.
    static bool moveInto(T* from, std::size_t fromCount, T* to, std::size_t toCount) noexcept
    {
#if defined(__linux__) && defined(MREMAP_FIXED)
        const std::size_t len = mappedLength(toCount * sizeof(T));
        const std::size_t fromLen = mappedLength(fromCount * sizeof(T));
        if (fromLen < len ||
            ::mremap(from, len, len, MREMAP_MAYMOVE | MREMAP_FIXED, to) == MAP_FAILED) {
            return false;
        }
        if (fromLen > len) {
            ::munmap(reinterpret_cast<char*>(from) + len, fromLen - len);
        }
        return true;
#else
        (void)from;
        (void)fromCount;
        (void)to;
        (void)toCount;
        return false;
#endif
    }

    template <class U>
    bool operator==(const BigAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static constexpr std::size_t kAlign = 64;
    static constexpr std::size_t kHuge = std::size_t(2) << 20;

    static bool usesMapping(std::size_t bytes)
    {
#if defined(__SANITIZE_ADDRESS__)
        // Keep every block visible to the leak checker in sanitizer builds.
        (void)bytes;
        return false;
#else
        return bytes >= 2 * kHuge;
#endif
    }

    static std::size_t mappedLength(std::size_t bytes)
    {
        return (bytes + kHuge - 1) & ~(kHuge - 1);
    }

    static void* mapHuge(std::size_t len)
    {
        // Over-map by one huge page, then trim to an aligned window.
        void* raw = ::mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) {
            throw std::bad_alloc();
        }
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHuge - 1) & ~(std::uintptr_t(kHuge) - 1);
        if (aligned > start) {
            ::munmap(raw, aligned - start);
        }
        const std::uintptr_t tail = start + len + kHuge - (aligned + len);
        if (tail > 0) {
            ::munmap(reinterpret_cast<void*>(aligned + len), tail);
        }
#ifdef MADV_HUGEPAGE
        ::madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
#endif
        return reinterpret_cast<void*>(aligned);
    }
};

}  // namespace tavrix
