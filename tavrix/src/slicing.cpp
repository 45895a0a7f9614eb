// Views by slice records, and transpose.
#include "tavrix/array_slices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavrix/src/array.h"

namespace tavrix {
namespace {

// The elements a list of records selects: base offset plus, per kept axis, extent and stride.
struct View
{
    // Element offset from the start of the source's data to the first selected element; index
    // records and range starts both add to it.
    std::size_t offset = 0;
    Shape shape;
    // Element strides of the source, one for each kept axis; axes chosen by an index record get no
    // entry here or in shape.
    std::vector<std::size_t> strides;
    // Product of the kept extents. It stays 1 when every axis is indexed, so a view of a single
    // element has size 1 and an empty shape.
    std::size_t size = 1;
};

// Records apply to the leading axes in order, and the axes after the last record are taken whole.
// Range steps are always 1. A range resolves a negative bound by adding the extent, then clamps it
// to [0, n]. For example, n = 10 with start -3 and stop -1 gives first 7 and length 2. Only the
// pair start 0, stop -1 means the whole axis, so start 1, stop -1 selects elements 1 to 8.
View makeView(const Array& a, const slice* records, int count)
{
    checkCount(count, "slice");
    const std::size_t rank = a.dimension();
    // A count larger than the rank throws. A count smaller than the rank leaves the trailing axes
    // whole.
    if (static_cast<std::size_t>(count) > rank) {
        throw std::runtime_error("Too many slices for view.");
    }
    const auto strides = rowMajorStrides(a.shape());
    View v;
    for (std::size_t k = 0; k < rank; ++k) {
        const auto n = static_cast<std::int64_t>(a.shape()[k]);
        std::int64_t first = 0;
        std::int64_t length = n;
        if (k < static_cast<std::size_t>(count)) {
            const slice& r = records[k];
            // Only the value 1 selects an index. Any other value of is_index, including 2, is read
            // as a range.
            if (r.is_index == 1) {
                // An index outside the axis would address memory outside the array.
                if (r.start < 0 || r.start >= n) {
                    throw std::runtime_error("Index " + std::to_string(r.start) +
                                             " out of range for axis " + std::to_string(k) +
                                             " of extent " + std::to_string(n) + ".");
                }
                v.offset += static_cast<std::size_t>(r.start) * strides[k];
                continue;
            }
            if (!(r.start == 0 && r.stop == -1)) {
                auto resolve = [n](std::int64_t i) {
                    if (i < 0) {
                        i += n;
                    }
                    return std::clamp<std::int64_t>(i, 0, n);
                };
                first = resolve(r.start);
                // A stop before the start gives an empty axis rather than a negative length. For
                // example, start 5 with stop 2 gives length 0 and a view size of 0.
                length = std::max<std::int64_t>(resolve(r.stop) - first, 0);
            }
        }
        // With length 0, first may equal n, which puts offset one past the axis. forEachRun
        // returns before it reads offset when the size is 0.
        v.offset += static_cast<std::size_t>(first) * strides[k];
        v.shape.push_back(static_cast<std::size_t>(length));
        v.strides.push_back(strides[k]);
        v.size *= static_cast<std::size_t>(length);
    }
    return v;
}

// Calls run(pointer, stride, n) for each innermost run of the view, in row-major order.
template <class Run>
void forEachRun(double* base, const View& v, Run&& run)
{
    // An empty view visits nothing, so no pointer is formed from its offset.
    if (v.size == 0) {
        return;
    }
    // Merge axes that are contiguous with the next one, drop axes of extent 1.
    std::vector<std::size_t> n;
    std::vector<std::size_t> st;
    for (std::size_t k = 0; k < v.shape.size(); ++k) {
        if (v.shape[k] == 1) {
            continue;
        }
        // Two axes merge when the previous axis's stride equals this axis's stride times its
        // extent, so stepping the outer axis continues where the inner one ends. A whole 3x4 view
        // (strides 4, 1) becomes one run of 12. Columns 0 to 2 of it (shape 3x2) keep two axes and
        // give three runs of 2.
        if (!n.empty() && st.back() == v.strides[k] * v.shape[k]) {
            n.back() *= v.shape[k];
            st.back() = v.strides[k];
        } else {
            n.push_back(v.shape[k]);
            st.push_back(v.strides[k]);
        }
    }
    double* p = base + v.offset;
    // Every kept axis had extent 1, or every axis was indexed, so there is exactly one element.
    if (n.empty()) {
        run(p, std::size_t(1), std::size_t(1));
        return;
    }
    const std::size_t m = n.size();
    const std::size_t inner = n[m - 1];
    // size is the product of the merged extents, so this division is exact.
    const std::size_t runs = v.size / inner;
    std::vector<std::size_t> idx(m, 0);
    std::size_t off = 0;
    for (std::size_t r = 0; r < runs; ++r) {
        run(p + off, st[m - 1], inner);
        // This is an odometer over the outer axes, innermost first. When an axis wraps, its offset
        // is walked back by stride times (extent - 1), and the carry moves to the next outer axis.
        for (std::size_t d = m - 1; d-- > 0;) {
            if (++idx[d] < n[d]) {
                off += st[d];
                break;
            }
            off -= st[d] * (n[d] - 1);
            idx[d] = 0;
        }
    }
}

// out must already have the reversed shape in row-major order. Rank 2 takes a tiled path; other
// ranks walk the output.
void transposeInto(const Array& a, Array& out)
{
    const std::size_t rank = a.dimension();
    const double* src = a.data();
    double* dst = out.data();
    if (rank == 2) {
        // Tiled, so both sides stay in cache.
        const std::size_t rows = a.shape()[0];
        const std::size_t cols = a.shape()[1];
        constexpr std::size_t kTile = 32;
        // A 32x32 tile of doubles is 8 KiB on each side.
        for (std::size_t i0 = 0; i0 < rows; i0 += kTile) {
            const std::size_t i1 = std::min(rows, i0 + kTile);
            for (std::size_t j0 = 0; j0 < cols; j0 += kTile) {
                const std::size_t j1 = std::min(cols, j0 + kTile);
                for (std::size_t i = i0; i < i1; ++i) {
                    for (std::size_t j = j0; j < j1; ++j) {
                        // The output is cols x rows, so element (j, i) sits at j * rows + i.
                        dst[j * rows + i] = src[i * cols + j];
                    }
                }
            }
        }
        return;
    }
    // Walk the output in order; its axis d steps the input's axis rank-1-d.
    const auto inStrides = rowMajorStrides(a.shape());
    const std::size_t total = out.size();
    if (total == 0) {
        return;
    }
    // Output axis d has the extent of input axis rank-1-d and steps by that axis's input stride.
    std::vector<std::size_t> n(rank);
    std::vector<std::size_t> st(rank);
    for (std::size_t d = 0; d < rank; ++d) {
        n[d] = a.shape()[rank - 1 - d];
        st[d] = inStrides[rank - 1 - d];
    }
    const std::size_t inner = n[rank - 1];
    const std::size_t innerStride = st[rank - 1];
    std::vector<std::size_t> idx(rank, 0);
    std::size_t off = 0;
    // Each pass writes one contiguous output row and reads the input with the stride of its axis
    // 0. For an input of shape {2,3,4}: n = {4,3,2}, st = {1,4,12}, inner 2, innerStride 12.
    for (std::size_t o = 0; o < total; o += inner) {
        for (std::size_t j = 0; j < inner; ++j) {
            dst[o + j] = src[off + j * innerStride];
        }
        for (std::size_t d = rank - 1; d-- > 0;) {
            if (++idx[d] < n[d]) {
                off += st[d];
                break;
            }
            off -= st[d] * (n[d] - 1);
            idx[d] = 0;
        }
    }
}

}  // namespace
}  // namespace tavrix

// Index and whole-axis records map the same way as in makeView. Ranges pass start and stop
// unchanged to xt::range instead of resolving them as makeView does.
xt::xdynamic_slice_vector generate_array_slices(const slice* slices, int count)
{
    tavrix::checkCount(count, "slice");
    xt::xdynamic_slice_vector out;
    out.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const slice& r = slices[k];
        if (r.is_index == 1) {
            out.emplace_back(static_cast<std::ptrdiff_t>(r.start));
        } else if (r.start == 0 && r.stop == -1) {
            out.emplace_back(xt::all());
        } else {
            out.emplace_back(xt::range(static_cast<std::ptrdiff_t>(r.start),
                                       static_cast<std::ptrdiff_t>(r.stop)));
        }
    }
    return out;
}

extern "C" {

// Copies the selected elements into a new contiguous array of the view's shape. When every axis is
// indexed, the result has an empty shape and holds one element.
xarray_handle slice_array(xarray_handle a, const slice* slices, int count)
{
    const auto& x = tavrix::in(a);
    const tavrix::View v = tavrix::makeView(x, slices, count);
    auto out = tavrix::makeArray(v.shape);
    double* dst = out->data();
    tavrix::forEachRun(const_cast<double*>(x.data()), v,
                       [&dst](const double* p, std::size_t stride, std::size_t n) {
                           if (stride == 1) {
                               std::memcpy(dst, p, n * sizeof(double));
                           } else {
                               for (std::size_t i = 0; i < n; ++i) {
                                   dst[i] = p[i * stride];
                               }
                           }
                           dst += n;
                       });
    return tavrix::release(std::move(out));
}

// Writes value in place into every element the records select. Nothing is allocated.
void assign_double_to_slice(xarray_handle a, double value, const slice* slices, int count)
{
    auto& x = tavrix::inout(a);
    const tavrix::View v = tavrix::makeView(x, slices, count);
    tavrix::forEachRun(x.data(), v, [value](double* p, std::size_t stride, std::size_t n) {
        if (stride == 1) {
            std::fill(p, p + n, value);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                p[i * stride] = value;
            }
        }
    });
}

// There is no broadcasting: the source must have exactly the view's shape. It is read contiguously
// in the same row-major order in which the runs are visited.
void assign_array_to_slice(xarray_handle dst, xarray_handle src, const slice* slices, int count)
{
    auto& x = tavrix::inout(dst);
    const auto& s = tavrix::in(src);
    const tavrix::View v = tavrix::makeView(x, slices, count);
    if (v.shape.size() != s.dimension() ||
        !std::equal(v.shape.begin(), v.shape.end(), s.shape().begin())) {
        throw std::runtime_error("size of the array do not match");
    }
    const double* from = s.data();
    tavrix::forEachRun(x.data(), v, [&from](double* p, std::size_t stride, std::size_t n) {
        if (stride == 1) {
            // memmove: the source may be the destination itself (a whole-array view).
            std::memmove(p, from, n * sizeof(double));
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                p[i * stride] = from[i];
            }
        }
        // from moves on by the run length so that the next run reads the following source
        // elements.
        from += n;
    });
}

// Reverses the order of the axes.
xarray_handle transpose(xarray_handle a)
{
    const auto& x = tavrix::in(a);
    tavrix::Shape shape(x.shape().rbegin(), x.shape().rend());
    auto out = tavrix::makeArray(shape);
    // Reversing zero or one axis leaves the row-major layout unchanged, so a flat copy is enough.
    if (x.dimension() < 2) {
        std::copy(x.data(), x.data() + x.size(), out->data());
    } else {
        tavrix::transposeInto(x, *out);
    }
    return tavrix::release(std::move(out));
}

}  // extern "C"
