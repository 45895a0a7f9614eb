// Creation, queries, flat access and printing.

// GCC 12 reports a false -Wrestrict inside std::string as inlined by xtensor's printer.
#pragma GCC diagnostic ignored "-Wrestrict"

#include <xtensor/xio.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <string>

#include "tavrix/src/array.h"

static_assert(sizeof(slice) == 24);
static_assert(offsetof(slice, start) == 0);
static_assert(offsetof(slice, stop) == 8);
static_assert(offsetof(slice, is_index) == 16);
static_assert(sizeof(histogram_pointers) == 16);
static_assert(offsetof(histogram_pointers, hist) == 0);
static_assert(offsetof(histogram_pointers, bin_edges) == 8);

namespace {

// Out of line, so that the element access it guards needs no stack frame: a bulk write calls
// it once per element.
[[noreturn, gnu::cold, gnu::noinline]] void throwFlatIndex(int index)
{
    throw std::runtime_error("Flat index " + std::to_string(index) + " out of range.");
}

std::size_t checkedIndex(const tavrix::Array& a, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= a.size()) [[unlikely]] {
        throwFlatIndex(index);
    }
    return static_cast<std::size_t>(index);
}

}  // namespace

extern "C" {

xarray_handle create_xarray(int rank, const int64_t* extents, double fill)
{
    if (rank < 0) {
        throw std::runtime_error("Negative rank.");
    }
    tavrix::Shape shape(static_cast<std::size_t>(rank));
    std::size_t total = 1;
    for (int i = 0; i < rank; ++i) {
        if (extents[i] < 0) {
            throw std::runtime_error("Negative extent.");
        }
        shape[i] = static_cast<std::size_t>(extents[i]);
        if (shape[i] != 0 && total > std::numeric_limits<std::size_t>::max() / shape[i]) {
            throw std::bad_alloc();
        }
        total *= shape[i];
    }
    auto a = tavrix::makeArray(shape);
    // A large block is a mapping of its own, which the system hands out as zeros: filling it
    // with +0.0 would only write every page a second time.
    const bool zeros = fill == 0.0 && !std::signbit(fill) &&
                       tavrix::BigAllocator<double>::isMapped(a->size());
    if (!zeros) {
        std::fill(a->data(), a->data() + a->size(), fill);
    }
    return tavrix::release(std::move(a));
}

void delete_xarray(xarray_handle a)
{
    delete reinterpret_cast<tavrix::Array*>(a);
}

int64_t get_ndim(xarray_handle a)
{
    return static_cast<int64_t>(tavrix::in(a).dimension());
}

int64_t get_shape(xarray_handle a, int64_t* out)
{
    const auto& x = tavrix::in(a);
    for (std::size_t i = 0; i < x.dimension(); ++i) {
        out[i] = static_cast<int64_t>(x.shape()[i]);
    }
    return static_cast<int64_t>(x.dimension());
}

int64_t get_size(xarray_handle a)
{
    return static_cast<int64_t>(tavrix::in(a).size());
}

void assign_flat(xarray_handle a, int index, double value)
{
    auto& x = tavrix::inout(a);
    x.data()[checkedIndex(x, index)] = value;
}

double return_flat(xarray_handle a, int index)
{
    const auto& x = tavrix::in(a);
    return x.data()[checkedIndex(x, index)];
}

void print_array(xarray_handle a)
{
    const auto& x = tavrix::in(a);
    std::ostringstream text;
    text << x;
    // Line by line, so that every line break flushes, also inside the array's text.
    std::cout << "contents of array" << std::endl;
    std::istringstream lines(text.str());
    std::string line;
    bool any = false;
    while (std::getline(lines, line)) {
        std::cout << line << std::endl;
        any = true;
    }
    if (!any) {
        std::cout << std::endl;
    }
}

}  // extern "C"
