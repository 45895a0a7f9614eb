// Real-to-complex FFTs through FFTW; only the real parts are returned.
#include <fftw3.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "tavrix/src/array.h"
#include "tavrix/src/simd.h"

namespace tavrix {
namespace {

// FFTW's planner is not thread-safe; execution is.
std::mutex& planner_mutex()
{
    static std::mutex m;
    return m;
}

constexpr unsigned kFlags = FFTW_ESTIMATE;

// The complex intermediate, from the same allocator as the arrays: aligned for FFTW's SIMD
// code and backed by huge pages, whose first touch costs far less than 4 KiB pages.
class Spectrum
{
public:
    explicit Spectrum(std::size_t count)
        : _count(count), _data(BigAllocator<double>().allocate(2 * count))
    {}
    ~Spectrum()
    {
        if (_data != nullptr) {
            BigAllocator<double>().deallocate(_data, 2 * _count);
        }
    }
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    fftw_complex* get() const { return reinterpret_cast<fftw_complex*>(_data); }
    double* data() const { return _data; }

    // Gives the pages holding the first `count` doubles to `dst`, a fresh block of that many;
    // the spectrum is gone then. False where pages cannot be moved.
    bool moveInto(double* dst, std::size_t count)
    {
        if (!BigAllocator<double>::moveInto(_data, 2 * _count, dst, count)) {
            return false;
        }
        _data = nullptr;
        return true;
    }

private:
    std::size_t _count;
    double* _data;
};

int transformSize(std::size_t n)
{
    if (n > static_cast<std::size_t>(INT_MAX)) {
        throw std::runtime_error("Array too large for an FFT.");
    }
    return static_cast<int>(n);
}

void realParts(double* __restrict dst, const fftw_complex* __restrict src, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        dst[i] = src[i][0];
    }
}

// Real parts to the front of the spectrum itself: element i comes from 2i, a place not yet
// overwritten.
void compactRealParts(double* spectrum, std::size_t count)
{
    for (std::size_t i = 1; i < count; ++i) {
        spectrum[i] = spectrum[2 * i];
    }
}

// Plans, runs and destroys one transform into `spectrum`, then keeps its real parts.
template <class MakePlan>
xarray_handle transform(const Shape& outShape, MakePlan&& makePlan)
{
    auto out = makeArray(outShape);
    const std::size_t count = out->size();
    Spectrum spectrum(count);
    fftw_plan plan = nullptr;
    {
        std::lock_guard<std::mutex> lock(planner_mutex());
        plan = makePlan(spectrum.get());
    }
    if (plan == nullptr) {
        throw std::runtime_error(
            "Plan creation returned nullptr. This usually means FFTW cannot create a plan for "
            "the given arguments (e.g. a non-destructive multi-dimensional real FFT is "
            "impossible in FFTW).");
    }
    fftw_execute(plan);
    {
        std::lock_guard<std::mutex> lock(planner_mutex());
        fftw_destroy_plan(plan);
    }
    if (BigAllocator<double>::isMapped(count)) {
        // A large result takes the spectrum's pages holding the real parts: its own fresh pages
        // are never touched, which spares zeroing them and one pass over memory.
        compactRealParts(spectrum.data(), count);
        if (!spectrum.moveInto(out->data(), count)) {
            std::memcpy(out->data(), spectrum.data(), count * sizeof(double));
        }
    } else {
        realParts(out->data(), spectrum.get(), count);
    }
    return release(std::move(out));
}

}  // namespace
}  // namespace tavrix

extern "C" {

xarray_handle rfft(xarray_handle a)
{
    const auto& x = tavrix::in(a);
    if (x.dimension() != 1) {
        throw std::runtime_error("rfft needs an array of rank 1.");
    }
    const std::size_t m = x.shape()[0];
    const int n = tavrix::transformSize(m);
    // FFTW only reads the input of an out-of-place real transform.
    double* input = const_cast<double*>(x.data());
    return tavrix::transform(tavrix::Shape{m / 2 + 1}, [&](fftw_complex* spectrum) {
        return fftw_plan_dft_r2c_1d(n, input, spectrum, tavrix::kFlags);
    });
}

xarray_handle rfft2(xarray_handle a)
{
    const auto& x = tavrix::in(a);
    if (x.dimension() != 2) {
        throw std::runtime_error("rfft2 needs an array of rank 2.");
    }
    const std::size_t rows = x.shape()[0];
    const std::size_t cols = x.shape()[1];
    const int r = tavrix::transformSize(rows);
    const int c = tavrix::transformSize(cols);
    double* input = const_cast<double*>(x.data());
    return tavrix::transform(tavrix::Shape{rows, cols / 2 + 1}, [&](fftw_complex* spectrum) {
        return fftw_plan_dft_r2c_2d(r, c, input, spectrum, tavrix::kFlags);
    });
}

xarray_handle rfftfreq(int n, double d)
{
    // The count is read as an unsigned 32-bit number.
    const auto un = static_cast<uint32_t>(n);
    auto out = tavrix::makeArray(tavrix::Shape{un});
    const double df = 1.0 / (static_cast<double>(un) * d);
    const int64_t len = un;
    const int64_t half = len / 2;
    double* dst = out->data();
    // Element i of the rotated list -half .. ceil(n/2)-1.
    for (int64_t i = 0; i < len; ++i) {
        const int64_t k = (i + half) % len - half;
        dst[i] = static_cast<double>(k) * df;
    }
    return tavrix::release(std::move(out));
}

}  // extern "C"
