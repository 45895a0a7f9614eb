// Reductions along axis lists, and normalisation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavrix/src/array.h"
#include "tavrix/src/simd.h"

namespace tavrix {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each step is written once for scalars and for vectors (the vector ternary selects
// per lane). The running value comes first, the element second.
//
// Contiguous runs are folded lane-wise with laneStep from kLaneStart, then the lanes are
// combined; redo() says when that shortcut may differ from the sequential fold, and the run
// is then folded again in order. Max and min are not associative once a NaN is involved (a
// NaN replaces the running value, the next element replaces the NaN), so they redo runs that
// hold a NaN. The NaN-skipping forms use a plain maximum from -inf, which passes over NaN by
// itself; only a result of -inf (all NaN, or really -inf) is looked at again.
struct MaxOp
{
    static constexpr bool kTrackNan = true;
    static double start() { return std::numeric_limits<double>::lowest(); }
    static constexpr double kLaneStart = -kInf;
    template <class T>
    TAVRIX_INLINE static T step(T acc, T x)
    {
        return acc > x ? acc : x;
    }
    template <class T>
    TAVRIX_INLINE static T laneStep(T acc, T x)
    {
        return step(acc, x);
    }
    TAVRIX_INLINE static bool redo(bool sawNan, double) { return sawNan; }
};

struct MinOp
{
    static constexpr bool kTrackNan = true;
    static double start() { return std::numeric_limits<double>::max(); }
    static constexpr double kLaneStart = kInf;
    template <class T>
    TAVRIX_INLINE static T step(T acc, T x)
    {
        return acc < x ? acc : x;
    }
    template <class T>
    TAVRIX_INLINE static T laneStep(T acc, T x)
    {
        return step(acc, x);
    }
    TAVRIX_INLINE static bool redo(bool sawNan, double) { return sawNan; }
};

struct NanMaxOp
{
    static constexpr bool kTrackNan = false;
    static double start() { return kNaN; }
    static constexpr double kLaneStart = -kInf;
    template <class T>
    TAVRIX_INLINE static T step(T acc, T x)
    {
        return ((x > acc) | (acc != acc)) ? x : acc;
    }
    template <class T>
    TAVRIX_INLINE static T laneStep(T acc, T x)
    {
        return x > acc ? x : acc;
    }
    TAVRIX_INLINE static bool redo(bool, double m) { return m == -kInf; }
};

struct NanMinOp
{
    static constexpr bool kTrackNan = false;
    static double start() { return kNaN; }
    static constexpr double kLaneStart = kInf;
    template <class T>
    TAVRIX_INLINE static T step(T acc, T x)
    {
        return ((x < acc) | (acc != acc)) ? x : acc;
    }
    template <class T>
    TAVRIX_INLINE static T laneStep(T acc, T x)
    {
        return x < acc ? x : acc;
    }
    TAVRIX_INLINE static bool redo(bool, double m) { return m == kInf; }
};

// Folds a contiguous run into the running value, with the result of a sequential fold.
template <class W, class Op>
TAVRIX_INLINE double foldRunImpl(double running, const double* x, std::size_t n)
{
    using V = W;
    using M = simd::Mask<W>;
    constexpr std::size_t kLanes = simd::lanes<W>;
    constexpr std::size_t kBlock = 4 * kLanes;
    std::size_t i = 0;
    if (n >= kBlock) {
        V a0 = simd::splat<W>(Op::kLaneStart);
        V a1 = a0;
        V a2 = a0;
        V a3 = a0;
        M nan = {};
        for (; i + kBlock <= n; i += kBlock) {
            const V x0 = simd::load<W>(x + i);
            const V x1 = simd::load<W>(x + i + kLanes);
            const V x2 = simd::load<W>(x + i + 2 * kLanes);
            const V x3 = simd::load<W>(x + i + 3 * kLanes);
            if constexpr (Op::kTrackNan) {
                nan |= (x0 != x0) | (x1 != x1) | (x2 != x2) | (x3 != x3);
            }
            a0 = Op::laneStep(a0, x0);
            a1 = Op::laneStep(a1, x1);
            a2 = Op::laneStep(a2, x2);
            a3 = Op::laneStep(a3, x3);
        }
        const V a = Op::laneStep(Op::laneStep(a0, a1), Op::laneStep(a2, a3));
        double m = a[0];
        for (std::size_t l = 1; l < kLanes; ++l) {
            m = Op::laneStep(m, a[l]);
        }
        if (Op::redo(simd::any(nan), m)) {
            for (std::size_t j = 0; j < n; ++j) {
                running = Op::step(running, x[j]);
            }
            return running;
        }
        running = Op::step(running, m);
    }
    for (; i < n; ++i) {
        running = Op::step(running, x[i]);
    }
    return running;
}

template <class Op>
double foldRun(double running, const double* x, std::size_t n)
{
    TAVRIX_DISPATCH(foldRunImpl<W, Op>(running, x, n))
}

// acc[j] = step(acc[j], row_r[j]) for `rows` consecutive rows of length n, rows in order:
// one element per output, so the order of each output's fold is kept as it is. Four rows
// go per pass so that the outputs are loaded and stored a quarter as often.
template <class W, class Op>
TAVRIX_INLINE void foldRowsImpl(double* acc, const double* x, std::size_t rows, std::size_t n)
{
    using V = W;
    constexpr std::size_t kLanes = simd::lanes<W>;
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        const double* x0 = x + r * n;
        const double* x1 = x0 + n;
        const double* x2 = x1 + n;
        const double* x3 = x2 + n;
        std::size_t j = 0;
        for (; j + kLanes <= n; j += kLanes) {
            V a = simd::load<W>(acc + j);
            a = Op::step(a, simd::load<W>(x0 + j));
            a = Op::step(a, simd::load<W>(x1 + j));
            a = Op::step(a, simd::load<W>(x2 + j));
            a = Op::step(a, simd::load<W>(x3 + j));
            simd::store<W>(acc + j, a);
        }
        for (; j < n; ++j) {
            double a = acc[j];
            a = Op::step(a, x0[j]);
            a = Op::step(a, x1[j]);
            a = Op::step(a, x2[j]);
            a = Op::step(a, x3[j]);
            acc[j] = a;
        }
    }
    for (; r < rows; ++r) {
        const double* xr = x + r * n;
        std::size_t j = 0;
        for (; j + kLanes <= n; j += kLanes) {
            simd::store<W>(acc + j, Op::step(simd::load<W>(acc + j), simd::load<W>(xr + j)));
        }
        for (; j < n; ++j) {
            acc[j] = Op::step(acc[j], xr[j]);
        }
    }
}

template <class Op>
void foldRows(double* acc, const double* x, std::size_t rows, std::size_t n)
{
    TAVRIX_DISPATCH(foldRowsImpl<W, Op>(acc, x, rows, n))
}

// Sum and count of the non-NaN elements of a run, NaNs masked out.
template <class W>
TAVRIX_INLINE void maskedSumRun(const double* x, std::size_t n, double& sum, double& count)
{
    using V = W;
    using M = simd::Mask<W>;
    constexpr std::size_t kLanes = simd::lanes<W>;
    constexpr std::size_t kBlock = 4 * kLanes;
    const V zero = {};
    const V one = simd::splat<W>(1.0);
    V s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    V c0 = zero, c1 = zero, c2 = zero, c3 = zero;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        const V x0 = simd::load<W>(x + i);
        const V x1 = simd::load<W>(x + i + kLanes);
        const V x2 = simd::load<W>(x + i + 2 * kLanes);
        const V x3 = simd::load<W>(x + i + 3 * kLanes);
        const M m0 = x0 == x0;
        const M m1 = x1 == x1;
        const M m2 = x2 == x2;
        const M m3 = x3 == x3;
        s0 += m0 ? x0 : zero;
        s1 += m1 ? x1 : zero;
        s2 += m2 ? x2 : zero;
        s3 += m3 ? x3 : zero;
        c0 += m0 ? one : zero;
        c1 += m1 ? one : zero;
        c2 += m2 ? one : zero;
        c3 += m3 ? one : zero;
    }
    const V s = (s0 + s1) + (s2 + s3);
    const V c = (c0 + c1) + (c2 + c3);
    sum = simd::hsum(s);
    count = simd::hsum(c);
    for (; i < n; ++i) {
        if (x[i] == x[i]) {
            sum += x[i];
            count += 1.0;
        }
    }
}

// Adds the non-NaN elements of a run to sum and their number to count. A plain sum comes
// first: it is the masked sum unless it ends as NaN (a NaN, or +inf meeting -inf), and only
// then is the run summed again with NaNs masked out.
template <class W>
TAVRIX_INLINE void sumRunImpl(const double* x, std::size_t n, double& sum, double& count)
{
    using V = W;
    constexpr std::size_t kLanes = simd::lanes<W>;
    constexpr std::size_t kBlock = 4 * kLanes;
    V s0 = {}, s1 = {}, s2 = {}, s3 = {};
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        s0 += simd::load<W>(x + i);
        s1 += simd::load<W>(x + i + kLanes);
        s2 += simd::load<W>(x + i + 2 * kLanes);
        s3 += simd::load<W>(x + i + 3 * kLanes);
    }
    const V s = (s0 + s1) + (s2 + s3);
    double total = simd::hsum(s);
    for (; i < n; ++i) {
        total += x[i];
    }
    double c = static_cast<double>(n);
    if (total != total) {
        maskedSumRun<W>(x, n, total, c);
    }
    sum += total;
    count += c;
}

void sumRun(const double* x, std::size_t n, double& sum, double& count)
{
    TAVRIX_DISPATCH(sumRunImpl<W>(x, n, sum, count))
}

// The rows version of sumRun: sum[j] += row_r[j] for `rows` consecutive rows, four per pass.
template <class W>
TAVRIX_INLINE void maskedSumRows(double* sum, double* count, const double* x, std::size_t rows,
                                 std::size_t n)
{
    using V = W;
    using M = simd::Mask<W>;
    constexpr std::size_t kLanes = simd::lanes<W>;
    const V zero = {};
    const V one = simd::splat<W>(1.0);
    for (std::size_t r = 0; r < rows; ++r) {
        const double* xr = x + r * n;
        std::size_t j = 0;
        for (; j + kLanes <= n; j += kLanes) {
            const V v = simd::load<W>(xr + j);
            const M m = v == v;
            simd::store<W>(sum + j, simd::load<W>(sum + j) + (m ? v : zero));
            simd::store<W>(count + j, simd::load<W>(count + j) + (m ? one : zero));
        }
        for (; j < n; ++j) {
            if (xr[j] == xr[j]) {
                sum[j] += xr[j];
                count[j] += 1.0;
            }
        }
    }
}

// Plain sums first, as in sumRun; when any output ends as NaN the outputs are restored and
// the rows summed again with NaNs masked out. `scratch` holds n values.
template <class W>
TAVRIX_INLINE void sumRowsImpl(double* sum, double* count, const double* x, std::size_t rows,
                               std::size_t n, double* scratch)
{
    constexpr std::size_t kLanes = simd::lanes<W>;
    std::memcpy(scratch, sum, n * sizeof(double));
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        const double* x0 = x + r * n;
        const double* x1 = x0 + n;
        const double* x2 = x1 + n;
        const double* x3 = x2 + n;
        std::size_t j = 0;
        for (; j + kLanes <= n; j += kLanes) {
            simd::store<W>(sum + j, (((simd::load<W>(sum + j) + simd::load<W>(x0 + j)) +
                                      simd::load<W>(x1 + j)) +
                                     simd::load<W>(x2 + j)) +
                                        simd::load<W>(x3 + j));
        }
        for (; j < n; ++j) {
            sum[j] = (((sum[j] + x0[j]) + x1[j]) + x2[j]) + x3[j];
        }
    }
    for (; r < rows; ++r) {
        const double* xr = x + r * n;
        for (std::size_t j = 0; j < n; ++j) {
            sum[j] += xr[j];
        }
    }
    bool nan = false;
    for (std::size_t j = 0; j < n; ++j) {
        nan |= sum[j] != sum[j];
    }
    if (nan) {
        std::memcpy(sum, scratch, n * sizeof(double));
        maskedSumRows<W>(sum, count, x, rows, n);
        return;
    }
    const double c = static_cast<double>(rows);
    for (std::size_t j = 0; j < n; ++j) {
        count[j] += c;
    }
}

void sumRows(double* sum, double* count, const double* x, std::size_t rows, std::size_t n,
             double* scratch){TAVRIX_DISPATCH(sumRowsImpl<W>(sum, count, x, rows, n, scratch))}

// The reduced axes, checked as an axis list must be.
std::vector<bool> reducedAxes(std::size_t rank, const int64_t* axes, int count)
{
    checkCount(count, "axis");
    std::vector<uint64_t> u(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < u.size(); ++k) {
        // Only the low 32 bits of a slot are the axis number.
        const auto low = static_cast<int32_t>(static_cast<uint32_t>(axes[k]));
        int64_t a = low;
        if (a < 0) {
            a += static_cast<int64_t>(rank);
        }
        u[k] = static_cast<uint64_t>(a);
    }
    for (std::size_t k = 1; k < u.size(); ++k) {
        if (u[k] < u[k - 1]) {
            throw std::runtime_error("Reducing axes should be sorted.");
        }
    }
    for (std::size_t k = 1; k < u.size(); ++k) {
        if (u[k] == u[k - 1]) {
            throw std::runtime_error("Reducing axes should not contain duplicates.");
        }
    }
    if (!u.empty() && u.back() >= rank) {
        throw std::runtime_error("Axis " + std::to_string(u.back()) +
                                 " out of bounds for reduction.");
    }
    std::vector<bool> reduced(rank, false);
    for (uint64_t a : u) {
        reduced[a] = true;
    }
    return reduced;
}

// Walks the input as contiguous runs along its innermost (merged) axis and calls
// run(outOffset, pointer, rows, length, innerReduced). A reduced inner axis folds a run into
// one output element (rows is 1); a kept one folds `rows` consecutive runs into one row of
// outputs, all the rows of the reduced axis just outside it.
template <class Run>
void walk(const Array& a, const std::vector<bool>& reduced, Run&& run)
{
    const std::size_t total = a.size();
    if (total == 0) {
        return;
    }
    std::vector<std::size_t> n;
    std::vector<bool> red;
    for (std::size_t i = 0; i < a.dimension(); ++i) {
        const std::size_t s = a.shape()[i];
        if (s == 1) {
            continue;
        }
        if (!n.empty() && red.back() == reduced[i]) {
            n.back() *= s;
        } else {
            n.push_back(s);
            red.push_back(reduced[i]);
        }
    }
    if (n.empty()) {
        n.push_back(1);
        red.push_back(false);
    }
    const std::size_t m = n.size();
    std::vector<std::size_t> outStride(m, 0);
    std::size_t acc = 1;
    for (std::size_t d = m; d-- > 0;) {
        if (!red[d]) {
            outStride[d] = acc;
            acc *= n[d];
        }
    }
    const std::size_t inner = n[m - 1];
    const bool innerReduced = red[m - 1];
    const bool rowBlocks = !innerReduced && m >= 2;
    const std::size_t rows = rowBlocks ? n[m - 2] : 1;
    const std::size_t outer = rowBlocks ? m - 2 : m - 1;
    const std::size_t stepSize = rows * inner;
    std::vector<std::size_t> idx(m, 0);
    std::size_t off = 0;
    const double* x = a.data();
    for (std::size_t done = 0; done < total; done += stepSize, x += stepSize) {
        run(off, x, rows, inner, innerReduced);
        for (std::size_t d = outer; d-- > 0;) {
            if (++idx[d] < n[d]) {
                off += outStride[d];
                break;
            }
            off -= outStride[d] * (n[d] - 1);
            idx[d] = 0;
        }
    }
}

Shape keptShape(const Array& a, const std::vector<bool>& reduced)
{
    Shape s;
    for (std::size_t i = 0; i < a.dimension(); ++i) {
        if (!reduced[i]) {
            s.push_back(a.shape()[i]);
        }
    }
    return s;
}

template <class Op>
xarray_handle reduce(xarray_handle h, const int64_t* axes, int count)
{
    const Array& a = in(h);
    const auto reduced = reducedAxes(a.dimension(), axes, count);
    auto out = makeArray(keptShape(a, reduced));
    double* o = out->data();
    std::fill(o, o + out->size(), Op::start());
    walk(a, reduced,
         [o](std::size_t off, const double* x, std::size_t rows, std::size_t n, bool innerRed) {
             if (innerRed) {
                 o[off] = foldRun<Op>(o[off], x, n);
             } else {
                 foldRows<Op>(o + off, x, rows, n);
             }
         });
    return release(std::move(out));
}

xarray_handle reduceMean(xarray_handle h, const int64_t* axes, int count)
{
    const Array& a = in(h);
    const auto reduced = reducedAxes(a.dimension(), axes, count);
    auto out = makeArray(keptShape(a, reduced));
    double* sum = out->data();
    const std::size_t size = out->size();
    std::fill(sum, sum + size, 0.0);
    // Counts as large as the result, so from the same allocator.
    std::vector<double, BigAllocator<double>> counts(size, 0.0);
    double* cnt = counts.data();
    std::vector<double> scratch(a.dimension() > 0 ? a.shape()[a.dimension() - 1] : 1);
    walk(a, reduced,
         [sum, cnt, &scratch](std::size_t off, const double* x, std::size_t rows, std::size_t n,
                              bool innerRed) {
             if (innerRed) {
                 sumRun(x, n, sum[off], cnt[off]);
             } else {
                 if (scratch.size() < n) {
                     scratch.resize(n);
                 }
                 sumRows(sum + off, cnt + off, x, rows, n, scratch.data());
             }
         });
    for (std::size_t i = 0; i < size; ++i) {
        sum[i] /= cnt[i];
    }
    return release(std::move(out));
}

// Smallest and largest non-NaN element in one pass (NaN when there is none).
template <class W>
TAVRIX_INLINE void nanRangeImpl(const double* x, std::size_t n, double& lo, double& hi)
{
    using V = W;
    constexpr std::size_t kLanes = simd::lanes<W>;
    V l0 = simd::splat<W>(kNaN), l1 = l0, h0 = l0, h1 = l0;
    std::size_t i = 0;
    for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
        const V x0 = simd::load<W>(x + i);
        const V x1 = simd::load<W>(x + i + kLanes);
        l0 = NanMinOp::step(l0, x0);
        l1 = NanMinOp::step(l1, x1);
        h0 = NanMaxOp::step(h0, x0);
        h1 = NanMaxOp::step(h1, x1);
    }
    const V l = NanMinOp::step(l0, l1);
    const V hv = NanMaxOp::step(h0, h1);
    lo = kNaN;
    hi = kNaN;
    for (std::size_t k = 0; k < kLanes; ++k) {
        lo = NanMinOp::step(lo, l[k]);
        hi = NanMaxOp::step(hi, hv[k]);
    }
    for (; i < n; ++i) {
        lo = NanMinOp::step(lo, x[i]);
        hi = NanMaxOp::step(hi, x[i]);
    }
}

void nanRange(const double* x, std::size_t n, double& lo, double& hi)
{
    TAVRIX_DISPATCH(nanRangeImpl<W>(x, n, lo, hi))
}

// a - lo when every element is equal, else (a - lo) / (hi - lo).
template <class W>
TAVRIX_INLINE void normalizeRunImpl(double* __restrict dst, const double* __restrict src,
                                    std::size_t n, double lo, double hi)
{
    using V = W;
    const bool stream = simd::streams(n);
    const V vlo = simd::splat<W>(lo);
    if (hi == lo) {
        simd::produce<W>(
            dst, n, stream,
            [&](std::size_t i) TAVRIX_LAMBDA_INLINE { return simd::load<W>(src + i) - vlo; },
            [&](std::size_t i) TAVRIX_LAMBDA_INLINE { return src[i] - lo; });
    } else {
        const double range = hi - lo;
        const V vrange = simd::splat<W>(range);
        simd::produce<W>(
            dst, n, stream,
            [&](std::size_t i)
                TAVRIX_LAMBDA_INLINE { return (simd::load<W>(src + i) - vlo) / vrange; },
            [&](std::size_t i) TAVRIX_LAMBDA_INLINE { return (src[i] - lo) / range; });
    }
    simd::streamFence();
}

void normalizeRun(double* __restrict dst, const double* __restrict src, std::size_t n, double lo,
                  double hi)
{
    TAVRIX_DISPATCH(normalizeRunImpl<W>(dst, src, n, lo, hi))
}

}  // namespace
}  // namespace tavrix

extern "C" {

xarray_handle max(xarray_handle a, const int64_t* axes, int count)
{
    return tavrix::reduce<tavrix::MaxOp>(a, axes, count);
}

xarray_handle min(xarray_handle a, const int64_t* axes, int count)
{
    return tavrix::reduce<tavrix::MinOp>(a, axes, count);
}

xarray_handle nanmax(xarray_handle a, const int64_t* axes, int count)
{
    return tavrix::reduce<tavrix::NanMaxOp>(a, axes, count);
}

xarray_handle nanmin(xarray_handle a, const int64_t* axes, int count)
{
    return tavrix::reduce<tavrix::NanMinOp>(a, axes, count);
}

xarray_handle mean(xarray_handle a, const int64_t* axes, int count)
{
    return tavrix::reduceMean(a, axes, count);
}

xarray_handle normalize(xarray_handle a)
{
    const auto& x = tavrix::in(a);
    double lo = 0.0;
    double hi = 0.0;
    tavrix::nanRange(x.data(), x.size(), lo, hi);
    auto out = tavrix::makeArray(x.shape());
    tavrix::normalizeRun(out->data(), x.data(), x.size(), lo, hi);
    return tavrix::release(std::move(out));
}

}  // extern "C"
