// The colour-mesh image of a 4096 x 4096 float64 array, as the plot makes it (from the array,
// with the span of its values that the colour bar's histogram found): a re-colour after a handle
// change, the first image of new data (the values read out of the array included). The plot
// keeps the values as 32-bit codes and re-colours from them: the floor of a re-colour is a plain
// 256-entry table pass over the same codes (their top bits) into a reused 32-bit buffer. The
// floor of a first image reads the values out of the array into a plain buffer first (the array
// library hands out one element per call), then makes a 256-entry table pass over them; the plot
// reads and colours a first image in parts on the idle plot workers, and a re-colour too, the
// floors on one thread.
// The *OverFloor benchmarks run both in every iteration, so that a busy machine slows both
// alike: their "ratio" counter is the figure. Every image's pixels are checked, a sample of
// 20,000 and the four corners, against the colour rule (data2color of the normalised value; the
// colour table may be a channel step from it); a mismatch fails the benchmark. Run one benchmark
// per process (--benchmark_filter) to read its peak memory from the "peak_MiB" counter.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "array/base/generators.h"
#include "array/expressions/expressions.h"
#include "bench/bench_support.h"
#include "plotting/core/colour_bar/built_in_color_maps.h"
#include "plotting/core/plots/image_data.h"
#include "plotting/core/plots/image_pixels.h"
#include "plotting/core/plots/pcolor_state.h"

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;

namespace {

using sorvan::benchkit::channelStep;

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

// The field's lowest and highest value, which the plot hands its image from the colour bar's
// histogram (made for the bar either way).
plot::ValueSpan fieldSpan()
{
    static const plot::ValueSpan span = [] {
        plot::ValueSpan s;
        s.add(fieldValues());
        return s;
    }();
    return span;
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

// The newest image of an ImageData, as its stream delivers it (after the build, from the event
// loop). Its pixel buffer is the one the next image is coloured into.
struct LastImage
{
    plot::PixelImage image;
    std::int64_t delivered = 0;
    void attach(plot::ImageData& data)
    {
        delivered = 0;
        data.stream().listen([this](const plot::PixelImage& p) {
            image = p;
            ++delivered;
        });
    }
    // Runs the event loop until the newest image built has been delivered.
    void settle(const plot::ImageData& data)
    {
        while (delivered < data.imagesBuilt()) {
            QCoreApplication::processEvents();
        }
    }
};

// Pixels of a sample that are not the colour rule's: data2color of the value normalised over the
// field's span with the image's handles, within a channel step. The top image row is the last
// data row.
int mismatches(const plot::PixelImage& image)
{
    static const std::vector<double> field = fieldValues();
    static const std::vector<std::int64_t> sample = [] {
        std::vector<std::int64_t> s = {0, kSide - 1, kSide * (kSide - 1), kSide * kSide - 1};
        std::mt19937_64 random(3);
        std::uniform_int_distribution<std::int64_t> pick(0, kSide * kSide - 1);
        for (int k = 0; k < 20000; ++k) {
            s.push_back(pick(random));
        }
        return s;
    }();
    if (!image.pixels || image.width != kSide || image.height != kSide) {
        return static_cast<int>(sample.size());
    }
    const auto [lo, hi] = std::minmax_element(field.begin(), field.end());
    int wrong = 0;
    for (std::int64_t i : sample) {
        const std::int64_t row = i / kSide;
        const std::int64_t col = i % kSide;
        const double t = (field[static_cast<std::size_t>(i)] - *lo) / (*hi - *lo);
        const plot::PixelWord expected = plot::data2color(t, image.handles);
        const plot::PixelWord got =
            (*image.pixels)[static_cast<std::size_t>((kSide - 1 - row) * kSide + col)];
        wrong += channelStep(got, expected) > 1 ? 1 : 0;
    }
    return wrong;
}

// The counters of a benchmark that times work and its floor in every iteration: both per
// iteration, and work / floor as "ratio".
void reportOverFloor(benchmark::State& state, const char* work,
                     std::chrono::steady_clock::duration worked,
                     std::chrono::steady_clock::duration floor)
{
    const auto ms = [&](std::chrono::steady_clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() /
               static_cast<double>(state.iterations());
    };
    state.counters[work] = ms(worked);
    state.counters["floor_ms"] = ms(floor);
    state.counters["ratio"] = ms(worked) / ms(floor);
}

// Reports the check on the benchmark; false when it failed.
bool checked(benchmark::State& state, const plot::PixelImage& image)
{
    const int wrong = mismatches(image);
    state.counters["wrong_pixels"] = wrong;
    if (wrong > 0) {
        state.SkipWithError(
            (std::to_string(wrong) + " sampled pixels are not the colour rule's").c_str());
        return false;
    }
    return true;
}

void BM_Recolour(benchmark::State& state)
{
    auto data = model();
    plot::ImageData image(fieldArray(), data.get(), {}, {}, fieldSpan());
    LastImage last;
    last.attach(image);
    waitForImages(image, 1);
    int step = 0;
    for (auto _ : state) {
        // A handle moved, as a drag on the bar does it.
        data->handleUpdate(2, {0.3 + 0.001 * (step++ % 300), 0xFFB73779});
        waitForImages(image, image.imagesBuilt() + 1);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.counters["peak_MiB"] = peakMiB();
    last.settle(image);
    checked(state, last.image);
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
    const plot::ValueSpan span = fieldSpan();
    auto data = model();
    LastImage last;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            plot::trimSpareBuffers();
            state.ResumeTiming();
        }
        plot::ImageData image(values, data.get(), {}, {}, span);
        last.attach(image);
        waitForImages(image, 1);
        state.PauseTiming();
        last.settle(image);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.counters["peak_MiB"] = peakMiB();
    checked(state, last.image);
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

// The codes the plot keeps of the field's values.
const std::vector<std::uint32_t>& fieldCodes()
{
    static const std::vector<std::uint32_t> codes = [] {
        const std::vector<double> v = fieldValues();
        std::vector<std::uint32_t> out(v.size());
        plot::ValueSpan seen;
        plot::ValueCodes(fieldSpan()).encode(v, out.data(), seen);
        return out;
    }();
    return codes;
}

// The yardstick of a re-colour: a plain table of 256 colours (and one for NaN) over the codes'
// top bits into a reused buffer.
struct CodeFloor
{
    const std::vector<std::uint32_t>& codes = fieldCodes();
    std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(257);
        for (std::uint32_t i = 0; i < t.size(); ++i) {
            t[i] = 0xFF000000u | std::min(i, 255u) * 0x010101u;
        }
        return t;
    }();
    std::vector<std::uint32_t> out = std::vector<std::uint32_t>(codes.size());

    void pass()
    {
        for (std::size_t i = 0; i < codes.size(); ++i) {
            out[i] = table[codes[i] >> 23];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
};

// The yardstick of a first image: a plain 256-entry table over normalised doubles into a reused
// buffer.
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

    // The values out of the array first, into the reused buffer; then the same table pass over
    // them, with their span known beforehand (finding it is left out of the floor).
    void readAndPass(const nd::ndarray& array, double lo, double hi)
    {
        array.flat().read(0, values);
        const double scale = 255.0 / (hi - lo);
        for (std::size_t i = 0; i < values.size(); ++i) {
            out[i] = table[static_cast<std::uint32_t>((values[i] - lo) * scale)];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
};

void BM_Floor(benchmark::State& state)
{
    CodeFloor floor;
    for (auto _ : state) {
        floor.pass();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A re-colour and a floor pass (over the codes) one after the other in every iteration, so that
// a busy machine slows both alike: the ratio is the figure to compare with its target (1.5).
void BM_RecolourOverFloor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    auto data = model();
    plot::ImageData image(fieldArray(), data.get(), {}, {}, fieldSpan());
    LastImage last;
    last.attach(image);
    waitForImages(image, 1);
    CodeFloor floor;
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
    reportOverFloor(state, "recolour_ms", recolour, plain);
    last.settle(image);
    checked(state, last.image);
}
BENCHMARK(BM_RecolourOverFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The colouring alone, as a re-colour does it (into pixels on screen: a band at a time, each
// split among the idle plot workers), from this thread, and a floor pass over the codes (one
// thread), one after the other in every iteration: the work without its hand-over between
// threads.
void BM_ColouringOverFloor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    auto data = model();
    const std::shared_ptr<plot::ImageSource> source =
        plot::ImageSource::read(fieldArray(), fieldSpan());
    plot::PixelBuffer pixels(static_cast<std::size_t>(kSide * kSide));
    CodeFloor floor;
    Clock::duration colouring{}, plain{};
    int step = 0;
    plot::HandleList handles;
    for (auto _ : state) {
        data->handleUpdate(2, {0.3 + 0.001 * (step++ % 300), 0xFFB73779});
        handles = data->cBarHandles();
        const auto t0 = Clock::now();
        source->colour(handles, {}, pixels, true);
        const auto t1 = Clock::now();
        floor.pass();
        const auto t2 = Clock::now();
        colouring += t1 - t0;
        plain += t2 - t1;
    }
    reportOverFloor(state, "colouring_ms", colouring, plain);
    plot::PixelImage image;
    image.pixels = std::shared_ptr<const plot::PixelBuffer>(std::shared_ptr<void>(), &pixels);
    image.width = image.height = kSide;
    image.handles = handles;
    state.counters["codes"] = source->keepsCodes() ? 1 : 0;
    checked(state, image);
}
BENCHMARK(BM_ColouringOverFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A first image of new data (of the size of the last, as another slice gives it) and a floor
// read-and-pass one after the other in every iteration.
void BM_FirstImageOverFloor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const nd::ndarray& values = fieldArray();
    const plot::ValueSpan span = fieldSpan();
    auto data = model();
    Floor floor;
    const std::vector<double> raw = fieldValues();
    const auto [lo, hi] = std::minmax_element(raw.begin(), raw.end());
    LastImage last;
    Clock::duration first{}, plain{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            plot::ImageData image(values, data.get(), {}, {}, span);
            last.attach(image);
            waitForImages(image, 1);
            last.settle(image);
        }
        const auto t1 = Clock::now();
        floor.readAndPass(values, *lo, *hi);
        const auto t2 = Clock::now();
        first += t1 - t0;
        plain += t2 - t1;
    }
    reportOverFloor(state, "first_ms", first, plain);
    checked(state, last.image);
}
BENCHMARK(BM_FirstImageOverFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// New plot data made ready for the plot, as it does it off the window's thread: the histogram of
// the values and what the images are coloured from, with the values' span unknown (found first)
// and known (as the reader finds it), and unknown with an infinity among the values (the finite
// values' span found in a pass of its own).
void prepareMesh(benchmark::State& state, bool spanKnown, bool infinity = false)
{
    nd::ndarray values = fieldArray();
    if (infinity) {
        values = nd::zeros({kSide, kSide});
        std::vector<double> v = fieldValues();
        v[v.size() / 3] = HUGE_VAL;
        values.flat().write(0, v);
    }
    plot::PlotData data({nd::linspace(0.0, 1.0, kSide), nd::linspace(0.0, 1.0, kSide), values},
                        {"x", "y", "z"}, {"m", "m", "V"});
    if (spanKnown) {
        data.valuesRange = plot::ValueRange{fieldSpan().hi, fieldSpan().lo};
    }
    bool codes = true;
    for (auto _ : state) {
        const plot::PreparedMesh mesh = plot::prepareMesh(data);
        codes = codes && mesh.source->keepsCodes();
        benchmark::DoNotOptimize(mesh.histogram.counts.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.counters["codes"] = codes ? 1 : 0;
}

void BM_PrepareMesh(benchmark::State& state)
{
    prepareMesh(state, false);
}
BENCHMARK(BM_PrepareMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrepareMeshSpanKnown(benchmark::State& state)
{
    prepareMesh(state, true);
}
BENCHMARK(BM_PrepareMeshSpanKnown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrepareMeshWithAnInfinity(benchmark::State& state)
{
    prepareMesh(state, false, true);
}
BENCHMARK(BM_PrepareMeshWithAnInfinity)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
