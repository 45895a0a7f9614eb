/* tavrix: n-dimensional arrays of doubles behind a plain C interface.
 *
 * Every function that returns an array handle returns a new array owned by
 * the caller, freed only by delete_xarray. Invalid input raises a C++
 * std::runtime_error with a fixed message; there are no error codes. */
#ifndef TAVRIX_H
#define TAVRIX_H

#include <stdint.h>

#if defined(_WIN32)
#define TAVRIX_API __declspec(dllexport)
#else
#define TAVRIX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handle to an array. */
typedef struct tavrix_xarray tavrix_xarray;
typedef tavrix_xarray* xarray_handle;

/* One axis selector. start 0 with stop -1 selects the whole axis. */
typedef struct slice {
    int64_t start;
    int64_t stop;
    uint8_t is_index; /* 1: the single index start, the axis is dropped */
    uint8_t padding[7];
} slice;

typedef struct histogram_pointers {
    xarray_handle hist;      /* counts, one per bin */
    xarray_handle bin_edges; /* bins + 1 edges */
} histogram_pointers;

TAVRIX_API xarray_handle create_xarray(int rank, const int64_t* extents, double fill);
TAVRIX_API void delete_xarray(xarray_handle a);
TAVRIX_API int64_t get_ndim(xarray_handle a);
TAVRIX_API int64_t get_shape(xarray_handle a, int64_t* out);
TAVRIX_API int64_t get_size(xarray_handle a);
TAVRIX_API void assign_flat(xarray_handle a, int index, double value);
TAVRIX_API double return_flat(xarray_handle a, int index);
TAVRIX_API void print_array(xarray_handle a);

TAVRIX_API xarray_handle slice_array(xarray_handle a, const slice* slices, int count);
TAVRIX_API void assign_double_to_slice(xarray_handle a, double value, const slice* slices,
                                       int count);
TAVRIX_API void assign_array_to_slice(xarray_handle dst, xarray_handle src, const slice* slices,
                                      int count);
TAVRIX_API xarray_handle transpose(xarray_handle a);

TAVRIX_API xarray_handle add_arrays(xarray_handle a, xarray_handle b);
TAVRIX_API xarray_handle substract_arrays(xarray_handle a, xarray_handle b);
TAVRIX_API xarray_handle multiply_arrays(xarray_handle a, xarray_handle b);
TAVRIX_API xarray_handle divide_arrays(xarray_handle a, xarray_handle b);
TAVRIX_API xarray_handle add_double(xarray_handle a, double s);
TAVRIX_API xarray_handle substract_double(xarray_handle a, double s);
TAVRIX_API xarray_handle multiply_double(xarray_handle a, double s);
TAVRIX_API xarray_handle divide_double(xarray_handle a, double s);

TAVRIX_API xarray_handle max(xarray_handle a, const int64_t* axes, int count);
TAVRIX_API xarray_handle min(xarray_handle a, const int64_t* axes, int count);
TAVRIX_API xarray_handle nanmax(xarray_handle a, const int64_t* axes, int count);
TAVRIX_API xarray_handle nanmin(xarray_handle a, const int64_t* axes, int count);
TAVRIX_API xarray_handle mean(xarray_handle a, const int64_t* axes, int count);
TAVRIX_API xarray_handle normalize(xarray_handle a);

TAVRIX_API histogram_pointers histogram(xarray_handle a, int bins);

TAVRIX_API xarray_handle rfft(xarray_handle a);
TAVRIX_API xarray_handle rfft2(xarray_handle a);
TAVRIX_API xarray_handle rfftfreq(int n, double d);

#ifdef __cplusplus
}
#endif

#endif /* TAVRIX_H */
