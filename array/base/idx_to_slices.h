#pragma once

#include <vector>

#include "array/base/slice.h"
#include "tavrix/tavrix.h"

namespace sorvan::nd {

// The library's selector records for an index list: an integer i gives
// {i, i, is_index 1}, a Slice {start, stop, 0}; padding is zero.
std::vector<slice> idx_to_slices(const IndexList& index);

}  // namespace sorvan::nd
