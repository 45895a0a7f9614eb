// Reductions along axis lists, and normalisation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavrix/src/array.h"
#include "tavrix/src/simd.h"

namespace tavrix {
namespace {

using simd::kLanes;
using simd::load;
using simd::M;
using simd::splat;
using simd::store;
using simd::V;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each step is written once for scalars and for vectors (the vector ternary selects
// per lane). The running value comes first, the element second.
struct MaxOp
{
    static constexpr bool kNanSensitive = true;
    static double start() { return std::numeric_limits<double>::lowest(); }
    static constexpr double kLaneStart = -kInf;
    template <class T>
    static T step(T acc, T x)
    {
        return acc > x ? acc : x;
    }
};

struct MinOp
{
    static constexpr bool kNanSensitive = true;
    static double start() { return std::numeric_limits<double>::max(); }
    static constexpr double kLaneStart = kInf;
    template <class T>
    static T step(T acc, T x)
    {
        return acc < x ? acc : x;
    }
};

struct NanMaxOp
{
    static constexpr bool kNanSensitive = false;
    static double start() { return kNaN; }
    static constexpr double kLaneStart = kNaN;
    template <class T>
    static T step(T acc, T x)
    {
        return ((x > acc) | (acc != acc)) ? x : acc;
    }
};

struct NanMinOp
{
    static constexpr bool kNanSensitive = false;
    static double start() { return kNaN; }
    static constexpr double kLaneStart = kNaN;
    template <class T>
    static T step(T acc, T x)
    {
        return ((x < acc) | (acc != acc)) ? x : acc;
    }
};

// Folds a contiguous run into the running value, with the result of a strictly sequential
// fold. Max and min are not associative once a NaN is involved (a NaN replaces the running
// value, the next element replaces the NaN), so a block holding a NaN is redone in order.
template <class Op>
double foldRun(double running, const double* x, std::size_t n)
{
    constexpr std::size_t kBlock = 4 * kLanes;
    std::size_t i = 0;
    if (n >= kBlock) {
        V a0 = splat(Op::kLaneStart);
        V a1 = a0;
        V a2 = a0;
        V a3 = a0;
        M nan = {};
        for (; i + kBlock <= n; i += kBlock) {
            const V x0 = load(x + i);
            const V x1 = load(x + i + kLanes);
            const V x2 = load(x + i + 2 * kLanes);
            const V x3 = load(x + i + 3 * kLanes);
            if constexpr (Op::kNanSensitive) {
                nan |= (x0 != x0) | (x1 != x1) | (x2 != x2) | (x3 != x3);
            }
            a0 = Op::step(a0, x0);
            a1 = Op::step(a1, x1);
            a2 = Op::step(a2, x2);
            a3 = Op::step(a3, x3);
        }
        if (Op::kNanSensitive && simd::any(nan)) {
            for (std::size_t j = 0; j < n; ++j) {
                running = Op::step(running, x[j]);
            }
            return running;
        }
        const V a = Op::step(Op::step(a0, a1), Op::step(a2, a3));
        double m = a[0];
        for (std::size_t l = 1; l < kLanes; ++l) {
            m = Op::step(m, a[l]);
        }
        running = Op::step(running, m);
    }
    for (; i < n; ++i) {
        running = Op::step(running, x[i]);
    }
    return running;
}

// acc[j] = step(acc[j], x[j]): one element per output, so order is kept as it is.
template <class Op>
void foldRows(double* acc, const double* x, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
        store(acc + i, Op::step(load(acc + i), load(x + i)));
        store(acc + i + kLanes, Op::step(load(acc + i + kLanes), load(x + i + kLanes)));
    }
    for (; i < n; ++i) {
        acc[i] = Op::step(acc[i], x[i]);
    }
}

// Sum and count of the non-NaN elements of a contiguous run.
void sumRun(const double* x, std::size_t n, double& sum, double& count)
{
    constexpr std::size_t kBlock = 4 * kLanes;
    const V zero = {};
    const V one = splat(1.0);
    V s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    V c0 = zero, c1 = zero, c2 = zero, c3 = zero;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        const V x0 = load(x + i);
        const V x1 = load(x + i + kLanes);
        const V x2 = load(x + i + 2 * kLanes);
        const V x3 = load(x + i + 3 * kLanes);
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
    double ts = 0.0;
    double tc = 0.0;
    for (std::size_t l = 0; l < kLanes; ++l) {
        ts += s[l];
        tc += c[l];
    }
    for (; i < n; ++i) {
        if (x[i] == x[i]) {
            ts += x[i];
            tc += 1.0;
        }
    }
    sum += ts;
    count += tc;
}

void sumRows(double* sum, double* count, const double* x, std::size_t n)
{
    const V zero = {};
    const V one = splat(1.0);
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        const V v = load(x + i);
        const M m = v == v;
        store(sum + i, load(sum + i) + (m ? v : zero));
        store(count + i, load(count + i) + (m ? one : zero));
    }
    for (; i < n; ++i) {
        if (x[i] == x[i]) {
            sum[i] += x[i];
            count[i] += 1.0;
        }
    }
}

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

// Walks the input as contiguous runs along its innermost (merged) axis. For each run calls
// run(outOffset, pointer, length, innerReduced): a reduced inner axis folds the run into
// one output element, a kept one folds it into a row of outputs.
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
    std::vector<std::size_t> idx(m, 0);
    std::size_t off = 0;
    const double* x = a.data();
    for (std::size_t done = 0; done < total; done += inner, x += inner) {
        run(off, x, inner, innerReduced);
        for (std::size_t d = m - 1; d-- > 0;) {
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
    walk(a, reduced, [o](std::size_t off, const double* x, std::size_t n, bool innerReduced) {
        if (innerReduced) {
            o[off] = foldRun<Op>(o[off], x, n);
        } else {
            foldRows<Op>(o + off, x, n);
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
    std::vector<double> counts(size, 0.0);
    double* cnt = counts.data();
    walk(a, reduced,
         [sum, cnt](std::size_t off, const double* x, std::size_t n, bool innerReduced) {
             if (innerReduced) {
                 sumRun(x, n, sum[off], cnt[off]);
             } else {
                 sumRows(sum + off, cnt + off, x, n);
             }
         });
    for (std::size_t i = 0; i < size; ++i) {
        sum[i] /= cnt[i];
    }
    return release(std::move(out));
}

// Smallest and largest non-NaN element in one pass (NaN when there is none).
void nanRange(const double* x, std::size_t n, double& lo, double& hi)
{
    V l0 = splat(kNaN), l1 = l0, h0 = l0, h1 = l0;
    std::size_t i = 0;
    for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
        const V x0 = load(x + i);
        const V x1 = load(x + i + kLanes);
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
    const double* __restrict src = x.data();
    double* __restrict dst = out->data();
    const std::size_t n = x.size();
    if (hi == lo) {
        for (std::size_t i = 0; i < n; ++i) {
            dst[i] = src[i] - lo;
        }
    } else {
        const double range = hi - lo;
        for (std::size_t i = 0; i < n; ++i) {
            dst[i] = (src[i] - lo) / range;
        }
    }
    return tavrix::release(std::move(out));
}

}  // extern "C"
