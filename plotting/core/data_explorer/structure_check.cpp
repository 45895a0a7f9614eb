#include "plotting/core/data_explorer/structure_check.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QLoggingCategory>

#include "common/memory_room.h"
#include "hdf5/h5_library.h"
#include "plotting/core/data_explorer/check_report.h"

#if defined(__unix__)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#define SORVAN_STRUCTURE_CHECK 1
#endif

namespace sorvan::plot {

Q_LOGGING_CATEGORY(lcStructureCheck, "sorvan.plot.check", QtInfoMsg)

namespace {

constexpr const char* kProgramName = "sorvan_h5_check";

std::mutex g_settingsMutex;
std::string g_program;
StructureCheck::Limits g_limits;

std::string besideExecutable()
{
    std::string dir;
    if (QCoreApplication::instance() != nullptr) {
        dir = QCoreApplication::applicationDirPath().toStdString();
    } else {
#if defined(__linux__)
        std::vector<char> buf(4096);
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
        if (n > 0) {
            dir.assign(buf.data(), static_cast<std::size_t>(n));
            dir = dir.substr(0, dir.rfind('/'));
        }
#endif
    }
    return dir.empty() ? std::string(kProgramName) : dir + "/" + kProgramName;
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 from);
}

// The signals of a crash inside the process, which show the file damaged; the others (SIGKILL,
// SIGTERM, SIGXCPU) come from outside it and show nothing of the file.
bool crashSignal(int sig)
{
    switch (sig) {
#if defined(SORVAN_STRUCTURE_CHECK)
        case SIGSEGV:
        case SIGABRT:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGTRAP:
        case SIGSYS:
            return true;
#endif
        default:
            return false;
    }
}

const char* signalName(int sig)
{
    switch (sig) {
#if defined(SORVAN_STRUCTURE_CHECK)
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGKILL:
            return "SIGKILL";
        case SIGTERM:
            return "SIGTERM";
        case SIGTRAP:
            return "SIGTRAP";
        case SIGSYS:
            return "SIGSYS";
        case SIGXCPU:
            return "SIGXCPU";
#endif
        default:
            return nullptr;
    }
}

// Where the child was when it ended: " while reading the dataset /x", while opening the file,
// or while closing it.
Sentence whereText(const std::optional<std::string>& dataset, bool closing)
{
    if (closing) {
        return Sentence(" while closing the file");
    }
    if (dataset) {
        return Sentence(" while reading the dataset ", Quoted{*dataset});
    }
    return Sentence(" while opening the file and listing its root group");
}

#if defined(SORVAN_STRUCTURE_CHECK)

struct ChildOutcome
{
    std::optional<StructureCheck::Failure> failure;
    bool cancelled = false;
};

ChildOutcome failed(Sentence words, bool crashed = false)
{
    return {StructureCheck::Failure{std::move(words), crashed}};
}

// What the child has said so far.
struct Reports
{
    std::string pending;
    std::optional<std::string> dataset;
    std::int64_t datasets = 0;  // dataset lines so far
    std::int64_t entries = -1;  // as Progress counts
    std::int64_t passed = -1;
    bool closing = false;
    bool finished = false;
    // The step the child announced after its last other line: the one it is in.
    std::optional<h5::StepSize> step;

    // Takes what came; whether the child got further.
    bool take(const char* data, std::size_t n)
    {
        const std::int64_t before = passed;
        const std::int64_t entriesBefore = entries;
        pending.append(data, n);
        std::size_t end;
        std::size_t from = 0;
        while ((end = pending.find('\n', from)) != std::string::npos) {
            const std::optional<CheckReport> report =
                parseReportLine(std::string_view(pending.data() + from, end - from));
            from = end + 1;
            // A line that does not read (the child's own fault, or something else writing on its
            // output) counts for nothing, but still ends the step before it.
            step.reset();
            if (!report) {
                continue;
            }
            switch (report->kind) {
                case CheckReport::Kind::step:
                    step = report->step;
                    break;
                case CheckReport::Kind::dataset:
                    dataset = report->path;
                    // The one before it is passed.
                    passed = datasets++;
                    break;
                case CheckReport::Kind::entry:
                    ++entries;
                    dataset = report->path;
                    break;
                case CheckReport::Kind::listed:
                    entries = INT64_MAX;
                    passed = 0;
                    break;
                case CheckReport::Kind::closing:
                    // Only the close is left: every dataset is passed, and the listing over.
                    closing = true;
                    entries = INT64_MAX;
                    passed = datasets;
                    break;
                case CheckReport::Kind::done:
                    finished = true;
                    passed = datasets;
                    break;
                case CheckReport::Kind::opening:
                case CheckReport::Kind::failure:
                    // Failures in words are the program's walk to say.
                    break;
            }
        }
        pending.erase(0, from);
        return passed > before || entries > entriesBefore;
    }
};

// The most a step of the child may have beyond the step limit, whatever its line says: the
// allowance of the largest step the child can honestly take. It reads no values, so its one
// announced step is the open of a virtual dataset, and it refuses one whose mappings the
// library's copy of them (about 20 KiB each) would not fit into its room before it announces it;
// its room is never more than its address space or the program's room. Counted at 8 KiB a
// mapping, for a margin: 4 GiB give 524,288 mappings, 210 s (the most that fit at 20 KiB,
// about 210,000, have 84 s; a file of 100,000 has 40 s). With no address limit and no room
// known, only the clock bounds it.
std::chrono::milliseconds largestAllowance(const StructureCheck::Limits& limits,
                                           std::optional<std::int64_t> room)
{
    std::int64_t space = limits.addressLimit > 0 ? limits.addressLimit : INT64_MAX;
    if (room) {
        space = std::min(space, *room);
    }
    h5::StepSize largest;
    largest.action = h5::StepSize::Action::Open;
    largest.mappings = space / (std::int64_t{8} << 10);
    return h5::stepAllowance(largest);
}

// The program's environment, with the heap's per-thread cache of freed blocks off, which a
// program can be told only as it starts: the check leaves no freed room above the last block in
// use, so that a read past a buffer faults in it wherever it would in the program (see
// plotting/h5_check/main.cpp). Other settings of the heap are kept, the cache's given last.
std::vector<std::string> childEnvironment()
{
    std::vector<std::string> out;
    std::string tunables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view e(*entry);
        if (e.starts_with("GLIBC_TUNABLES=")) {
            tunables = std::string(e.substr(15));
        } else {
            out.emplace_back(e);
        }
    }
    out.push_back("GLIBC_TUNABLES=" + tunables + (tunables.empty() ? "" : ":") +
                  "glibc.malloc.tcache_count=0");
    return out;
}

void closeFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

int reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The running child, for a check no longer wanted: killed by its owner, or told that the rest
// of its walk is not needed by the end of its input, which is the other way of its output (its
// owner holds no descriptor of its own for it: a file of thousands of linked files may have few
// to spare).
struct Stop
{
    std::mutex mutex;
    bool wanted = false;
    bool cut = false;
    pid_t pid = -1;  // until the child is reaped
    int link = -1;   // this side of the child's input and output, until it is closed

    bool begin(pid_t child, int childLink)
    {
        const std::lock_guard lock(mutex);
        pid = child;
        link = childLink;
        if (cut) {
            shutdown(link, SHUT_WR);
        }
        return !wanted;
    }
    bool end()
    {
        const std::lock_guard lock(mutex);
        pid = -1;
        link = -1;
        return wanted;
    }
    void now()
    {
        const std::lock_guard lock(mutex);
        wanted = true;
        if (pid > 0) {
            kill(pid, SIGKILL);  // not reaped yet, so the number is still the child's
        }
    }
    void cutShort()
    {
        const std::lock_guard lock(mutex);
        cut = true;
        if (link >= 0) {
            shutdown(link, SHUT_WR);
        }
    }
};

// Starts the child and follows it to its end; `stop` (or none) kills it when the check is no
// longer wanted.
ChildOutcome runChild(const std::string& program, const std::string& path,
                      const StructureCheck::Limits& limits, Stop* stop,
                      const StructureCheck::Progress& progress = {})
{
    // The child's output, and for a check that may be cut short its input too: the end of what
    // this side writes there tells it so, with no further descriptor held for it.
    int out[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0) {
        return failed(Sentence("the file check program could not be started: ",
                               std::string(std::strerror(errno)) + "."));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stop != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The library's error stacks are the program's own walk to print.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string limit = std::to_string(limits.addressLimit);
    const std::string parent = std::to_string(getpid());
    // The child refuses at once what the program would refuse to open, instead of taking its
    // own whole room for it (200,000 mappings: 5 s and 4 GB).
    const std::optional<std::int64_t> room = limits.room ? limits.room : availableMemory();
    const std::string roomText = room ? std::to_string(*room) : std::string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("--address-limit"),
                            const_cast<char*>(limit.c_str())};
    if (room) {
        argv.push_back(const_cast<char*>("--room"));
        argv.push_back(const_cast<char*>(roomText.c_str()));
    }
    argv.push_back(const_cast<char*>("--parent"));
    argv.push_back(const_cast<char*>(parent.c_str()));
    if (stop != nullptr) {
        argv.push_back(const_cast<char*>("--until-input-ends"));
    }
    argv.push_back(const_cast<char*>("--"));
    argv.push_back(const_cast<char*>(path.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = childEnvironment();
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    closeFd(out[1]);
    if (spawned != 0) {
        closeFd(out[0]);
        return failed(
            Sentence("the file check program ", Quoted{program},
                     " could not be started: ", std::string(std::strerror(spawned)) + "."));
    }
    qCDebug(lcStructureCheck) << "check of" << path.c_str() << "started, pid" << pid;
    bool cancelled = stop != nullptr && !stop->begin(pid, out[0]);

    Reports reports;
    const auto started = std::chrono::steady_clock::now();
    auto stepStart = started;
    // A step of announced size has the limit and the time that size takes, as on the HDF5
    // thread, up to that of the largest honest step.
    const std::chrono::milliseconds mostAllowance = largestAllowance(limits, room);
    const auto stepEnd = [&] {
        const std::chrono::milliseconds allowance =
            reports.step ? std::min(h5::stepAllowance(*reports.step), mostAllowance)
                         : std::chrono::milliseconds(0);
        const auto clockRoom = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::time_point::max() - stepStart);
        return stepStart + std::min(limits.stepLimit + std::min(allowance, clockRoom), clockRoom);
    };
    bool timedOut = false;
    while (!cancelled) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            stepEnd() - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[1] = {{out[0], POLLIN, 0}};
        const int n =
            poll(fds, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60000)) + 1);
        if (n <= 0) {
            continue;  // the time is looked at again
        }
        char buf[4096];
        const ssize_t got = read(out[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // the child closed its end: it has ended
        }
        if (reports.take(buf, static_cast<std::size_t>(got)) && progress) {
            progress(reports.entries, reports.passed);
        }
        stepStart = std::chrono::steady_clock::now();
    }
    const std::chrono::milliseconds ranFor = since(started);
    const std::chrono::milliseconds stalledFor = since(stepStart);
    // Forgotten by the stop before it is closed, as the number may be given out again.
    cancelled = (stop != nullptr && stop->end()) || cancelled;
    closeFd(out[0]);
    if (timedOut || cancelled) {
        kill(pid, SIGKILL);
    }
    const int status = reap(pid);
    qCDebug(lcStructureCheck) << "check of" << path.c_str() << "ended, status" << status;
    // A child that crashed by itself before it could be killed has shown the file damaged, and
    // whoever let go of the check must still know it not to close the file into the same crash.
    const bool crashed = WIFSIGNALED(status) && crashSignal(WTERMSIG(status));
    if (cancelled && !crashed) {
        return {std::nullopt, true};
    }
    if (timedOut) {
        // Slowness alone shows no damage, so the words blame no file.
        Sentence words("the check of the structure of this file was given up after " +
                       h5::secondsText(ranFor) + ": the HDF5 library ");
        if (reports.step) {
            words.add("had been ")
                .add(h5::stepWords(*reports.step))
                .add(" for " + h5::secondsText(stalledFor));
        } else {
            words.add("had spent " + h5::secondsText(stalledFor) + " in one step")
                .add(whereText(reports.dataset, reports.closing));
        }
        return failed(words.add(" without getting on, so the file was not read further."));
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = signalName(sig);
        const std::string signal =
            "signal " + (name != nullptr ? std::string(name) : std::to_string(sig));
        if (!crashed) {
            return failed(Sentence("the file check program ", Quoted{program},
                                   " was ended from outside by the " + signal,
                                   whereText(reports.dataset, reports.closing),
                                   ", so the file was not read further."));
        }
        return failed(
            Sentence("the HDF5 library failed while reading the structure of this file (" + signal,
                     whereText(reports.dataset, reports.closing),
                     "), so the file is damaged and was not read further."),
            true);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && reports.finished) {
        return {};
    }
    const std::string how = WIFEXITED(status)
                                ? "with the exit code " + std::to_string(WEXITSTATUS(status))
                                : "unexpectedly";
    return failed(Sentence("the file check program ", Quoted{program}, " ended " + how,
                           reports.finished ? Sentence() : Sentence(" before it finished"),
                           whereText(reports.dataset, reports.closing),
                           ", so the file was not read further."));
}

#endif

}  // namespace

struct StructureCheck::State
{
    std::thread thread;
    std::atomic<bool> ended{false};  // the thread is through, `done` returned
#if defined(SORVAN_STRUCTURE_CHECK)
    Stop stop;
#endif
};

namespace {

// The checks left to finish by their owners (finishUnowned), until they have ended or the
// program ends. Never destroyed: the exit may look at it after this file's statics have gone.
struct Unowned
{
    std::mutex mutex;
    std::vector<std::unique_ptr<StructureCheck>> checks;
    bool ending = false;
};

Unowned& unowned()
{
    static auto* checks = new Unowned;
    return *checks;
}

}  // namespace

StructureCheck::StructureCheck(std::string path, Done done, std::optional<Limits> limits,
                               Progress progress)
    : _state(std::make_shared<State>())
{
    const Limits used = limits.value_or(defaultLimits());
    const std::string checker = program();
#if defined(SORVAN_STRUCTURE_CHECK)
    // The child dies with the thread that started it, so the thread lives until the child ends.
    _state->thread = std::thread([path = std::move(path), done = std::move(done), used, checker,
                                  state = _state.get(), progress = std::move(progress)] {
        const ChildOutcome outcome = runChild(checker, path, used, &state->stop, progress);
        if (!outcome.cancelled) {
            done(outcome.failure);
        }
        state->ended = true;
    });
#else
    (void)used;
    (void)checker;
    (void)progress;
    done(std::nullopt);
    _state->ended = true;
#endif
}

void StructureCheck::cutShort()
{
#if defined(SORVAN_STRUCTURE_CHECK)
    _state->stop.cutShort();
#endif
}

void StructureCheck::finishUnowned(std::unique_ptr<StructureCheck> check)
{
    if (!check) {
        return;
    }
    static std::once_flag hooked;
    std::call_once(hooked, [] {
        // Before the application's statics go, and in any case before the library closes.
        if (QCoreApplication::instance() != nullptr) {
            qAddPostRoutine(&stopUnowned);
        }
        h5::beforeLibraryCloses(&stopUnowned);
    });
    check->cutShort();
    std::vector<std::unique_ptr<StructureCheck>> ended;
    {
        Unowned& left = unowned();
        const std::lock_guard lock(left.mutex);
        if (left.ending) {
            ended.push_back(std::move(check));
        } else {
            const auto through = std::stable_partition(
                left.checks.begin(), left.checks.end(),
                [](const std::unique_ptr<StructureCheck>& c) { return !c->_state->ended; });
            std::move(through, left.checks.end(), std::back_inserter(ended));
            left.checks.erase(through, left.checks.end());
            left.checks.push_back(std::move(check));
        }
    }
    // Their threads are through: deleting them only joins them (or, at the end, kills the child).
    ended.clear();
}

void StructureCheck::stopUnowned()
{
    std::vector<std::unique_ptr<StructureCheck>> checks;
    {
        Unowned& left = unowned();
        const std::lock_guard lock(left.mutex);
        left.ending = true;
        checks.swap(left.checks);
    }
    // Each kills its child and waits for its end; what their owners left open stays open.
    checks.clear();
}

StructureCheck::~StructureCheck()
{
#if defined(SORVAN_STRUCTURE_CHECK)
    _state->stop.now();
    if (_state->thread.joinable()) {
        _state->thread.join();
    }
#endif
}

std::optional<Sentence> StructureCheck::runNow(const std::string& path,
                                               std::optional<Limits> limits)
{
#if defined(SORVAN_STRUCTURE_CHECK)
    const ChildOutcome outcome =
        runChild(program(), path, limits.value_or(defaultLimits()), nullptr);
    if (!outcome.failure) {
        return std::nullopt;
    }
    return outcome.failure->words;
#else
    (void)path;
    (void)limits;
    return std::nullopt;
#endif
}

void StructureCheck::setProgram(const std::string& program)
{
    const std::lock_guard lock(g_settingsMutex);
    g_program = program;
}

std::string StructureCheck::program()
{
    {
        const std::lock_guard lock(g_settingsMutex);
        if (!g_program.empty()) {
            return g_program;
        }
    }
    return besideExecutable();
}

void StructureCheck::setDefaultLimits(const Limits& limits)
{
    const std::lock_guard lock(g_settingsMutex);
    g_limits = limits;
}

StructureCheck::Limits StructureCheck::defaultLimits()
{
    const std::lock_guard lock(g_settingsMutex);
    return g_limits;
}

}  // namespace sorvan::plot
