#include "app/core/app_logger.h"

#include "app/core/console.h"
#include "local_db/utility/folders.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <cxxabi.h>
#include <execinfo.h>
#include <link.h>
#if SORVAN_HAS_BACKWARD
#define BACKWARD_HAS_DW 1
#include <backward.hpp>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

namespace sorvan::app {

namespace {

constexpr int kFramesWithoutError = 2;
constexpr int kFramesWithError = 8;

std::string two(int v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    if (lines.empty()) {
        lines.emplace_back();
    }
    return lines;
}

std::string timeLine(const DateTime& now, const DateTime& start)
{
    const DateTimeFields f = now.toLocal().fields();
    char buf[96];
    int64_t elapsed = now.microsecondsSinceEpoch() - start.microsecondsSinceEpoch();
    if (elapsed < 0) {
        elapsed = 0;
    }
    const int64_t us = elapsed % 1000000;
    const int64_t totalSeconds = elapsed / 1000000;
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d (+%lld:%02lld:%02lld.%06lld)", f.hour,
                  f.minute, f.second, f.millisecond, static_cast<long long>(totalSeconds / 3600),
                  static_cast<long long>((totalSeconds / 60) % 60),
                  static_cast<long long>(totalSeconds % 60), static_cast<long long>(us));
    return buf;
}

// Turns "path(mangled+0x1f) [0x...]" into "path(demangled+0x1f) [0x...]" when possible.
std::string readableFrame(const char* raw)
{
    std::string text(raw);
    const auto open = text.find('(');
    const auto plus = text.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) {
        return text;
    }
    const std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        text = text.substr(0, open + 1) + demangled + text.substr(plus);
    }
    std::free(demangled);
    return text;
}

// Writes each entry, already printed, to the file of its day. A file that refused an append is
// reported once and not written to again, so a broken folder cannot loop through the logger.
class FileLogOutput : public spdlog::sinks::base_sink<std::mutex>
{
public:
    // `path` is set by the logger, under its lock, to the file of the entry being written.
    explicit FileLogOutput(const std::string* path) : _path(path) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        const std::string path = *_path;
        std::string entry(msg.payload.data(), msg.payload.size());
        entry += "\n\n\n";
        if (_failed.count(path)) {
            std::fwrite(entry.data(), 1, entry.size(), stderr);
            return;
        }
        const std::string problem = append(path, entry);
        if (!problem.empty()) {
            _failed.insert(path);
            consoleError(QString::fromStdString("Could not append to the log file " + path + ": " +
                                                problem +
                                                "; its entries go to the console from now on."));
            std::fwrite(entry.data(), 1, entry.size(), stderr);
        }
    }
    void flush_() override {}

private:
    static std::string append(const std::string& path, const std::string& text)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return std::strerror(errno);
        }
        size_t done = 0;
        std::string problem;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                problem = std::strerror(errno);
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (problem.empty() && ::fsync(fd) != 0 && errno != EINVAL) {
            problem = std::strerror(errno);
        }
        if (::close(fd) != 0 && problem.empty()) {
            problem = std::strerror(errno);
        }
        return problem;
    }

    const std::string* _path;
    std::set<std::string> _failed;
};

}  // namespace

std::vector<std::string> formatLogEntry(const LogEvent& event,
                                        const std::vector<std::string>& frames, const DateTime& now,
                                        const DateTime& start)
{
    std::vector<std::string> lines;
    if (!event.error.empty()) {
        for (auto& l : splitLines(event.error)) {
            lines.push_back(std::move(l));
        }
    }
    const size_t maxFrames = event.error.empty() ? kFramesWithoutError : kFramesWithError;
    for (size_t i = 0; i < frames.size() && i < maxFrames; ++i) {
        std::string frame = frames[i];
        // A frame text may carry its own "#n" number; ours replaces it.
        if (!frame.empty() && frame[0] == '#') {
            size_t p = 1;
            while (p < frame.size() && std::isdigit(static_cast<unsigned char>(frame[p]))) {
                ++p;
            }
            while (p < frame.size() && frame[p] == ' ') {
                ++p;
            }
            frame = frame.substr(p);
        }
        lines.push_back("#" + std::to_string(i) + "   " + frame);
    }
    lines.push_back(timeLine(now, start));
    const char* sign = event.level == LogLevel::Error ? "\u26D4" : "\U0001F4A1";
    for (const auto& l : splitLines(event.message)) {
        lines.push_back(std::string(sign) + " " + l);
    }
    return lines;
}

std::string logFileName(const DateTime& now)
{
    const DateTimeFields f = now.toLocal().fields();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%s-%s", f.year, two(f.month).c_str(), two(f.day).c_str());
    return std::string(buf) + "_databrowser_app_logs.txt";
}

namespace {

bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Frames of the logging facility itself, by the function their address lies in.
bool isLoggerFunction(const std::string& function)
{
    return startsWith(function, "sorvan::app::AppLogger::") ||
           startsWith(function, "sorvan::app::currentStackFrames") ||
           startsWith(function, "backward::");
}

#if SORVAN_HAS_BACKWARD
int loadedObjectCount()
{
    int count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info*, size_t, void* data) {
            ++*static_cast<int*>(data);
            return 0;
        },
        &count);
    return count;
}

std::mutex& resolverMutex()
{
    static std::mutex mutex;
    return mutex;
}

// One resolver while the set of loaded libraries stays the same: reading a library's symbols
// and line tables the first time is what costs. Call with resolverMutex held.
backward::TraceResolver& currentResolver()
{
    static std::unique_ptr<backward::TraceResolver> resolver;
    static int objects = -1;
    const int now = loadedObjectCount();
    if (!resolver || now != objects) {
        resolver = std::make_unique<backward::TraceResolver>();
        objects = now;
    }
    return *resolver;
}

// The source file relative to the source tree when it lies in it. The compiler may have been
// given it relative to the build folder.
std::string sourcePlace(const std::string& file, unsigned line)
{
    std::string shown = file;
#if defined(SORVAN_SOURCE_ROOT) && defined(SORVAN_BUILD_ROOT)
    std::filesystem::path path(file);
    if (path.is_relative()) {
        path = std::filesystem::path(SORVAN_BUILD_ROOT) / path;
    }
    const std::string normal = path.lexically_normal().string();
    const std::string_view root = SORVAN_SOURCE_ROOT "/";
    if (startsWith(normal, root)) {
        shown = normal.substr(root.size());
    }
#endif
    return shown + ":" + std::to_string(line);
}

// The frames of one return address, innermost first: the functions inlined at it, then the
// function the address lies in, each with the source line it is at. Empty when the build has
// no debug information there.
std::vector<std::string> sourceFrames(const backward::ResolvedTrace& t)
{
    std::vector<std::string> frames;
    if (t.source.filename.empty() || t.source.line == 0) {
        return frames;
    }
    // Inliners run from the outermost call to the innermost; each holds the name of the function
    // inlined and the place it is called from in the function around it.
    const auto& in = t.inliners;
    auto name = [&](size_t depth) -> std::string {
        // depth 0: the function the address lies in; depth k: the k-th inlined one.
        if (depth == 0) {
            return t.object_function.empty() ? t.source.function : t.object_function;
        }
        return in[depth - 1].function.empty() ? std::string("<inlined>") : in[depth - 1].function;
    };
    frames.push_back(name(in.size()) + " (" + sourcePlace(t.source.filename, t.source.line) + ")");
    for (size_t depth = in.size(); depth > 0; --depth) {
        const auto& call = in[depth - 1];
        frames.push_back(name(depth - 1) + " (" + sourcePlace(call.filename, call.line) + ")");
    }
    return frames;
}
#endif

}  // namespace

__attribute__((noinline)) std::vector<std::string> currentStackFrames(int skip, int maxFrames)
{
    // Room for the logger's own frames, those skipped, and whatever lies between this function
    // and the unwinder (a sanitizer's interceptor of backtrace).
    std::vector<void*> addresses(static_cast<size_t>(skip + maxFrames + 16));
    const int n = ::backtrace(addresses.data(), static_cast<int>(addresses.size()));
    // The frames before our caller's are this function's and those of what it called to take
    // the stack, whatever the build put there; the caller's frame is the one our own return
    // address points into.
    void* const returnAddress = __builtin_extract_return_addr(__builtin_return_address(0));
    int first = 1;
    for (int i = 1; i < n; ++i) {
        if (addresses[static_cast<size_t>(i)] == returnAddress) {
            first = i;
            break;
        }
    }
    std::vector<std::string> frames;
    [[maybe_unused]] const int skipAtStart = skip;
    auto take = [&](std::string frame) {
        if (skip > 0) {
            --skip;
        } else if (static_cast<int>(frames.size()) < maxFrames) {
            frames.push_back(std::move(frame));
        }
    };
#if SORVAN_HAS_BACKWARD
    std::lock_guard lock(resolverMutex());
    backward::TraceResolver& resolver = currentResolver();
    for (int i = first - 1; i < n && static_cast<int>(frames.size()) < maxFrames; ++i) {
        // A return address points after its call; one byte back is the call's own line.
        char* address = static_cast<char*>(addresses[static_cast<size_t>(i)]) - 1;
        const backward::ResolvedTrace t =
            resolver.resolve(backward::ResolvedTrace(backward::Trace(address, size_t(i))));
        std::vector<std::string> here = sourceFrames(t);
        if (i == first - 1) {
            if (here.empty()) {
                break;  // our own frame has no line information: nor has the build
            }
            continue;
        }
        if (isLoggerFunction(t.object_function)) {
            continue;
        }
        if (here.empty()) {
            take(t.object_function.empty() ? std::string("<unknown>") : t.object_function);
        }
        for (auto& f : here) {
            take(std::move(f));
        }
    }
    if (!frames.empty() || n <= 1) {
        return frames;
    }
    skip = skipAtStart;
#endif
    // Without line information: the symbols of the dynamic tables.
    char** symbols = ::backtrace_symbols(addresses.data(), n);
    for (int i = first; i < n; ++i) {
        std::string frame = symbols ? readableFrame(symbols[i]) : std::string("<unknown>");
        const auto open = frame.find('(');
        if (open != std::string::npos && isLoggerFunction(frame.substr(open + 1))) {
            continue;
        }
        take(std::move(frame));
    }
    std::free(symbols);
    return frames;
}

struct AppLogger::Impl
{
    std::mutex mutex;
    LogClock clock = [] { return DateTime::now(); };
    DateTime start;
    std::string folder;  // empty: the default log folder
    std::shared_ptr<spdlog::logger> logger;
    std::string entryPath;

    std::string pathOf(const DateTime& now)
    {
        std::string dir = folder;
        if (dir.empty()) {
            try {
                dir = db::getLogDir();
            } catch (const std::exception&) {
                // The append below fails and reports it.
                dir = db::getLocalAppData() + "/sorvan/logs/";
            }
        }
        if (!dir.empty() && dir.back() != '/') {
            dir += '/';
        }
        return dir + logFileName(now);
    }
};

AppLogger::AppLogger() : _impl(std::make_unique<Impl>())
{
    _impl->start = _impl->clock();
    auto sink = std::make_shared<FileLogOutput>(&_impl->entryPath);
    _impl->logger = std::make_shared<spdlog::logger>("databrowser", sink);
    // Every event passes, whatever its level.
    _impl->logger->set_level(spdlog::level::trace);
    _impl->logger->flush_on(spdlog::level::trace);
}

AppLogger::~AppLogger() = default;

AppLogger& AppLogger::instance()
{
    static AppLogger* logger = new AppLogger();
    return *logger;
}

void AppLogger::log(const LogEvent& event)
{
    std::vector<std::string> frames = event.stackTrace;
    if (frames.empty()) {
        frames =
            currentStackFrames(0, event.error.empty() ? kFramesWithoutError : kFramesWithError);
    }
    std::lock_guard lock(_impl->mutex);
    const DateTime now = _impl->clock();
    const auto lines = formatLogEntry(event, frames, now, _impl->start);
    // The file of the day is worked out again for every entry.
    _impl->entryPath = _impl->pathOf(now);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) {
            text += '\n';
        }
        text += lines[i];
    }
    _impl->logger->log(event.level == LogLevel::Error ? spdlog::level::err : spdlog::level::info,
                       spdlog::string_view_t(text));
}

__attribute__((noinline)) void AppLogger::info(const std::string& message)
{
    log(LogEvent{LogLevel::Info, message, {}, {}});
}

__attribute__((noinline)) void AppLogger::error(const std::string& message,
                                                const std::string& error,
                                                const std::vector<std::string>& stackTrace)
{
    log(LogEvent{LogLevel::Error, message, error, stackTrace});
}

std::string AppLogger::currentLogFilePath() const
{
    std::lock_guard lock(_impl->mutex);
    return _impl->pathOf(_impl->clock());
}

void AppLogger::setClock(LogClock clock)
{
    std::lock_guard lock(_impl->mutex);
    _impl->clock = clock ? std::move(clock) : LogClock([] { return DateTime::now(); });
    _impl->start = _impl->clock();
}

void AppLogger::setFolder(std::string folder)
{
    std::lock_guard lock(_impl->mutex);
    _impl->folder = std::move(folder);
}

}  // namespace sorvan::app
