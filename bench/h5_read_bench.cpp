// Reads a 4096 x 4096 float64 and float32 dataset into ndarray through the HDF5 reader.
// The files come from SORVAN_H5_BENCH_DIR (f64.h5, f32.h5, each with dataset "data"), or
// are written to a temporary folder first. bench/h5_vs_h5py.py compares with h5py.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include <sys/mman.h>
#include <string>

#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_file.h"
#include "tools/h5_writer/h5_writer.h"

namespace {

constexpr std::int64_t kSide = 4096;

const std::filesystem::path& benchDir()
{
    static const std::filesystem::path dir = [] {
        if (const char* env = std::getenv("SORVAN_H5_BENCH_DIR"); env != nullptr && *env) {
            return std::filesystem::path(env);
        }
        const auto d = std::filesystem::temp_directory_path() / "sorvan_h5_bench";
        std::filesystem::create_directories(d);
        for (const char* type : {"f64", "f32"}) {
            const auto path = d / (std::string(type) + ".h5");
            if (!std::filesystem::exists(path)) {
                sorvan::h5w::writeMatrix(path.string(), type, kSide, kSide);
            }
        }
        return d;
    }();
    return dir;
}

void readDataset(benchmark::State& state, const char* type, bool withRange = false)
{
    const std::string path = (benchDir() / (std::string(type) + ".h5")).string();
    for (auto _ : state) {
        auto file = sorvan::h5::H5File::open(path);
        sorvan::NumberRange range;
        sorvan::nd::ndarray a = file->openDataset("/data").getData(withRange ? &range : nullptr);
        benchmark::DoNotOptimize(range);
        benchmark::DoNotOptimize(a.handle());
        if (a.size() != kSide * kSide) {
            state.SkipWithError("wrong size");
        }
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 8);
}

// The floor for any reader on the C library: one H5Dread into a fresh buffer of doubles (what
// h5py's read_direct does), without building an ndarray.
void BM_RawReadF64(benchmark::State& state)
{
    const std::string path = (benchDir() / "f64.h5").string();
    const auto& b = sorvan::h5::HDF5Bindings::instance();
    for (auto _ : state) {
        auto file = sorvan::h5::H5File::open(path);
        sorvan::h5::H5Dataset d = file->openDataset("/data");
        // Mapped with huge pages, as numpy does for large arrays.
        const std::size_t bytes = kSide * kSide * sizeof(double);
        void* buffer =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        madvise(buffer, bytes, MADV_HUGEPAGE);
        const hid_t type = b.H5D.get_type(d.datasetId());
        const hid_t native = b.H5T.get_native_type(type, H5T_DIR_DEFAULT);
        b.H5D.read(d.datasetId(), native, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer);
        b.H5T.close(native);
        b.H5T.close(type);
        benchmark::DoNotOptimize(buffer);
        munmap(buffer, bytes);
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 8);
}

void BM_ReadF64(benchmark::State& state)
{
    readDataset(state, "f64");
}
void BM_ReadF32(benchmark::State& state)
{
    readDataset(state, "f32");
}

// As the explorer reads a map: with the values' lowest and highest.
void BM_ReadF32WithRange(benchmark::State& state)
{
    readDataset(state, "f32", true);
}

BENCHMARK(BM_ReadF64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadF32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadF32WithRange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawReadF64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The reader's trace lines go to standard output; the figures go to the error output.
    std::freopen("/dev/null", "w", stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter display;
    display.SetOutputStream(&std::cerr);
    display.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&display);
    benchmark::Shutdown();
    return 0;
}
