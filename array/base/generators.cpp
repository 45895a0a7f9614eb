/*
 * Builds new arrays: zeros delegates to ndarray::fromShape, and linspace fills a zeros array in
 * place through its flat view.
 */
#include "array/base/generators.h"

#include <stdexcept>

namespace sorvan::nd {

ndarray zeros(const std::vector<std::int64_t>& shape)
{
    return ndarray::fromShape(shape);
}

ndarray linspace(double start, double stop, std::int64_t num)
{
    if (num < 2) {
        throw std::invalid_argument("linspace needs at least 2 values, got " + std::to_string(num));
    }
    ndarray result = zeros({num});
    ndArrayFlat& flat = result.flat();
    // With start 0, stop 1 and num 5 the step is 0.25, giving 0, 0.25, 0.5, 0.75, 1.
    const double step = (stop - start) / static_cast<double>(num - 1);
    for (std::int64_t i = 0; i < num; ++i) {
        flat.set(i, start + step * static_cast<double>(i));
    }
    return result;
}

}  // namespace sorvan::nd
