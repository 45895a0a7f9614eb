// sorvan_h5_check [--address-limit BYTES] [--room BYTES] [--parent PID] [--until-input-ends]
//                 [--] <file.h5>
//
// The data explorer's walk of a file's structure, in a process of its own (see
// plotting/core/data_explorer/structure_check.h): a damaged file that crashes the HDF5 library
// ends this process, not the program. On its output, in the lines of check_report.h: "opening",
// an entry before the listing looks at each root dataset, "listed" once the root group is listed,
// then each dataset before it is walked, a failure after one that failed in words, "closing"
// before the file is closed (a damaged file's close may crash the library, in the program too),
// then "done" once the walk is through; failures in words do not stop it. A long library step
// whose size the reader announces (h5::announceStep) is told before it starts, so that the
// program gives it the time its size takes, until the next line. With --until-input-ends, the
// end of its input (the program closes it once nobody waits for the rest of the walk) sends the
// walk from its next step to the close of the file, which the program still waits for.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif
#if defined(__unix__)
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <signal.h>
#include <sys/prctl.h>
#endif

#include "common/memory_room.h"
#include "common/trace.h"
#include "hdf5/h5_library.h"
#include "plotting/core/data_explorer/check_report.h"
#include "plotting/core/data_explorer/structure_walk.h"

namespace {

int usage()
{
    std::fputs(
        "usage: sorvan_h5_check [--address-limit BYTES] [--room BYTES] [--parent PID] "
        "[--until-input-ends] [--] <file.h5>\n",
        stderr);
    return 2;
}

using sorvan::plot::CheckReport;

void report(const CheckReport& what)
{
    const std::string line = sorvan::plot::reportLine(what);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void report(CheckReport::Kind kind, std::string path = {}, std::string words = {})
{
    CheckReport what;
    what.kind = kind;
    what.path = std::move(path);
    what.words = std::move(words);
    report(what);
}

void reportStep(const sorvan::h5::StepSize& size, void*)
{
    try {
        CheckReport what;
        what.kind = CheckReport::Kind::step;
        what.step = size;
        report(what);
    } catch (...) {
        // Without the line the step has the limit of any step, which only gives up sooner.
    }
}

[[noreturn]] void hang()
{
#if defined(__unix__)
    for (;;) {
        pause();
    }
#else
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
#endif
}

// Whether the program has closed this process's input (or written to it): nobody waits for the
// rest of the walk. Asked between library calls, without waiting.
bool inputEnded()
{
    static bool ended = false;
#if defined(__unix__)
    if (!ended) {
        pollfd input{0, POLLIN, 0};
        ended = poll(&input, 1, 0) > 0;
    }
#endif
    return ended;
}

// A file whose presence lets the walk close the file it walked (the tests' "hold_close").
std::string g_holdClose;

// Only for the tests of the program's side: SORVAN_H5_CHECK_TEST is a list of actions, done in
// turn before the file is opened, separated by ",": "hang" stops for good, "sleep:<ms>" waits,
// "announce:<mappings>" announces the open of a virtual dataset "v" of that many mappings (as the
// reader does), "dataset:<path>" reports that dataset, "done" ends the walk at once, and
// "hold_close:<path>" makes the walk, once it has said that it closes the file, wait until
// <path> exists before it does.
void testMode()
{
    const char* mode = std::getenv("SORVAN_H5_CHECK_TEST");
    if (mode == nullptr) {
        return;
    }
    std::string_view rest(mode);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view action = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t colon = action.find(':');
        const std::string_view name = action.substr(0, colon);
        const std::string value =
            colon == std::string_view::npos ? std::string() : std::string(action.substr(colon + 1));
        if (name == "hang") {
            hang();
        } else if (name == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(value.c_str())));
        } else if (name == "announce") {
            sorvan::h5::StepSize size;
            size.action = sorvan::h5::StepSize::Action::Open;
            size.dataset = "v";
            size.mappings = std::atoll(value.c_str());
            sorvan::h5::announceStep(size);
        } else if (name == "dataset") {
            report(CheckReport::Kind::dataset, value);
        } else if (name == "hold_close") {
            g_holdClose = value;
        } else if (name == "done") {
            report(CheckReport::Kind::done);
            std::fflush(stdout);
            _exit(0);
        }
    }
}

// A read past a buffer that faults on the program's HDF5 thread must fault here too. That
// thread's heap grows by the page, so a read past its last block faults; the main thread's heap
// kept 128 KiB above its top, where such reads landed unseen (damaged attribute messages whose
// value the library reads from past the end of the object header). The walk stays on the main
// thread all the same: a thread's heap lies among other mappings, where a read far past it may
// land unseen (on damaged files one passed what the program crashed on), and nothing is mapped
// near this one.
void walkAsStrictlyAsTheHDF5Thread()
{
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, 0);
    // Nor is freed room left above the last block in use: what is freed goes back to the top at
    // once (no small blocks kept aside; the program starts the check without the thread's cache
    // of them, which cannot be turned off from here), and the top is given back as it frees.
    mallopt(M_MXFAST, 0);
    mallopt(M_TRIM_THRESHOLD, 0);
    // The program's heap holds the blocks below its threshold for a mapping of their own, which
    // rises with the blocks it frees, up to 32 MiB; here such a block would end at its mapping.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    malloc_trim(0);  // the room the start left
    // The stack grows no further than the HDF5 thread's.
    pthread_attr_t attr;
    std::size_t threadStack = 0;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &threadStack);
        pthread_attr_destroy(&attr);
    }
    rlimit stack{};
    if (threadStack > 0 && getrlimit(RLIMIT_STACK, &stack) == 0 &&
        (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur > threadStack)) {
        stack.rlim_cur = threadStack;
        setrlimit(RLIMIT_STACK, &stack);
    }
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    walkAsStrictlyAsTheHDF5Thread();
    long long addressLimit = 0;
    long long parent = 0;
    std::optional<std::int64_t> room;
    bool untilInputEnds = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--address-limit" && i + 1 < argc) {
            addressLimit = std::atoll(argv[++i]);
        } else if (arg == "--room" && i + 1 < argc) {
            // What the program could take: an open it would refuse is refused here too, in words
            // and at once, instead of taking this process's whole room to decode.
            room = std::atoll(argv[++i]);
        } else if (arg == "--parent" && i + 1 < argc) {
            parent = std::atoll(argv[++i]);
        } else if (arg == "--until-input-ends") {
            untilInputEnds = true;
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
    sorvan::setAvailableMemoryCap(room);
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
    sorvan::h5::setThreadStepListener(&reportStep, nullptr);
    report(CheckReport::Kind::opening);
    testMode();
    sorvan::plot::StructureWalkSteps steps;
    steps.entry = [](std::size_t, const std::string& name) {
        report(CheckReport::Kind::entry, "/" + name);
    };
    steps.listed = [](std::size_t datasets) {
        CheckReport what;
        what.kind = CheckReport::Kind::listed;
        what.count = static_cast<std::int64_t>(datasets);
        report(what);
    };
    steps.dataset = [](const std::string& dataset) { report(CheckReport::Kind::dataset, dataset); };
    steps.failure = [](const std::string& where, const std::string& what) {
        report(CheckReport::Kind::failure, where, what);
    };
    if (untilInputEnds) {
        steps.wanted = [] { return !inputEnded(); };
    }
    steps.closing = [] {
        report(CheckReport::Kind::closing);
        while (!g_holdClose.empty() && access(g_holdClose.c_str(), F_OK) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    sorvan::plot::walkStructure(path, steps);
    report(CheckReport::Kind::done);
    // What the walk opened is closed by now; the library's own clean-up at exit is not needed.
    std::fflush(stdout);
    _exit(0);
}
