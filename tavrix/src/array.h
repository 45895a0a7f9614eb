#pragma once

// Include xtensor before the C header: the C interface declares global functions named
// max and min, which must not be visible while xtensor's own templates are parsed.
#include <xtensor/xarray.hpp>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavrix/src/big_allocator.h"
#include "tavrix/tavrix.h"

namespace tavrix {

using Array = xt::xarray<double, xt::layout_type::row_major, BigAllocator<double>>;
using Shape = Array::shape_type;

// Out of line, so that the flat element access needs no stack frame.
[[noreturn, gnu::cold, gnu::noinline]] inline void throwNullHandle()
{
    throw std::runtime_error("Null array handle.");
}

// The handle is the array itself; the C side only ever sees it as an opaque pointer.
inline const Array& in(xarray_handle h)
{
    if (h == nullptr) [[unlikely]] {
        throwNullHandle();
    }
    return *reinterpret_cast<const Array*>(h);
}

inline Array& inout(xarray_handle h)
{
    if (h == nullptr) [[unlikely]] {
        throwNullHandle();
    }
    return *reinterpret_cast<Array*>(h);
}

// A new array with uninitialised elements.
inline std::unique_ptr<Array> makeArray(const Shape& shape)
{
    auto a = std::make_unique<Array>();
    a->resize(shape);
    return a;
}

inline xarray_handle release(std::unique_ptr<Array> a)
{
    return reinterpret_cast<xarray_handle>(a.release());
}

// Row-major element strides computed from the extents (xtensor stores 0 for extent 1).
inline std::vector<std::size_t> rowMajorStrides(const Shape& shape)
{
    std::vector<std::size_t> s(shape.size());
    std::size_t acc = 1;
    for (std::size_t i = shape.size(); i-- > 0;) {
        s[i] = acc;
        acc *= shape[i];
    }
    return s;
}

inline void checkCount(int count, const char* what)
{
    if (count < 0) {
        throw std::runtime_error(std::string("Negative ") + what + " count.");
    }
}

}  // namespace tavrix
