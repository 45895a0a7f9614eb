#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "common/memory_room.h"
#include "hdf5/h5_library.h"

namespace sorvan::h5 {

namespace {

// What one unit of a step costs with a core to itself (HDF5 1.10.8), in microseconds, and how
// many times longer it may take on a machine with about five busy threads to each core and
// little memory to spare. Measured on one core shared with three busy loops, a quarter of it:
// - a virtual dataset's open decodes and copies each mapping, and the check of its sources then
//   walks them again: 100,000 one-value mappings took 9.9 s to open and 6.2 s to check;
// - its read opens each source file (its superblock and root group) and each source dataset's
//   header and layout: 1,000 sources in files of their own took 3.0 s;
// - one call reads and decodes at most a piece of a dataset, or one compressed chunk whole.
constexpr std::int64_t kMappingMicros = 40;
constexpr std::int64_t kSourceFileMicros = 500;
constexpr std::int64_t kSourceDatasetMicros = 100;
constexpr std::int64_t kMicrosPerMiB = 5000;
constexpr std::int64_t kLoadFactor = 10;

std::string countText(std::int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::int64_t saturatedProduct(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    return a > 0 && b > 0 && __builtin_mul_overflow(a, b, &out) ? INT64_MAX : out;
}

}  // namespace

std::chrono::milliseconds stepAllowance(const StepSize& size) noexcept
{
    std::int64_t micros = 0;
    for (const auto& [count, cost] :
         {std::pair{size.mappings, kMappingMicros}, std::pair{size.sourceFiles, kSourceFileMicros},
          std::pair{size.sourceDatasets, kSourceDatasetMicros},
          std::pair{size.bytes / (std::int64_t{1} << 20), kMicrosPerMiB}}) {
        const std::int64_t part = saturatedProduct(std::max<std::int64_t>(count, 0), cost);
        micros = part > INT64_MAX - micros ? INT64_MAX : micros + part;
    }
    const std::int64_t millis = saturatedProduct(micros / 1000, kLoadFactor);
    return std::chrono::milliseconds(millis);
}

std::string secondsText(std::chrono::milliseconds time)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", static_cast<double>((time.count() + 50) / 100) / 10.0);
    return buf;
}

Sentence stepWords(const StepSize& size)
{
    if (size.action == StepSize::Action::Open) {
        Sentence words("opening the virtual dataset ", Quoted{size.dataset});
        if (size.mappings > 0) {
            words.add(" (" + countText(size.mappings, "mapping", "mappings") + ")");
        }
        return words;
    }
    Sentence words(size.bytes > 0 ? "reading " + byteSizeText(size.bytes) + " of the dataset "
                                  : std::string("reading the dataset "),
                   Quoted{size.dataset});
    if (size.sourceDatasets > 0) {
        std::string from =
            " from " + countText(size.sourceDatasets, "source dataset", "source datasets");
        if (size.sourceFiles > 0) {
            from += " in " + countText(size.sourceFiles, "other file", "other files");
        }
        if (size.mappings > size.sourceDatasets) {
            from += " through " + countText(size.mappings, "mapping", "mappings");
        }
        words.add(from);
    }
    return words;
}

}  // namespace sorvan::h5
