#include "plotting/core/utility/large_buffer.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace sorvan::plot::detail {

namespace {
constexpr std::size_t kMapFrom = std::size_t{4} << 20;
}

void* allocateLarge(std::size_t bytes, bool& mapped)
{
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
    if (bytes >= kMapFrom) {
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
    void* p = ::operator new (bytes, std::align_val_t{64});
    return p;
}

void releaseLarge(void* p, std::size_t bytes, bool mapped) noexcept
{
#if defined(__linux__)
    if (mapped) {
        munmap(p, bytes);
        return;
    }
#endif
    (void)bytes;
    ::operator delete (p, std::align_val_t{64});
}

}  // namespace sorvan::plot::detail
