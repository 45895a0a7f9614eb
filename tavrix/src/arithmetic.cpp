// Elementwise arithmetic with broadcasting.
#include <xtensor/xexception.hpp>

#include <cstddef>
#include <vector>

#include "tavrix/src/array.h"
#include "tavrix/src/simd.h"

namespace tavrix {
namespace {

constexpr const char* kBroadcastMessage =
    "Incompatible dimension of arrays, compile in DEBUG for more info";

// One run of the result; a stride of 0 reuses the operand's single element.
template <class W, bool StepA, bool StepB, class F>
TAVRIX_INLINE void runInnerImpl(double* __restrict out, const double* a, const double* b,
                                std::size_t n, bool stream, F f)
{
    using V = W;
    // Returning early on an empty run means a[0] and b[0] below are never read out of range.
    if (n == 0) {
        return;
    }
    // The splats are built once per run, so an operand that does not step gives its single element
    // to every lane.
    const V ya = simd::splat<W>(a[0]);
    const V yb = simd::splat<W>(b[0]);
    simd::produce<W>(
        out, n, stream,
        [&](std::size_t i) TAVRIX_LAMBDA_INLINE {
            // A vector form and a scalar form of the same operation; an operand that does not step
            // reads index 0 for every element.
            return f(StepA ? simd::load<W>(a + i) : ya, StepB ? simd::load<W>(b + i) : yb);
        },
        [&](std::size_t i) TAVRIX_LAMBDA_INLINE { return f(a[StepA ? i : 0], b[StepB ? i : 0]); });
}

template <bool StepA, bool StepB, class F>
void runInner(double* __restrict out, const double* a, const double* b, std::size_t n, bool stream,
              F f)
{
    // W is not declared here; the dispatch macro supplies it when it instantiates the expression.
    TAVRIX_DISPATCH(runInnerImpl<W, StepA, StepB, F>(out, a, b, n, stream, f))
}

template <class F>
xarray_handle binary(xarray_handle ha, xarray_handle hb, F f)
{
    const Array& a = in(ha);
    const Array& b = in(hb);
    const std::size_t ra = a.dimension();
    const std::size_t rb = b.dimension();
    const std::size_t rank = std::max(ra, rb);

    // Result shape, aligned at the last axes; checked before anything is allocated.
    Shape shape(rank);
    // Shapes are aligned at the last axis, and missing leading axes count as 1. For example, a of
    // (3,1) and b of (4) give ea=(3,1), eb=(1,4) and a result of (3,4).
    std::vector<std::size_t> ea(rank, 1);
    std::vector<std::size_t> eb(rank, 1);
    for (std::size_t i = 0; i < rank; ++i) {
        if (i >= rank - ra) {
            ea[i] = a.shape()[i - (rank - ra)];
        }
        if (i >= rank - rb) {
            eb[i] = b.shape()[i - (rank - rb)];
        }
        // Equal extents or a b extent of 1 take a's extent, an a extent of 1 takes b's, and any
        // other pair throws before anything is allocated.
        if (ea[i] == eb[i] || eb[i] == 1) {
            shape[i] = ea[i];
        } else if (ea[i] == 1) {
            shape[i] = eb[i];
        } else {
            throw xt::broadcast_error(kBroadcastMessage);
        }
    }
    auto out = makeArray(shape);
    const std::size_t total = out->size();
    // An empty result is returned before any strides are computed.
    if (total == 0) {
        return release(std::move(out));
    }

    // Per result axis the operands' element strides (0 along a broadcast axis); axes of
    // extent 1 dropped and axes merged where both operands are contiguous across them.
    std::vector<std::size_t> n;
    std::vector<std::size_t> sa;
    std::vector<std::size_t> sb;
    {
        std::size_t accA = 1;
        std::size_t accB = 1;
        std::vector<std::size_t> strideA(rank);
        std::vector<std::size_t> strideB(rank);
        // Row-major strides are built from the last axis. An axis of extent 1 in an operand gets
        // stride 0, so for a of (3,1) strideA is (1,0).
        for (std::size_t i = rank; i-- > 0;) {
            strideA[i] = ea[i] == 1 ? 0 : accA;
            strideB[i] = eb[i] == 1 ? 0 : accB;
            accA *= ea[i];
            accB *= eb[i];
        }
        for (std::size_t i = 0; i < rank; ++i) {
            if (shape[i] == 1) {
                continue;
            }
            // An axis is merged into the previous one when both operands continue contiguously
            // across it: two (2,3) operands collapse to a single run of 6 with stride 1.
            if (!n.empty() && sa.back() == strideA[i] * shape[i] &&
                sb.back() == strideB[i] * shape[i]) {
                n.back() *= shape[i];
                sa.back() = strideA[i];
                sb.back() = strideB[i];
            } else {
                n.push_back(shape[i]);
                sa.push_back(strideA[i]);
                sb.push_back(strideB[i]);
            }
        }
    }
    // A result with every extent 1 becomes one run of length 1.
    if (n.empty()) {
        n.push_back(1);
        sa.push_back(0);
        sb.push_back(0);
    }

    const std::size_t m = n.size();
    const std::size_t inner = n[m - 1];
    // Every axis after the innermost kept axis has extent 1, so the innermost stride is 1 or 0,
    // which is what the contiguous loads in runInner need.
    const bool stepA = sa[m - 1] != 0;
    const bool stepB = sb[m - 1] != 0;
    const double* pa = a.data();
    const double* pb = b.data();
    double* po = out->data();
    std::vector<std::size_t> idx(m, 0);
    std::size_t offA = 0;
    std::size_t offB = 0;
    const bool stream = simd::streams(total);
    // Runs go one after another through the output; after each run the outer axes advance like an
    // odometer.
    for (std::size_t o = 0; o < total; o += inner) {
        if (stepA && stepB) {
            runInner<true, true>(po + o, pa + offA, pb + offB, inner, stream, f);
        } else if (stepA) {
            runInner<true, false>(po + o, pa + offA, pb + offB, inner, stream, f);
        } else if (stepB) {
            runInner<false, true>(po + o, pa + offA, pb + offB, inner, stream, f);
        } else {
            runInner<false, false>(po + o, pa + offA, pb + offB, inner, stream, f);
        }
        for (std::size_t d = m - 1; d-- > 0;) {
            // An axis that stays in range adds its stride; one that wraps rewinds by stride ×
            // (extent − 1) and carries to the next outer axis.
            if (++idx[d] < n[d]) {
                offA += sa[d];
                offB += sb[d];
                break;
            }
            offA -= sa[d] * (n[d] - 1);
            offB -= sb[d] * (n[d] - 1);
            idx[d] = 0;
        }
    }
    // Called once after all runs, so any streamed stores from them are covered.
    simd::streamFence();
    return release(std::move(out));
}

template <class F>
xarray_handle withNumber(xarray_handle ha, double s, F f)
{
    const Array& a = in(ha);
    auto out = makeArray(a.shape());
    // The number is a one-element operand that never steps, and the whole array is a single run of
    // size() elements.
    runInner<true, false>(out->data(), a.data(), &s, a.size(), simd::streams(a.size()), f);
    simd::streamFence();
    return release(std::move(out));
}

struct Add
{
    // Templated so that the same operation serves both the scalar and the vector type in
    // runInnerImpl.
    template <class T>
    TAVRIX_INLINE T operator()(T x, T y) const
    {
        return x + y;
    }
};
struct Sub
{
    template <class T>
    TAVRIX_INLINE T operator()(T x, T y) const
    {
        return x - y;
    }
};
struct Mul
{
    template <class T>
    TAVRIX_INLINE T operator()(T x, T y) const
    {
        return x * y;
    }
};
struct Div
{
    template <class T>
    TAVRIX_INLINE T operator()(T x, T y) const
    {
        return x / y;
    }
};

}  // namespace

}  // namespace tavrix

extern "C" {

xarray_handle add_arrays(xarray_handle a, xarray_handle b)
{
    return tavrix::binary(a, b, tavrix::Add{});
}
// Elementwise a − b with broadcasting; the operand order matters here and in divide_arrays.
xarray_handle substract_arrays(xarray_handle a, xarray_handle b)
{
    return tavrix::binary(a, b, tavrix::Sub{});
}
xarray_handle multiply_arrays(xarray_handle a, xarray_handle b)
{
    return tavrix::binary(a, b, tavrix::Mul{});
}
xarray_handle divide_arrays(xarray_handle a, xarray_handle b)
{
    return tavrix::binary(a, b, tavrix::Div{});
}
xarray_handle add_double(xarray_handle a, double s)
{
    return tavrix::withNumber(a, s, tavrix::Add{});
}
xarray_handle substract_double(xarray_handle a, double s)
{
    return tavrix::withNumber(a, s, tavrix::Sub{});
}
xarray_handle multiply_double(xarray_handle a, double s)
{
    return tavrix::withNumber(a, s, tavrix::Mul{});
}
// Divides each element of a by s.
xarray_handle divide_double(xarray_handle a, double s)
{
    return tavrix::withNumber(a, s, tavrix::Div{});
}

}  // extern "C"
