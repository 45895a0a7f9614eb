#pragma once

// Walks a file in a child process, so that a crash inside the HDF5 library on a damaged file
// is seen and told apart from a crash in our own code (the PC, or the first caller outside
// libc and the sanitizer runtimes, decides).

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "hdf5/h5_file.h"
#include "hdf5/tests/walk_file.h"

namespace sorvan::h5::test {

enum class WalkOutcome {
    Clean = 0,
    Errors = 1,
    LeftOpen = 2,
    LibraryCrash = 3,
    OwnCrash = 4,
    TimedOut = 5
};

namespace detail {

// A child reports its outcome as this plus the outcome's number, so that an exit of anything
// else (a sanitizer's report exits with 1) is not mistaken for an outcome.
constexpr int kExitBase = 64;

[[noreturn]] inline void exitWith(WalkOutcome outcome)
{
    _exit(kExitBase + static_cast<int>(outcome));
}

inline bool inObject(void* pc, const char* part)
{
    Dl_info info{};
    return dladdr(pc, &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, part) != nullptr;
}

inline void onCrash(int, siginfo_t*, void* context)
{
    void* pc = nullptr;
#if defined(__x86_64__)
    pc = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)context;
#endif
    if (pc != nullptr && inObject(pc, "libhdf5")) {
        exitWith(WalkOutcome::LibraryCrash);
    }
    void* frames[64];
    const int n = backtrace(frames, 64);
    // Frame 0 is this handler; when the unwinder did not report the faulting PC, start above it.
    int start = 1;
    for (int i = 0; i < n; ++i) {
        if (frames[i] == pc) {
            start = i;
            break;
        }
    }
    for (int i = start; i < n; ++i) {
        // libc and the sanitizer runtimes (whose memcpy the library calls) blame no one.
        if (inObject(frames[i], "libc.so") || inObject(frames[i], "libasan.so") ||
            inObject(frames[i], "libubsan.so")) {
            continue;
        }
        exitWith(inObject(frames[i], "libhdf5") ? WalkOutcome::LibraryCrash
                                                : WalkOutcome::OwnCrash);
    }
    exitWith(WalkOutcome::OwnCrash);
}

// AddressSanitizer also checks the library's calls into libc (memcpy with a length read from
// a damaged heap): blame by the first frame of its report outside libc and the runtimes.
inline void onSanitizerReport(const char* report)
{
    std::string_view text(report);
    std::size_t at = 0;
    while ((at = text.find("\n    #", at)) != std::string_view::npos) {
        ++at;
        const std::size_t end = text.find('\n', at);
        const std::string_view frame =
            text.substr(at, end == std::string_view::npos ? end : end - at);
        if (frame.find("sanitizer") != std::string_view::npos ||
            frame.find("libc.so") != std::string_view::npos ||
            frame.find("libasan") != std::string_view::npos) {
            continue;
        }
        exitWith(frame.find("libhdf5") != std::string_view::npos ? WalkOutcome::LibraryCrash
                                                                 : WalkOutcome::OwnCrash);
    }
    exitWith(WalkOutcome::OwnCrash);
}

}  // namespace detail

// A walk that takes longer than timeoutSeconds is stopped and reported as TimedOut (on some
// damaged files the library itself spends minutes).
inline WalkOutcome walkIsolated(const std::string& path, unsigned timeoutSeconds = 2)
{
    // The first backtrace() loads the unwinder (and allocates); do it here, not in a crash
    // handler that may run with the heap broken or its lock held.
    static const bool unwinderReady = [] {
        void* frame[1];
        return backtrace(frame, 1) >= 0;
    }();
    (void)unwinderReady;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        struct sigaction sa
        {
        };
        sa.sa_sigaction = detail::onCrash;
        sa.sa_flags = SA_SIGINFO;
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
            sigaction(sig, &sa, nullptr);
        }
#if defined(__SANITIZE_ADDRESS__)
        __asan_set_error_report_callback(detail::onSanitizerReport);
#endif
        alarm(timeoutSeconds);
        // The library's error stacks and our trace lines would drown the test log.
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        const std::int64_t before = openObjectCountAll();
        const WalkStats stats = walkFile(path);
        if (openObjectCountAll() != before) {
            detail::exitWith(WalkOutcome::LeftOpen);
        }
        detail::exitWith(stats.errors > 0 ? WalkOutcome::Errors : WalkOutcome::Clean);
    }
    if (pid < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status) - detail::kExitBase;
        if (code >= 0 && code <= static_cast<int>(WalkOutcome::TimedOut)) {
            return static_cast<WalkOutcome>(code);
        }
        // The walk ended some other way, e.g. a sanitizer found a fault and stopped it.
        return WalkOutcome::OwnCrash;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        return WalkOutcome::TimedOut;
    }
    return WalkOutcome::OwnCrash;
}

}  // namespace sorvan::h5::test
