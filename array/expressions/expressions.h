#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "array/base/ndarray.h"
#include "common/number_range.h"

namespace sorvan::nd {

// Each expression builds a fresh TavrixBindings for its call, so its export is
// looked up again every time; rank and size come from the shared table.

// Rank 1 only ("innapropriate number of dimensions" otherwise): the real parts
// of the n / 2 + 1 non-negative-frequency terms of the unscaled transform.
ndarray rFFT(const ndarray& a);
// Rank 2 only, [R, C] -> [R, C / 2 + 1], real parts of the unscaled transform.
ndarray rFFT2(const ndarray& a);

struct Histogram
{
    ndarray counts;  // 30 bins, counts as doubles
    ndarray edges;   // 31 edges
};
// 30 equal bins over the range of the non-NaN values.
Histogram histogram(const ndarray& a);

// Smallest non-NaN element -> 0, largest -> 1.
ndarray normalize(const ndarray& a);

// Over all axes, NaN ignored; NaN when no element is a number.
double nanmax(const ndarray& a);
double nanmin(const ndarray& a);

// Hands the elements to visit in flat order, a piece of at most 32,768 at a time, read into a
// buffer of its own (the flat view hands out one element per call).
void forEachPiece(const ndarray& a, const std::function<void(std::span<const double>)>& visit);

// Runs part(0) .. part(count - 1), each once, and returns when all have run; they may run at
// the same time on several threads.
using PartRunner =
    std::function<void(std::size_t count, const std::function<void(std::size_t)>& part)>;

// The smallest and largest finite element over all axes: an infinity is passed over as NaN is;
// both NaN when no element is a finite number. From nanmin and nanmax, and where either of them
// is infinite, from a pass of its own over the elements, in parts of about a million elements
// run by runParts where given.
NumberRange finiteRange(const ndarray& a, const PartRunner& runParts = {});

// Mean of the non-NaN elements over the given axes (all axes when none).
// Repeated axes are dropped and the rest sorted. A result of one element is
// returned as that number.
NumberOrArray mean(const ndarray& a, std::optional<std::vector<std::int64_t>> axes = std::nullopt);
NumberOrArray average(const ndarray& a,
                      std::optional<std::vector<std::int64_t>> axes = std::nullopt);

// The shared driver of the reductions: reducer is the address of the nanmax,
// nanmin or mean export (TavrixBindings::nanmaxPtr() and so on).
using Reducer = xarray_handle (*)(xarray_handle, const std::int64_t*, int);
NumberOrArray _reduction(const ndarray& a, Reducer reducer,
                         std::optional<std::vector<std::int64_t>> axes);

}  // namespace sorvan::nd
