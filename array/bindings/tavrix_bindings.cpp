/*
 * Resolves libtavrix exports by name for TavrixBindings and counts every attempt in one
 * process-wide counter.
 */
#include "array/bindings/tavrix_bindings.h"

#include <dlfcn.h>

#include <string>

namespace sorvan::nd {

namespace {
std::atomic<std::int64_t> lookups{0};
}

std::int64_t TavrixBindings::lookupCount() noexcept
{
    return lookups.load(std::memory_order_relaxed);
}

void* TavrixBindings::lookup(const char* name) const
{
    lookups.fetch_add(1, std::memory_order_relaxed);
    // Clears any earlier loader error so the text read after dlsym belongs to this lookup.
    dlerror();
    void* address = dlsym(_xTensorLib, name);
    if (address == nullptr) {
        const char* text = dlerror();
        throw TavrixLoadError(text != nullptr ? std::string(text)
                                              : std::string("undefined symbol: ") + name);
    }
    return address;
}

}  // namespace sorvan::nd
