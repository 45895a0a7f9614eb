// The colour-mesh image of a 4096 x 4096 float64 array: a re-colour after a handle change, the
// first image of new data (normalise and read included), and the floor: a plain 256-entry table
// pass over the same doubles into a reused 32-bit buffer. Run one benchmark per process
// (--benchmark_filter) to read its peak memory from the "peak_MiB" counter.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QCoreApplication>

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
    auto data = std::make_unique<plot::CBarData>(std::vector<double>(30, 0.0),
                                                 std::vector<double>(31, 0.0), QString(),
                                                 QString());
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

void BM_FirstImage(benchmark::State& state)
{
    const nd::ndarray& values = fieldArray();
    auto data = model();
    for (auto _ : state) {
        // Normalise, read once into the plain buffer, colour the first image.
        plot::ImageData image(values, data.get(), {});
        image.stream().listen([](const plot::PixelImage&) {});
        waitForImages(image, 1);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_FirstImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor(benchmark::State& state)
{
    const std::vector<double> values = normalisedField();
    std::vector<std::uint32_t> table(256);
    for (std::uint32_t i = 0; i < 256; ++i) {
        table[i] = 0xFF000000u | i * 0x010101u;
    }
    std::vector<std::uint32_t> out(values.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            out[i] = table[static_cast<std::uint32_t>(values[i] * 255.0)];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
