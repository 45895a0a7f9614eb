// Mutation loop over the HDF5 reader: damages the writer's files (bit flips, interesting
// bytes, copied and zeroed runs, truncation) and walks each one in a child process, the way
// the data explorer would. Inputs that crash our code, crash the HDF5 library, leave an
// identifier open or run too long are kept in the output folder.
//
//   h5_mutate [--seconds S] [--iterations N] [--seed X] [--out DIR]
//   h5_mutate --replay FILE    walks one kept file in this process, for a debugger
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "hdf5/tests/isolated_walk.h"
#include "tools/h5_writer/h5_writer.h"

namespace fs = std::filesystem;
using sorvan::h5::test::WalkOutcome;

namespace {

std::vector<char> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Applies one to six edits, each at a random position, and stops early once truncation has emptied
// the buffer. Case 5 is the only one that changes the size, so every other edit keeps the length.
void mutate(std::vector<char>& b, std::mt19937_64& rng)
{
    static const unsigned char interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x10, 0x40};
    const int steps = 1 + static_cast<int>(rng() % 6);
    for (int s = 0; s < steps && !b.empty(); ++s) {
        const std::size_t at = rng() % b.size();
        switch (rng() % 6) {
            case 0:
                b[at] ^= static_cast<char>(1u << (rng() % 8));
                break;
            case 1:
                b[at] = static_cast<char>(interesting[rng() % sizeof interesting]);
                break;
            case 2:
                b[at] = static_cast<char>(rng());
                break;
            // A run that starts near the end is clipped. With 100 bytes and `at` at 97, only three
            // bytes change.
            case 3: {  // a run of 8 bytes set to 0xFF or 0 (sizes, addresses)
                const char v = (rng() & 1) != 0 ? static_cast<char>(0xFF) : 0;
                for (std::size_t i = at; i < std::min(b.size(), at + 8); ++i) {
                    b[i] = v;
                }
                break;
            }
            case 4: {  // copy a run from elsewhere
                const std::size_t from = rng() % b.size();
                // The length is capped by the room after both `at` and `from`. With 100 bytes,
                // `at` 90 and `from` 20, at most 10 bytes are copied.
                const std::size_t n =
                    std::min<std::size_t>(1 + rng() % 64, std::min(b.size() - at, b.size() - from));
                std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(from), n,
                            b.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            }
            default:
                // Truncation happens in only one of eight picks of this case, so most inputs keep
                // their tail. Truncating at 0 empties the buffer, which ends the loop.
                if (rng() % 8 == 0) {
                    b.resize(at);
                }
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Replay needs exactly two arguments. It walks the file without a child process or time limit,
    // so a crash here stops this program. It always returns 0.
    if (argc == 3 && std::string(argv[1]) == "--replay") {
        const auto stats = sorvan::h5::test::walkFile(argv[2]);
        std::fprintf(stderr, "opened %d, errors %d, arrays %d, attributes %d\n", stats.opened,
                     stats.errors, stats.arraysRead, stats.attributesRead);
        return 0;
    }
    double seconds = 60;
    long iterations = -1;
    std::uint64_t seed = 1;
    fs::path out = fs::temp_directory_path() / "h5_mutate_out";
    // Options are read in pairs: unknown names are skipped, and a final option without a value is
    // ignored. A value that is not a number makes std::stod, std::stol or std::stoull throw.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--seconds") {
            seconds = std::stod(argv[i + 1]);
        } else if (opt == "--iterations") {
            iterations = std::stol(argv[i + 1]);
        } else if (opt == "--seed") {
            seed = std::stoull(argv[i + 1]);
        } else if (opt == "--out") {
            out = argv[i + 1];
        }
    }
    fs::create_directories(out);
    const fs::path corpus = out / "corpus";
    fs::create_directories(corpus);
    std::vector<std::vector<char>> seeds;
    // The seeds are every fixture and one demo file, written into the corpus folder and read back.
    // The demo's arguments come from the seed, so different seeds start from different demo bytes.
    for (const auto& name : sorvan::h5w::fixtureNames()) {
        const fs::path p = corpus / (name + ".h5");
        sorvan::h5w::writeFixture(name, p.string());
        seeds.push_back(readBytes(p));
    }
    const fs::path demo = corpus / "demo.h5";
    sorvan::h5w::writeDemo(demo.string(), {seed, static_cast<int>(seed % 4)});
    seeds.push_back(readBytes(demo));

    // One generator picks both the seed file and every edit. With the same seed, the inputs come
    // in the same order, so a kept file's number says where it appeared.
    std::mt19937_64 rng(seed);
    const fs::path work = out / "current.h5";
    // Both arrays are indexed by the integer value of WalkOutcome, so `names` must list the
    // outcomes in the enum's order.
    long counts[6] = {};
    const char* names[6] = {"clean",         "errors",    "left-open",
                            "library-crash", "own-crash", "timed-out"};
    const auto start = std::chrono::steady_clock::now();
    long n = 0;
    for (;; ++n) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A non-negative --iterations replaces the time limit, and --iterations 0 runs nothing.
        // The default of -1 leaves the run bounded by --seconds.
        if ((iterations >= 0 && n >= iterations) || (iterations < 0 && elapsed >= seconds)) {
            break;
        }
        std::vector<char> bytes = seeds[rng() % seeds.size()];
        mutate(bytes, rng);
        writeBytes(work, bytes);
        const WalkOutcome outcome = sorvan::h5::test::walkIsolated(work.string(), 5);
        const int k = static_cast<int>(outcome);
        ++counts[k];
        // Clean walks and walks that only reported errors are not kept. Each kept copy is named
        // after its outcome and iteration, for example "timed-out-42.h5", and it replaces a file
        // of that name left from an earlier run in the same folder.
        if (outcome != WalkOutcome::Clean && outcome != WalkOutcome::Errors) {
            const fs::path keep = out / (std::string(names[k]) + "-" + std::to_string(n) + ".h5");
            fs::copy_file(work, keep, fs::copy_options::overwrite_existing);
            std::fprintf(stderr, "%s: %s\n", names[k], keep.c_str());
        }
    }
    std::printf("%ld inputs:", n);
    for (int k = 0; k < 6; ++k) {
        std::printf(" %s %ld%s", names[k], counts[k], k < 5 ? "," : "\n");
    }
    // The exit status is 1 only when some input crashed our own code or left an identifier open.
    // Library crashes and timeouts are kept but do not fail the run.
    return counts[static_cast<int>(WalkOutcome::OwnCrash)] +
                       counts[static_cast<int>(WalkOutcome::LeftOpen)] >
                   0
               ? 1
               : 0;
}
