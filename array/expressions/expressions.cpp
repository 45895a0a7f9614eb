/*
 * Array expressions on top of libtavrix. Most of them build their own TavrixBindings, pass the
 * input's handle to one export and wrap the returned handle with ndarray::fromPointer so the
 * result owns it. The reductions go through _reduction, which cleans up the axis list and turns a
 * one-element result into a plain number. finiteRange starts from nanmin and nanmax and reads the
 * elements itself only when one of them is infinite.
 */
#include "array/expressions/expressions.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <type_traits>

#include "array/bindings/tavrix_bindings.h"

namespace sorvan::nd {

// These hold Reducer to the exact C types of the three reduction exports, so their Ptr() addresses
// can be handed to _reduction.
static_assert(std::is_same_v<Reducer, decltype(&::mean)>);
static_assert(std::is_same_v<Reducer, decltype(&::nanmax)>);
static_assert(std::is_same_v<Reducer, decltype(&::nanmin)>);

namespace {

void requireRank(const ndarray& a, std::int64_t rank)
{
    if (ndarray::xtensorNdArray().get_ndim(a.handle()) != rank) {
        throw std::invalid_argument("innapropriate number of dimensions");
    }
}

double onlyNumber(NumberOrArray value)
{
    if (const double* number = std::get_if<double>(&value)) {
        return *number;
    }
    // _reduction yields a double exactly when its result has one element, so this is reached only
    // when an all-axes reduction still returned an array.
    throw std::logic_error("a reduction over all axes left more than one element");
}

// The elements [first, end) in flat order, a piece of at most 32,768 at a time read into a buffer
// of their own (the flat view hands out one element per call).
template <typename Visit>
void readPieces(const ndarray& a, std::int64_t first, std::int64_t end, const Visit& visit)
{
    constexpr std::int64_t kPiece = std::int64_t{1} << 15;
    // The buffer is sized to the first piece, the largest; for 100,003 elements from 0 the pieces
    // start at 0, 32,768, 65,536 and 98,304, the last holding 1,699.
    std::vector<double> buffer(static_cast<std::size_t>(std::min(kPiece, end - first)));
    for (std::int64_t offset = first; offset < end; offset += kPiece) {
        const std::span<double> piece(buffer.data(),
                                      static_cast<std::size_t>(std::min(kPiece, end - offset)));
        // Every piece reuses the one buffer, so visit must not keep the span after it returns.
        a.flat().read(offset, piece);
        visit(std::span<const double>(piece));
    }
}

}  // namespace

ndarray rFFT(const ndarray& a)
{
    requireRank(a, 1);
    TavrixBindings table(TavrixDynamicLib::instance());
    return ndarray::fromPointer(table.rfft(a.handle()));
}

ndarray rFFT2(const ndarray& a)
{
    requireRank(a, 2);
    TavrixBindings table(TavrixDynamicLib::instance());
    return ndarray::fromPointer(table.rfft2(a.handle()));
}

Histogram histogram(const ndarray& a)
{
    TavrixBindings table(TavrixDynamicLib::instance());
    // 30 is the bin count; the record carries two handles, and each must be wrapped to be
    // released.
    const histogram_pointers record = table.histogram(a.handle(), 30);
    // Wrap the edges even when wrapping the counts fails, so neither leaks.
    std::optional<ndarray> counts;
    try {
        counts = ndarray::fromPointer(record.hist);
    } catch (...) {
        try {
            // Wrapped only to release the edges; an error from this is swallowed so the first one
            // is rethrown.
            ndarray::fromPointer(record.bin_edges);
        } catch (...) {
        }
        throw;
    }
    ndarray edges = ndarray::fromPointer(record.bin_edges);
    return Histogram{std::move(*counts), std::move(edges)};
}

ndarray normalize(const ndarray& a)
{
    TavrixBindings table(TavrixDynamicLib::instance());
    return ndarray::fromPointer(table.normalize(a.handle()));
}

NumberOrArray _reduction(const ndarray& a, Reducer reducer,
                         std::optional<std::vector<std::int64_t>> axes)
{
    std::vector<std::int64_t> list;
    if (axes.has_value()) {
        list = std::move(*axes);
    } else {
        const std::int64_t rank = ndarray::xtensorNdArray().get_ndim(a.handle());
        for (std::int64_t axis = 0; axis < rank; ++axis) {
            list.push_back(axis);
        }
    }
    // Sort then unique drops repeats: {1, 0, 1} becomes {0, 1}.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());

    // An empty list still passes a valid pointer, with a count of 0.
    std::int64_t unused = 0;
    ndarray result = ndarray::fromPointer(
        reducer(a.handle(), list.empty() ? &unused : list.data(), static_cast<int>(list.size())));
    // One element left becomes a number even when axes remain: [1, 3] reduced over axis 1 gives 6.
    if (result.size() == 1) {
        return result.flat().get(0);
    }
    return result;
}

double nanmax(const ndarray& a)
{
    TavrixBindings table(TavrixDynamicLib::instance());
    return onlyNumber(_reduction(a, table.nanmaxPtr(), std::nullopt));
}

double nanmin(const ndarray& a)
{
    TavrixBindings table(TavrixDynamicLib::instance());
    return onlyNumber(_reduction(a, table.nanminPtr(), std::nullopt));
}

NumberRange finiteRange(const ndarray& a, const PartRunner& runParts)
{
    const double lo = nanmin(a);
    const double hi = nanmax(a);
    // A NaN low means no number at all; two finite ends are already the answer. Otherwise an
    // infinity is at an end and the finite extremes must be searched.
    if (std::isnan(lo) || (std::isfinite(lo) && std::isfinite(hi))) {
        return NumberRange{lo, hi};
    }
    // An infinity among the elements: a pass of their own.
    constexpr std::int64_t kPart = std::int64_t{1} << 20;
    const std::int64_t size = a.size();
    // Rounds up: 2,500,000 elements make 3 parts, the last of 402,848.
    const auto parts = static_cast<std::size_t>((size + kPart - 1) / kPart);
    std::vector<NumberRange> ranges(parts);
    // Each part writes only ranges[k], so parts on different threads share no state.
    const auto part = [&](std::size_t k) {
        const std::int64_t first = static_cast<std::int64_t>(k) * kPart;
        readPieces(a, first, std::min(size, first + kPart),
                   [&range = ranges[k]](std::span<const double> piece) { range.addFinite(piece); });
    };
    if (runParts) {
        runParts(parts, part);
    } else {
        for (std::size_t k = 0; k < parts; ++k) {
            part(k);
        }
    }
    NumberRange range;
    // Parts with no finite element are skipped; the rest merge through their two ends.
    for (const NumberRange& r : ranges) {
        if (!r.empty()) {
            const double ends[] = {r.lowest, r.highest};
            range.add(ends);
        }
    }
    return range;
}

void forEachPiece(const ndarray& a, const std::function<void(std::span<const double>)>& visit)
{
    readPieces(a, 0, a.size(), visit);
}

NumberOrArray mean(const ndarray& a, std::optional<std::vector<std::int64_t>> axes)
{
    TavrixBindings table(TavrixDynamicLib::instance());
    return _reduction(a, table.meanPtr(), std::move(axes));
}

NumberOrArray average(const ndarray& a, std::optional<std::vector<std::int64_t>> axes)
{
    return mean(a, std::move(axes));
}

}  // namespace sorvan::nd
