// A minimal stand-in for libtavrix: arrays, flat access and a count of frees.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tavrix/tavrix.h"

// Stands behind xarray_handle. size is kept apart from data so that a large array can report its
// size without storage.
struct tavrix_xarray
{
    std::vector<int64_t> shape;
    std::vector<double> data;
    int64_t size = 0;
};

namespace {
// Counts non-null deletes; stub_delete_count reads it.
int64_t deletes = 0;
}

extern "C" {

TAVRIX_API int64_t stub_delete_count()
{
    return deletes;
}

TAVRIX_API xarray_handle create_xarray(int rank, const int64_t* extents, double fill)
{
    auto* a = new tavrix_xarray;
    // The size is the product of the extents; rank 0 gives 1.
    int64_t size = 1;
    for (int k = 0; k < rank; ++k) {
        a->shape.push_back(extents[k]);
        size *= extents[k];
    }
    a->size = size;
    // Huge arrays are only described, so the binding's 64-bit counts can be
    // checked without the memory.
    if (size <= (int64_t{1} << 20)) {
        a->data.assign(static_cast<size_t>(size), fill);
    }
    return a;
}

TAVRIX_API void delete_xarray(xarray_handle a)
{
    // Deleting null is not counted.
    if (a != nullptr) {
        ++deletes;
    }
    delete a;
}

TAVRIX_API int64_t get_ndim(xarray_handle a)
{
    return static_cast<int64_t>(a->shape.size());
}

TAVRIX_API int64_t get_shape(xarray_handle a, int64_t* out)
{
    for (size_t k = 0; k < a->shape.size(); ++k) {
        out[k] = a->shape[k];
    }
    return static_cast<int64_t>(a->shape.size());
}

TAVRIX_API int64_t get_size(xarray_handle a)
{
    return a->size;
}

TAVRIX_API void assign_flat(xarray_handle a, int index, double value)
{
    // at() throws std::out_of_range for any index past the stored data. A negative index becomes a
    // huge size_t and also throws. Every index of an array with no stored data throws.
    a->data.at(static_cast<size_t>(index)) = value;
}

TAVRIX_API double return_flat(xarray_handle a, int index)
{
    return a->data.at(static_cast<size_t>(index));
}

TAVRIX_API xarray_handle transpose(xarray_handle)
{
    // Throws on every call, so the tests can check that its message reaches the caller unchanged.
    throw std::runtime_error("stub transpose refuses");
}
}
