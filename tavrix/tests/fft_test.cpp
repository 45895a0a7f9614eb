/*
 * Checks rfft and rfft2 three ways: against a direct double-loop DFT within a tolerance, against
 * the output of a freshly planned FFTW transform bit for bit, and on fixed tables. Also covers
 * rank errors, empty inputs, rfftfreq values and transforms run on several threads at once. The
 * values read from a transform result are compared with real parts only. directDft and
 * freshPlanRealParts both produce the non-redundant half of the last axis, so their lengths match
 * the library's result. transformed builds the input array and returns the result already owned by
 * Arr.
 */
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tavrix/tests/test_arrays.h"

using namespace tavrix_test;

namespace {

// The expected message when a transform gets an extent of 0.
const char* const kPlanMessage =
    "Plan creation returned nullptr. This usually means FFTW cannot create a plan for the "
    "given arguments (e.g. a non-destructive multi-dimensional real FFT is impossible in FFTW).";

// Each caller passes its own seed, so every size gets repeatable, distinct values in [-1, 1).
std::vector<double> randomValues(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1, 1);
    std::vector<double> v(n);
    for (auto& x : v) {
        x = dist(gen);
    }
    return v;
}

// Real parts of the direct 2-D DFT, non-redundant half of the last axis.
std::vector<double> directDft(const std::vector<double>& x, std::size_t rows, std::size_t cols)
{
    // For real input only cols / 2 + 1 columns are kept, because the rest mirror them. For
    // example, cols = 5 keeps 3.
    const std::size_t half = cols / 2 + 1;
    std::vector<double> out(rows * half, 0.0);
    for (std::size_t p = 0; p < rows; ++p) {
        for (std::size_t q = 0; q < half; ++q) {
            double re = 0.0;
            for (std::size_t r = 0; r < rows; ++r) {
                for (std::size_t c = 0; c < cols; ++c) {
                    // The products are reduced modulo rows and cols before the division, so the
                    // phase stays within a few turns and cos keeps its precision for large
                    // indices.
                    const double phase =
                        -2.0 * M_PI *
                        (static_cast<double>((r * p) % rows) / static_cast<double>(rows) +
                         static_cast<double>((c * q) % cols) / static_cast<double>(cols));
                    // For real x, the real part of x·e^{iφ} is x·cos φ. The imaginary part is
                    // never compared, so it is not summed.
                    re += x[r * cols + c] * std::cos(phase);
                }
            }
            out[p * half + q] = re;
        }
    }
    return out;
}

// Real parts straight from FFTW, on buffers aligned like the library's arrays.
std::vector<double> freshPlanRealParts(const std::vector<double>& x, int rows, int cols)
{
    const std::size_t count =
        static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols / 2 + 1);
    // aligned_alloc needs a size that is a multiple of the alignment, so the byte count is rounded
    // up to 64 and 64 bytes are added. For 7 values, 56 bytes become 64 + 64 = 128.
    auto* in = static_cast<double*>(std::aligned_alloc(64, (x.size() * 8 + 63) / 64 * 64 + 64));
    auto* out =
        static_cast<fftw_complex*>(std::aligned_alloc(64, (count * 16 + 63) / 64 * 64 + 64));
    std::memcpy(in, x.data(), x.size() * sizeof(double));
    // FFTW_ESTIMATE planning leaves the buffers untouched, so in can be filled before the plan is
    // made.
    fftw_plan plan = rows == 1 ? fftw_plan_dft_r2c_1d(cols, in, out, FFTW_ESTIMATE)
                               : fftw_plan_dft_r2c_2d(rows, cols, in, out, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> re(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Index 0 of an fftw_complex is the real part.
        re[i] = out[i][0];
    }
    std::free(in);
    std::free(out);
    return re;
}

::testing::AssertionResult sameBits(const std::vector<double>& got, const std::vector<double>& want)
{
    // A length mismatch is reported before any element is compared.
    if (got.size() != want.size()) {
        return ::testing::AssertionFailure()
               << "size " << got.size() << " instead of " << want.size();
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        // memcmp compares bit patterns, so 0.0 and -0.0 count as different, and a NaN matches only
        // a NaN with the same bits.
        if (std::memcmp(&got[i], &want[i], sizeof(double)) != 0) {
            return ::testing::AssertionFailure()
                   << "element " << i << " is " << got[i] << " instead of " << want[i];
        }
    }
    return ::testing::AssertionSuccess();
}

struct FftShape
{
    // rows == 1 selects rfft of cols values. Any other value selects rfft2 on rows × cols.
    int rows;  // 1: rfft of `cols` values
    int cols;
};

Arr transformed(const FftShape& s, const std::vector<double>& x)
{
    if (s.rows == 1) {
        // The input array is a temporary and is released once the transform returns.
        return Arr(rfft(make({s.cols}, x).get()));
    }
    return Arr(rfft2(make({s.rows, s.cols}, x).get()));
}

}  // namespace

TEST(Fft, Table)
{
    // Ones give only the zero term, 4. For {1, 2, 3}, the terms are 1 + 2 + 3 = 6 and 1 +
    // 2cos(2π/3) + 3cos(4π/3) = -1.5. The 2 × 3 ones give shape {2, 3 / 2 + 1} = {2, 2}, with 6 at
    // the origin and 0 elsewhere.
    EXPECT_TRUE(
        sameValues(valuesOf(Arr(rfft(make({4}, {1, 1, 1, 1}).get())).get()), {4, 0, 0}, 1e-12));
    EXPECT_TRUE(
        sameValues(valuesOf(Arr(rfft(make({3}, {1, 2, 3}).get())).get()), {6, -1.5}, 1e-12));
    EXPECT_TRUE(
        sameValues(valuesOf(Arr(rfft(make({4}, {0, 1, 0, -1}).get())).get()), {0, 0, 0}, 1e-12));
    Arr r2(rfft2(filled({2, 3}, 1.0).get()));
    EXPECT_EQ(shapeOf(r2.get()), (std::vector<int64_t>{2, 2}));
    EXPECT_TRUE(sameValues(valuesOf(r2.get()), {6, 0, 0, 0}, 1e-12));
}

TEST(Fft, RfftMatchesDirectDft)
{
    // The lengths cover 1, odd and even values, powers of two, and 243 = 3^5. The result holds n /
    // 2 + 1 values.
    for (std::size_t n : {1u, 2u, 7u, 8u, 63u, 64u, 100u, 243u}) {
        const auto x = randomValues(n, static_cast<unsigned>(n));
        Arr a = make({static_cast<int64_t>(n)}, x);
        Arr f(rfft(a.get()));
        EXPECT_EQ(shapeOf(f.get()), (std::vector<int64_t>{static_cast<int64_t>(n / 2 + 1)}));
        EXPECT_TRUE(sameValues(valuesOf(f.get()), directDft(x, 1, n), 1e-9)) << "n " << n;
        // The transform leaves its input unchanged.
        EXPECT_TRUE(sameValues(valuesOf(a.get()), x));
    }
}

TEST(Fft, Rfft2MatchesDirectDft)
{
    const std::vector<std::pair<std::size_t, std::size_t>> shapes = {
        {1, 1}, {2, 3}, {3, 2}, {5, 8}, {8, 5}, {7, 9}, {16, 16}, {4, 33}};
    for (const auto& [rows, cols] : shapes) {
        const auto x = randomValues(rows * cols, static_cast<unsigned>(rows * 100 + cols));
        Arr a = make({static_cast<int64_t>(rows), static_cast<int64_t>(cols)}, x);
        Arr f(rfft2(a.get()));
        EXPECT_EQ(shapeOf(f.get()), (std::vector<int64_t>{static_cast<int64_t>(rows),
                                                          static_cast<int64_t>(cols / 2 + 1)}));
        EXPECT_TRUE(sameValues(valuesOf(f.get()), directDft(x, rows, cols), 1e-9))
            << rows << " x " << cols;
        EXPECT_TRUE(sameValues(valuesOf(a.get()), x));
    }
}

// Results carry the very bits of FFTW's own output, also where a large result takes over the
// spectrum's pages. Sizes from a few elements to arrays large enough for huge-page storage.
TEST(Fft, ResultsGiveTheBitsOfAPlainTransform)
{
    // 2^20 values and 1024 x 1100 give results large enough to take over the spectrum's pages;
    // 2^20 - 4 values (a result one element short of it) and 1024 x 1000 fall just short. Sizes
    // with small factors: a large prime took FFTW two thirds of the test's time.
    const std::vector<FftShape> shapes = {
        {1, 1},       {1, 7},       {1, 96},      {1, 1000},
        {1, 4097},    {1, 1 << 16}, {1, 1 << 20}, {1, (1 << 20) - 4},
        {2, 3},       {33, 17},     {256, 256},   {1024, 1000},
        {1024, 1100}, {1, 96},      {33, 17}};
    // The second round shifts every seed by 1. {1, 96} and {33, 17} appear twice within a round,
    // so each repeats a shape that has already been transformed.
    for (int round = 0; round < 2; ++round) {
        for (const auto& s : shapes) {
            const auto x = randomValues(static_cast<std::size_t>(s.rows) * s.cols,
                                        static_cast<unsigned>(s.rows * 7 + s.cols + round));
            const auto want = freshPlanRealParts(x, s.rows, s.cols);
            EXPECT_TRUE(sameBits(valuesOf(transformed(s, x).get()), want))
                << s.rows << " x " << s.cols << ", round " << round;
            // Once more on other arrays with the same values.
            EXPECT_TRUE(sameBits(valuesOf(transformed(s, x).get()), want))
                << s.rows << " x " << s.cols << ", round " << round << ", again";
        }
    }
}

TEST(Fft, WrongRankIsRefused)
{
    Arr two = filled({2, 2}, 1.0);
    Arr one = filled({4}, 1.0);
    Arr zero = filled({}, 1.0);
    // Rank 0 is refused like rank 2.
    EXPECT_EQ(messageOf([&] { Arr(rfft(two.get())); }), "rfft needs an array of rank 1.");
    EXPECT_EQ(messageOf([&] { Arr(rfft(zero.get())); }), "rfft needs an array of rank 1.");
    EXPECT_EQ(messageOf([&] { Arr(rfft2(one.get())); }), "rfft2 needs an array of rank 2.");
    EXPECT_EQ(messageOf([&] {
                  Arr(rfft2(filled({2, 2, 2}, 1.0).get()));
              }),
              "rfft2 needs an array of rank 2.");
}

TEST(Fft, EmptyInputHasNoPlan)
{
    // A zero extent passes the rank check and fails at planning, with the plan message.
    EXPECT_EQ(messageOf([&] { Arr(rfft(filled({0}, 1.0).get())); }), kPlanMessage);
    EXPECT_EQ(messageOf([&] { Arr(rfft2(filled({0, 4}, 1.0).get())); }), kPlanMessage);
}

TEST(Fft, Rfftfreq)
{
    // With n = 4 and d = 0.5, the expected values step by 1 / (n·d) = 0.5, and the second half is
    // negative: {0, 0.5, -1, -0.5}. n = 0 gives an empty array and n = 1 gives {0}.
    EXPECT_TRUE(sameValues(valuesOf(Arr(rfftfreq(4, 0.5)).get()), {0, 0.5, -1, -0.5}));
    EXPECT_TRUE(sameValues(valuesOf(Arr(rfftfreq(5, 1)).get()), {0, 0.2, 0.4, -0.4, -0.2}, 1e-15));
    EXPECT_EQ(get_size(Arr(rfftfreq(0, 1)).get()), 0);
    EXPECT_TRUE(sameValues(valuesOf(Arr(rfftfreq(1, 2)).get()), {0}));
}

// Plans are made and destroyed under one lock; transforms on other threads run beside them.
TEST(Fft, TransformsOnSeveralThreads)
{
    const auto x = randomValues(96, 5);
    // The reference is computed once and only read by the threads.
    const auto want = directDft(x, 1, 96);
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, and each thread writes only its own failures slot, so no counter
        // is shared between threads.
        threads.emplace_back([&, t] {
            Arr a = make({96}, x);
            // 50 transforms per thread on its own array.
            for (int k = 0; k < 50; ++k) {
                Arr f(rfft(a.get()));
                if (!sameValues(valuesOf(f.get()), want, 1e-9)) {
                    ++failures[t];
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
