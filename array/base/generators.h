#pragma once

#include <cstdint>
#include <vector>

#include "array/base/ndarray.h"

namespace sorvan::nd {

// All elements 0.0; an empty shape gives a rank-0 array of one element.
ndarray zeros(const std::vector<std::int64_t>& shape);

// num values from start to stop, start + (stop - start) / (num - 1) * i.
// num must be at least 2 (std::invalid_argument otherwise).
ndarray linspace(double start, double stop, std::int64_t num);

}  // namespace sorvan::nd
