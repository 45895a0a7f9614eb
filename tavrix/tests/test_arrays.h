/*
 * Wraps the C array interface for tests. Arr owns a handle and frees it with delete_xarray, and
 * make, filled and iota build arrays. shapeOf and valuesOf read arrays back as vectors in
 * row-major flat order, and sameValues compares such vectors for gtest assertions.
 */
#pragma once

// Small helpers for driving the C interface from tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavrix/tavrix.h"
#include "testing/errors.h"

namespace tavrix_test {

struct Deleter
{
    void operator()(tavrix_xarray* p) const { delete_xarray(p); }
};
using Arr = std::unique_ptr<tavrix_xarray, Deleter>;

inline Arr make(const std::vector<int64_t>& shape, const std::vector<double>& values)
{
    // Starts from zeros, so if values is shorter than the array's size, the remaining elements
    // stay 0.
    Arr a(create_xarray(static_cast<int>(shape.size()), shape.data(), 0.0));
    for (std::size_t i = 0; i < values.size(); ++i) {
        assign_flat(a.get(), static_cast<int>(i), values[i]);
    }
    return a;
}

inline Arr filled(const std::vector<int64_t>& shape, double fill)
{
    // An empty shape gives a rank-0 array holding the single element fill.
    return Arr(create_xarray(static_cast<int>(shape.size()), shape.data(), fill));
}

// 0, 1, 2, ... in row-major order.
inline Arr iota(const std::vector<int64_t>& shape)
{
    Arr a = filled(shape, 0.0);
    for (int64_t i = 0; i < get_size(a.get()); ++i) {
        assign_flat(a.get(), static_cast<int>(i), static_cast<double>(i));
    }
    return a;
}

inline std::vector<int64_t> shapeOf(xarray_handle a)
{
    // get_shape fills the buffer, so it is sized by get_ndim first; rank 0 gives an empty vector.
    std::vector<int64_t> s(static_cast<std::size_t>(get_ndim(a)));
    get_shape(a, s.data());
    return s;
}

inline std::vector<double> valuesOf(xarray_handle a)
{
    std::vector<double> v(static_cast<std::size_t>(get_size(a)));
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = return_flat(a, static_cast<int>(i));
    }
    return v;
}

// Equal element by element, NaN equal to NaN.
inline ::testing::AssertionResult sameValues(const std::vector<double>& got,
                                             const std::vector<double>& want, double tol = 0.0)
{
    if (got.size() != want.size()) {
        return ::testing::AssertionFailure()
               << "size " << got.size() << " instead of " << want.size();
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        const bool bothNan = std::isnan(got[i]) && std::isnan(want[i]);
        // The equality test comes first because for equal infinities the difference is NaN and
        // fails the tolerance check; with tol 0, only exact matches pass.
        const bool close = got[i] == want[i] || std::abs(got[i] - want[i]) <= tol;
        if (!bothNan && !close) {
            return ::testing::AssertionFailure()
                   << "element " << i << " is " << got[i] << " instead of " << want[i];
        }
    }
    return ::testing::AssertionSuccess();
}

using sorvan::testkit::messageOf;

}  // namespace tavrix_test
