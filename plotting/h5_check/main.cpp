// sorvan_h5_check [--address-limit BYTES] [--parent PID] [--] <file.h5>
//
// The data explorer's walk of a file's structure, in a process of its own (see
// plotting/core/data_explorer/structure_check.h): a damaged file that crashes the HDF5 library
// ends this process, not the program. On its output: "opening", "entry /<name>" before the listing
// looks at each root dataset, "listed <count>" once the root group is listed, then "dataset <path>"
// before each dataset, "failure <path>: <words>" after one
// that failed in words, then "done" once the walk is through; failures in words do not stop it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__unix__)
#include <sys/resource.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <signal.h>
#include <sys/prctl.h>
#endif

#include "common/trace.h"
#include "plotting/core/data_explorer/structure_walk.h"

namespace {

int usage()
{
    std::fputs("usage: sorvan_h5_check [--address-limit BYTES] [--parent PID] [--] <file.h5>\n",
               stderr);
    return 2;
}

void report(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Only for the tests of the program's side: SORVAN_H5_CHECK_TEST=hang stops the walk before it
// opens the file, for good.
void testMode()
{
    const char* mode = std::getenv("SORVAN_H5_CHECK_TEST");
    if (mode != nullptr && std::strcmp(mode, "hang") == 0) {
#if defined(__unix__)
        for (;;) {
            pause();
        }
#endif
    }
}

}  // namespace

int main(int argc, char** argv)
{
    long long addressLimit = 0;
    long long parent = 0;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--address-limit" && i + 1 < argc) {
            addressLimit = std::atoll(argv[++i]);
        } else if (arg == "--parent" && i + 1 < argc) {
            parent = std::atoll(argv[++i]);
        } else if (arg == "--" && i + 2 == argc) {
            path = argv[++i];
        } else if (path.empty() && i + 1 == argc && !arg.starts_with("--")) {
            path = arg;
        } else {
            return usage();
        }
    }
    if (path.empty()) {
        return usage();
    }
#if defined(__linux__)
    // Dies with the program; a program that has gone already is not waited for.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent > 0 && getppid() != static_cast<pid_t>(parent)) {
        return 3;
    }
#endif
#if defined(__unix__)
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (addressLimit > 0) {
        const rlimit room{static_cast<rlim_t>(addressLimit), static_cast<rlim_t>(addressLimit)};
        setrlimit(RLIMIT_AS, &room);
    }
#endif
    // The reader's trace lines would mix with the reports, and nobody reads them here.
    sorvan::setTraceSink([](std::string_view) {});
    report("opening");
    testMode();
    sorvan::plot::StructureWalkSteps steps;
    steps.entry = [](std::size_t, const std::string& name) { report("entry /" + name); };
    steps.listed = [](std::size_t datasets) { report("listed " + std::to_string(datasets)); };
    steps.dataset = [](const std::string& dataset) { report("dataset " + dataset); };
    steps.failure = [](const std::string& where, const std::string& what) {
        std::string line = "failure " + where + ": " + what;
        for (char& c : line) {
            c = c == '\n' ? ' ' : c;
        }
        report(line);
    };
    sorvan::plot::walkStructure(path, steps);
    report("done");
    // The library's own clean-up at exit is not needed, and on a damaged file it may fail.
    std::fflush(stdout);
    _exit(0);
}
