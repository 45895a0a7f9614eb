// Throughput of the tavrix operations the plots lean on, plus a memory copy of the same
// size as the bandwidth yardstick. bench/tavrix_vs_numpy.py runs numpy beside it.
#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tavrix/tavrix.h"

namespace {

// Lets unique_ptr free a tavrix array through delete_xarray, so each Arr owns exactly one array
// and releases it when it goes out of scope.
struct Deleter
{
    void operator()(tavrix_xarray* p) const { delete_xarray(p); }
};
using Arr = std::unique_ptr<tavrix_xarray, Deleter>;

constexpr int64_t kSide = 4096;           // 4096 x 4096 doubles: 128 MiB
constexpr int64_t kHistValues = 1 << 24;  // 16 M values
// 1 << 20 is 1,048,576 samples for the 1-D transform; kFft2 gives a 2048 x 2048 input of 4,194,304
// doubles (32 MiB).
constexpr int64_t kFft1 = 1 << 20;
constexpr int64_t kFft2 = 2048;

// Starts from a zero-filled array of the given shape and fills it in flat order with standard
// normal values from a seeded generator. The same seed always gives the same data, and dumpAll
// relies on that to match each benchmark's input.
Arr randomArray(std::vector<int64_t> shape, unsigned seed)
{
    Arr a(create_xarray(static_cast<int>(shape.size()), shape.data(), 0.0));
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> dist(0.0, 1.0);
    const int64_t n = get_size(a.get());
    // Fill through a whole-array slice assignment would need a second array; flat is fine.
    for (int64_t i = 0; i < n; ++i) {
        assign_flat(a.get(), static_cast<int>(i), dist(gen));
    }
    return a;
}

// Built on the first call and shared by every square benchmark and by dumpAll. The handle is
// borrowed, so callers must not free it.
xarray_handle square()
{
    static Arr a = randomArray({kSide, kSide}, 1);
    return a.get();
}

// Counts the input bytes read per iteration, for example 4096 * 4096 * 8 = 128 MiB for the square.
// Every benchmark then reports a rate that can be set directly beside BM_memcpy.
void setBytes(benchmark::State& state, int64_t elements)
{
    state.SetBytesProcessed(state.iterations() * elements * int64_t(sizeof(double)));
}

// A buffer backed by huge pages like the library's own arrays (and numpy's), touched once.
struct HugeBuffer
{
    // 2 << 20 is 2 MiB, the huge-page size. aligned_alloc wants the size to be a multiple of it,
    // and 128 MiB is 64 of them.
    static constexpr std::size_t kAlign = std::size_t(2) << 20;
    explicit HugeBuffer(std::size_t n)
        : bytes(n), data(static_cast<char*>(std::aligned_alloc(kAlign, n)))
    {
#ifdef MADV_HUGEPAGE
        madvise(data, bytes, MADV_HUGEPAGE);
#endif
        // Touching every byte here takes the page faults before timing starts, so the timed loop
        // measures only the copy.
        std::memset(data, 1, bytes);
    }
    ~HugeBuffer()
    {
        std::free(data);
    }
    std::size_t bytes;
    char* data;
};

void BM_memcpy(benchmark::State& state)
{
    const std::size_t bytes = kSide * kSide * sizeof(double);
    HugeBuffer src(bytes);
    HugeBuffer dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data, src.data, bytes);
        // Together with ClobberMemory, this keeps the compiler from dropping the copy because dst
        // is never read.
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    // Only the source size is counted, not read plus write, so the figure uses the same scale as
    // the tavrix benchmarks.
    setBytes(state, kSide * kSide);
}

// state.range(0) is the axis, set by Arg(0) or Arg(1). Each iteration allocates a result and frees
// it again, so allocation is part of the measured time.
void reduceAxis(benchmark::State& state, xarray_handle (*op)(xarray_handle, const int64_t*, int),
                bool scaleToSum)
{
    const int64_t axis[1] = {state.range(0)};
    xarray_handle a = square();
    for (auto _ : state) {
        Arr r(op(a, axis, 1));
        if (scaleToSum) {
            // There is no sum export: the sum is the mean times the count (no NaN here).
            Arr s(multiply_double(r.get(), static_cast<double>(kSide)));
            benchmark::DoNotOptimize(s.get());
        }
        benchmark::DoNotOptimize(r.get());
    }
    setBytes(state, kSide * kSide);
}

void BM_mean(benchmark::State& state)
{
    reduceAxis(state, &mean, false);
}

void BM_sum(benchmark::State& state)
{
    reduceAxis(state, &mean, true);
}

void BM_nanmax(benchmark::State& state)
{
    const int64_t axes[2] = {0, 1};
    xarray_handle a = square();
    for (auto _ : state) {
        Arr r(nanmax(a, axes, 2));
        benchmark::DoNotOptimize(r.get());
    }
    setBytes(state, kSide * kSide);
}

void BM_normalize(benchmark::State& state)
{
    xarray_handle a = square();
    for (auto _ : state) {
        Arr r(normalize(a));
        benchmark::DoNotOptimize(r.get());
    }
    setBytes(state, kSide * kSide);
}

void BM_histogram30(benchmark::State& state)
{
    static Arr values = randomArray({kHistValues}, 2);
    for (auto _ : state) {
        // histogram hands back two owned arrays. Both are wrapped so that the counts and the edges
        // are freed in every iteration.
        const histogram_pointers p = histogram(values.get(), 30);
        Arr h(p.hist);
        Arr e(p.bin_edges);
        benchmark::DoNotOptimize(h.get());
    }
    setBytes(state, kHistValues);
}

void BM_add_broadcast(benchmark::State& state)
{
    // A row of shape {4096} is added to the {4096, 4096} square, so the same row is reused for
    // every one of its rows.
    static Arr row = randomArray({kSide}, 3);
    xarray_handle a = square();
    for (auto _ : state) {
        Arr r(add_arrays(a, row.get()));
        benchmark::DoNotOptimize(r.get());
    }
    setBytes(state, kSide * kSide);
}

void BM_rfft(benchmark::State& state)
{
    static Arr x = randomArray({kFft1}, 4);
    for (auto _ : state) {
        Arr r(rfft(x.get()));
        benchmark::DoNotOptimize(r.get());
    }
    setBytes(state, kFft1);
}

void BM_rfft2(benchmark::State& state)
{
    static Arr x = randomArray({kFft2, kFft2}, 5);
    for (auto _ : state) {
        Arr r(rfft2(x.get()));
        benchmark::DoNotOptimize(r.get());
    }
    setBytes(state, kFft2 * kFft2);
}

// --tavrix_dump=DIR: writes the inputs of the benchmarks and tavrix's results on them as raw
// doubles (DIR/<name>.f64) with a manifest of their shapes (DIR/manifest.txt, one
// "name extent..." line each), so that the numpy side can run the same data and compare.
class Dump
{
public:
    // The manifest is opened, and truncated, at construction. ofstream does not create DIR, so a
    // missing directory only shows up as the exception from the first write.
    explicit Dump(std::string dir) : _dir(std::move(dir)), _manifest(_dir + "/manifest.txt") {}

    // Copies the values out one by one through return_flat, then writes them as raw doubles in
    // native byte order. It appends a manifest line such as "square 4096 4096" and throws if
    // either stream has failed.
    void write(const char* name, xarray_handle a)
    {
        std::vector<int64_t> shape(static_cast<std::size_t>(get_ndim(a)));
        get_shape(a, shape.data());
        std::vector<double> values(static_cast<std::size_t>(get_size(a)));
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = return_flat(a, static_cast<int>(i));
        }
        std::ofstream out(_dir + "/" + name + ".f64", std::ios::binary);
        out.write(reinterpret_cast<const char*>(values.data()),
                  static_cast<std::streamsize>(values.size() * sizeof(double)));
        _manifest << name;
        for (int64_t e : shape) {
            _manifest << ' ' << e;
        }
        _manifest << '\n';
        if (!out || !_manifest) {
            throw std::runtime_error("cannot write " + _dir + "/" + name + ".f64");
        }
    }

    // Takes ownership of a freshly returned result, so the array is freed as soon as it has been
    // written.
    void write(const char* name, Arr a) { write(name, a.get()); }

private:
    std::string _dir;
    std::ofstream _manifest;
};

void dumpAll(const std::string& dir)
{
    Dump d(dir);
    xarray_handle a = square();
    d.write("square", a);
    for (int64_t axis : {0, 1}) {
        const int64_t axes[1] = {axis};
        Arr m(mean(a, axes, 1));
        d.write(axis == 0 ? "mean0" : "mean1", m.get());
        // Derives the sum from the mean exactly as BM_sum does, so both sides compare the same
        // computation.
        d.write(axis == 0 ? "sum0" : "sum1", Arr(multiply_double(m.get(), double(kSide))));
    }
    const int64_t both[2] = {0, 1};
    d.write("nanmax", Arr(nanmax(a, both, 2)));
    d.write("normalize", Arr(normalize(a)));
    // Seed 2 regenerates the same values that BM_histogram30 holds in its static, and seeds 3 to 5
    // below match the other benchmarks in the same way.
    Arr values = randomArray({kHistValues}, 2);
    d.write("values", values.get());
    const histogram_pointers p = histogram(values.get(), 30);
    d.write("hist", Arr(p.hist));
    d.write("edges", Arr(p.bin_edges));
    Arr row = randomArray({kSide}, 3);
    d.write("row", row.get());
    d.write("add", Arr(add_arrays(a, row.get())));
    Arr x1 = randomArray({kFft1}, 4);
    d.write("x1", x1.get());
    d.write("rfft", Arr(rfft(x1.get())));
    Arr x2 = randomArray({kFft2, kFft2}, 5);
    d.write("x2", x2.get());
    d.write("rfft2", Arr(rfft2(x2.get())));
}

}  // namespace

// Every benchmark reports wall time in milliseconds after 0.2 s of warm-up. The Arg values of
// BM_sum and BM_mean select the reduced axis.
BENCHMARK(BM_memcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_sum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_mean)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.2);
BENCHMARK(BM_nanmax)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_normalize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_histogram30)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_add_broadcast)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_rfft)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_rfft2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

int main(int argc, char** argv)
{
    // The dump flag is handled before benchmark::Initialize, because ReportUnrecognizedArguments
    // would reject it. The first matching argument runs the dump, and the program then exits
    // without benchmarking.
    constexpr std::string_view kDump = "--tavrix_dump=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.substr(0, kDump.size()) == kDump) {
            dumpAll(std::string(arg.substr(kDump.size())));
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
