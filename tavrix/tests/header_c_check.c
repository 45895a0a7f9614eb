/* Compiled as C: the interface header must stay plain C. */
#include <stddef.h>

#include "tavrix/tavrix.h"

_Static_assert(sizeof(slice) == 24, "slice is 24 bytes");
_Static_assert(offsetof(slice, stop) == 8, "stop at offset 8");
_Static_assert(offsetof(slice, is_index) == 16, "is_index at offset 16");
_Static_assert(sizeof(histogram_pointers) == 16, "histogram_pointers is 16 bytes");

/* Creates [2, 3] filled with 1.5 through the C view of the interface and returns its sum. */
double tavrix_c_header_check(void)
{
    const int64_t extents[2] = {2, 3};
    xarray_handle a = create_xarray(2, extents, 1.5);
    slice all[1] = {{0, -1, 0, {0}}};
    xarray_handle b = slice_array(a, all, 1);
    double sum = 0.0;
    int64_t i;
    for (i = 0; i < get_size(b); ++i) {
        sum += return_flat(b, (int)i);
    }
    delete_xarray(b);
    delete_xarray(a);
    return sum;
}
