// The colour-mesh image of a 4096 x 4096 float64 array: a re-colour after a handle change, the
// first image of new data (normalise and read included), and the floor: a plain 256-entry table
// pass over the same doubles into a reused 32-bit buffer. Run one benchmark per process
// (--benchmark_filter) to read its peak memory from the "peak_MiB" counter.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "array/base/generators.h"
#include "array/expressions/expressions.h"
#include "plotting/core/colour_bar/built_in_color_maps.h"
#include "plotting/core/plots/image_data.h"

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;

namespace {

constexpr std::int64_t kSide = 4096;

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A smooth field with fine structure, as a measurement map looks.
std::vector<double> fieldValues()
{
    std::vector<double> v(static_cast<std::size_t>(kSide * kSide));
    for (std::int64_t r = 0; r < kSide; ++r) {
        for (std::int64_t c = 0; c < kSide; ++c) {
            v[static_cast<std::size_t>(r * kSide + c)] =
                std::sin(0.003 * r) * std::cos(0.002 * c) + 0.05 * std::sin(0.7 * r + 1.3 * c);
        }
    }
    return v;
}

const nd::ndarray& fieldArray()
{
    static const nd::ndarray a = [] {
        nd::ndarray out = nd::zeros({kSide, kSide});
        out.flat().write(0, fieldValues());
        return out;
    }();
    return a;
}

std::vector<double> normalisedField()
{
    std::vector<double> v = fieldValues();
    double lo = v[0], hi = v[0];
    for (double x : v) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    for (double& x : v) {
        x = (x - lo) / (hi - lo);
    }
    return v;
}

std::unique_ptr<plot::CBarData> model()
{
    auto data = std::make_unique<plot::CBarData>(
        std::vector<double>(30, 0.0), std::vector<double>(31, 0.0), QString(), QString());
    data->setHandleList(std::make_shared<plot::HandleList>(plot::builtInColorMaps()[6]));
    return data;
}

void waitForImages(const plot::ImageData& image, std::int64_t count)
{
    while (image.imagesBuilt() < count) {
        QCoreApplication::processEvents();
    }
}

void BM_Recolour(benchmark::State& state)
{
    auto data = model();
    plot::ImageData image(fieldValues(), kSide, kSide, data.get(), {});
    image.stream().listen([](const plot::PixelImage&) {});
    waitForImages(image, 1);
    int step = 0;
    for (auto _ : state) {
        // A handle moved, as a drag on the bar does it.
        data->handleUpdate(2, {0.3 + 0.001 * (step++ % 300), 0xFFB73779});
        waitForImages(image, image.imagesBuilt() + 1);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_Recolour)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Normalise(benchmark::State& state)
{
    const nd::ndarray& values = fieldArray();
    for (auto _ : state) {
        benchmark::DoNotOptimize(nd::normalize(values));
    }
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_Normalise)->Unit(benchmark::kMillisecond)->UseRealTime();

// Read once into the plain buffer (normalising folded in), colour the first image: for new data
// of the same size as before (another slice), whose buffers are the ones the last image gave
// back, and cold, into fresh memory (the plot's first data).
void firstImage(benchmark::State& state, bool cold)
{
    const nd::ndarray& values = fieldArray();
    auto data = model();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            plot::trimSpareBuffers();
            state.ResumeTiming();
        }
        plot::ImageData image(values, data.get(), {});
        image.stream().listen([](const plot::PixelImage&) {});
        waitForImages(image, 1);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.counters["peak_MiB"] = peakMiB();
}

void BM_FirstImage(benchmark::State& state)
{
    firstImage(state, false);
}
BENCHMARK(BM_FirstImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstImageCold(benchmark::State& state)
{
    firstImage(state, true);
}
BENCHMARK(BM_FirstImageCold)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: a plain 256-entry table over the normalised doubles into a reused buffer.
struct Floor
{
    std::vector<double> values = normalisedField();
    std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            t[i] = 0xFF000000u | i * 0x010101u;
        }
        return t;
    }();
    std::vector<std::uint32_t> out = std::vector<std::uint32_t>(values.size());

    void pass()
    {
        for (std::size_t i = 0; i < values.size(); ++i) {
            out[i] = table[static_cast<std::uint32_t>(values[i] * 255.0)];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
};

void BM_Floor(benchmark::State& state)
{
    Floor floor;
    for (auto _ : state) {
        floor.pass();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A re-colour and a floor pass one after the other in every iteration, so that a busy machine
// slows both alike: the ratio is the figure to compare with its target (1.5).
void BM_RecolourOverFloor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    auto data = model();
    plot::ImageData image(fieldValues(), kSide, kSide, data.get(), {});
    image.stream().listen([](const plot::PixelImage&) {});
    waitForImages(image, 1);
    Floor floor;
    Clock::duration recolour{}, plain{};
    int step = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        data->handleUpdate(2, {0.3 + 0.001 * (step++ % 300), 0xFFB73779});
        waitForImages(image, image.imagesBuilt() + 1);
        const auto t1 = Clock::now();
        floor.pass();
        const auto t2 = Clock::now();
        recolour += t1 - t0;
        plain += t2 - t1;
    }
    const auto ms = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() /
               static_cast<double>(state.iterations());
    };
    state.counters["recolour_ms"] = ms(recolour);
    state.counters["floor_ms"] = ms(plain);
    state.counters["ratio"] = ms(recolour) / ms(plain);
}
BENCHMARK(BM_RecolourOverFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
