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

#include <cstdio>
#include <cstring>
#include <string>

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
    void* frames[64];
    const int n = backtrace(frames, 64);
    int start = 0;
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
        _exit(inObject(frames[i], "libhdf5") ? static_cast<int>(WalkOutcome::LibraryCrash)
                                             : static_cast<int>(WalkOutcome::OwnCrash));
    }
    _exit(static_cast<int>(WalkOutcome::OwnCrash));
}

}  // namespace detail

// A walk that takes longer than timeoutSeconds is stopped and reported as TimedOut (on some
// damaged files the library itself spends minutes).
inline WalkOutcome walkIsolated(const std::string& path, unsigned timeoutSeconds = 2)
{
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
        alarm(timeoutSeconds);
        // The library's error stacks and our trace lines would drown the test log.
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        const std::int64_t before = openObjectCountAll();
        const WalkStats stats = walkFile(path);
        if (openObjectCountAll() != before) {
            _exit(static_cast<int>(WalkOutcome::LeftOpen));
        }
        _exit(static_cast<int>(stats.errors > 0 ? WalkOutcome::Errors : WalkOutcome::Clean));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        return static_cast<WalkOutcome>(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        return WalkOutcome::TimedOut;
    }
    return WalkOutcome::OwnCrash;
}

}  // namespace sorvan::h5::test
