#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "array/bindings/tavrix_dynamic_lib.h"
#include "tavrix/tavrix.h"

namespace sorvan::nd {

// The exports of libtavrix that the program calls, besides delete_xarray.
// Their C types come from tavrix/tavrix.h.
#define SORVAN_TAVRIX_BOUND_EXPORTS(X) \
    X(create_xarray)                   \
    X(get_ndim)                        \
    X(get_size)                        \
    X(get_shape)                       \
    X(slice_array)                     \
    X(assign_double_to_slice)          \
    X(transpose)                       \
    X(add_arrays)                      \
    X(substract_arrays)                \
    X(add_double)                      \
    X(substract_double)                \
    X(multiply_double)                 \
    X(assign_flat)                     \
    X(return_flat)                     \
    X(mean)                            \
    X(nanmin)                          \
    X(nanmax)                          \
    X(normalize)                       \
    X(rfft)                            \
    X(rfft2)                           \
    X(histogram)                       \
    X(print_array)

// A table of callable exports on the opened library. Each export is looked up
// by name on its first call through this table and kept; a failed lookup
// raises TavrixLoadError and keeps nothing. Exceptions raised inside the
// library pass through unchanged.
class TavrixBindings
{
public:
    explicit TavrixBindings(const TavrixDynamicLib& library) noexcept
        : _xTensorLib(library.xTensorLib())
    {}
    TavrixBindings(const TavrixBindings&) = delete;
    TavrixBindings& operator=(const TavrixBindings&) = delete;

#define SORVAN_TAVRIX_METHOD(name)                                                 \
    template <class... Args>                                                       \
    auto name(Args&&... args)                                                      \
        ->decltype(std::declval<decltype(&::name)>()(std::forward<Args>(args)...)) \
    {                                                                              \
        return name##Ptr()(std::forward<Args>(args)...);                           \
    }                                                                              \
    decltype(&::name) name##Ptr()                                                  \
    {                                                                              \
        auto fn = _##name##Ptr.load(std::memory_order_acquire);                    \
        if (fn == nullptr) [[unlikely]] {                                          \
            fn = reinterpret_cast<decltype(&::name)>(lookup(#name));               \
            _##name##Ptr.store(fn, std::memory_order_release);                     \
        }                                                                          \
        return fn;                                                                 \
    }
    SORVAN_TAVRIX_BOUND_EXPORTS(SORVAN_TAVRIX_METHOD)
#undef SORVAN_TAVRIX_METHOD

    // Address only: the finalizer of ndarray.
    decltype(&::delete_xarray) delete_xarrayPtr()
    {
        auto fn = _delete_xarrayPtr.load(std::memory_order_acquire);
        if (fn == nullptr) [[unlikely]] {
            fn = reinterpret_cast<decltype(&::delete_xarray)>(lookup("delete_xarray"));
            _delete_xarrayPtr.store(fn, std::memory_order_release);
        }
        return fn;
    }

    // Test hook: successful and failed lookups over the whole process.
    static std::int64_t lookupCount() noexcept;

private:
    // dlsym by name; raises TavrixLoadError with the loader's text.
    void* lookup(const char* name) const;

    void* _xTensorLib;
#define SORVAN_TAVRIX_MEMBER(name) std::atomic<decltype(&::name)> _##name##Ptr{nullptr};
    SORVAN_TAVRIX_BOUND_EXPORTS(SORVAN_TAVRIX_MEMBER)
#undef SORVAN_TAVRIX_MEMBER
    std::atomic<decltype(&::delete_xarray)> _delete_xarrayPtr{nullptr};
};

}  // namespace sorvan::nd
