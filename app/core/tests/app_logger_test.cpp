#include "app/core/app_logger.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace sorvan;
using namespace sorvan::app;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path freshFolder(const std::string& name)
{
    fs::path p = fs::temp_directory_path() /
                 ("sorvan-logger-test-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(p);
    return p;
}

// A clock that hands out the given instants in turn, repeating the last.
struct ScriptedClock
{
    std::vector<DateTime> times;
    size_t next = 0;
    DateTime operator()()
    {
        const DateTime t = times[std::min(next, times.size() - 1)];
        ++next;
        return t;
    }
};

}  // namespace

TEST(LogFormat, InformationEntryHasTwoFramesTimeAndMessage)
{
    const DateTime start = DateTime::local(2026, 3, 5, 10, 0, 0);
    const DateTime now = DateTime::local(2026, 3, 5, 11, 2, 3, 45, 6);
    const auto lines = formatLogEntry({LogLevel::Info, "main app init called", {}, {}},
                                      {"#7 frameA", "frameB", "frameC"}, now, start);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "#0   frameA");
    EXPECT_EQ(lines[1], "#1   frameB");
    EXPECT_EQ(lines[2], "11:02:03.045 (+1:02:03.045006)");
    EXPECT_EQ(lines[3], "\U0001F4A1 main app init called");
}

TEST(LogFormat, ErrorEntryStartsWithTheErrorAndKeepsEightFrames)
{
    std::vector<std::string> frames;
    for (int i = 0; i < 12; ++i) {
        frames.push_back("f" + std::to_string(i));
    }
    const DateTime t = DateTime::local(2026, 1, 1, 0, 0, 0);
    const auto lines = formatLogEntry(
        {LogLevel::Error, "Uncaught error from Qt\nsecond", "boom\nline two", {}}, frames, t, t);
    ASSERT_EQ(lines.size(), 2u + 8u + 1u + 2u);
    EXPECT_EQ(lines[0], "boom");
    EXPECT_EQ(lines[1], "line two");
    EXPECT_EQ(lines[2], "#0   f0");
    EXPECT_EQ(lines[9], "#7   f7");
    EXPECT_EQ(lines[10], "00:00:00.000 (+0:00:00.000000)");
    EXPECT_EQ(lines[11], "\u26D4 Uncaught error from Qt");
    EXPECT_EQ(lines[12], "\u26D4 second");
}

TEST(LogFile, EntriesAcrossMidnightGoToTwoFiles)
{
    const fs::path dir = freshFolder("midnight");
    fs::create_directories(dir);
    AppLogger& logger = AppLogger::instance();
    logger.setFolder(dir.string());
    const DateTime before = DateTime::local(2026, 12, 14, 23, 59, 59, 999);
    const DateTime after = DateTime::local(2026, 12, 15, 0, 0, 0, 1);
    ScriptedClock clock{{before, before, before, after}};
    logger.setClock(std::ref(clock));  // the first call fixes the start of the elapsed time

    logger.info("first");
    logger.info("second");
    logger.error("third", "the error", {"given frame"});

    const std::string day1 = readFile(dir / "2026-12-14_databrowser_app_logs.txt");
    const std::string day2 = readFile(dir / "2026-12-15_databrowser_app_logs.txt");
    // Two entries, each followed by three line breaks.
    EXPECT_NE(day1.find("23:59:59.999 (+0:00:00.000000)\n\U0001F4A1 first\n\n\n"),
              std::string::npos)
        << day1;
    EXPECT_NE(day1.find("\U0001F4A1 first\n\n\n#0   "), std::string::npos) << day1;
    EXPECT_EQ(day1.size() - 3,
              day1.rfind("\U0001F4A1 second") + std::string("\U0001F4A1 second").size());
    EXPECT_EQ(day2,
              "the error\n#0   given frame\n00:00:00.001 (+0:00:00.002000)\n\u26D4 third\n\n\n");
    logger.setClock({});
    logger.setFolder({});
    fs::remove_all(dir);
}

TEST(LogFile, DefaultFolderIsCreatedUnderLocalAppData)
{
    const fs::path root = freshFolder("default");
    ::setenv("LOCALAPPDATA", root.c_str(), 1);
    AppLogger& logger = AppLogger::instance();
    logger.setFolder({});
    logger.info("hello");
    const fs::path file = logger.currentLogFilePath();
    EXPECT_EQ(file.parent_path(), root / "sorvan" / "logs");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_NE(readFile(file).find("\U0001F4A1 hello\n\n\n"), std::string::npos);
    fs::remove_all(root);
}

// A file that cannot be appended to is reported once on the console and never tried again.
TEST(LogFile, FailingAppendIsReportedOnce)
{
    const fs::path dir = freshFolder("failing");
    fs::create_directories(dir);
    AppLogger& logger = AppLogger::instance();
    logger.setFolder((dir / "not-a-folder").string());
    std::ofstream(dir / "not-a-folder") << "a file where the folder should be";

    ::testing::internal::CaptureStderr();
    logger.info("one");
    logger.info("two");
    const std::string err = ::testing::internal::GetCapturedStderr();
    size_t reports = 0;
    for (size_t p = err.find("Could not append"); p != std::string::npos;
         p = err.find("Could not append", p + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 1u) << err;
    // The entries themselves are not lost: they went to the console.
    EXPECT_NE(err.find("\U0001F4A1 two"), std::string::npos);
    logger.setFolder({});
    fs::remove_all(dir);
}

// Stands between the logger and the unwinder, as a sanitizer's interceptor does: the logger
// cannot know such a frame by name, and its entries must still start at their caller.
extern "C" __attribute__((noinline)) int backtrace(void** buffer, int size)
{
    using Real = int (*)(void**, int);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "backtrace"));
    const int n = real(buffer, size);
    asm volatile("");  // keeps the call from becoming a tail call
    return n;
}

namespace {

int g_loggedLine = 0;

__attribute__((noinline)) void logFromAKnownPlace()
{
    g_loggedLine = __LINE__ + 1;
    AppLogger::instance().info("from a known place");
    asm volatile("");  // keeps the call from becoming a tail call
}

}  // namespace

// The entry's own stack: the logger's frames dropped, the first frame the function that logged
// with its source file and line, where the build has line information.
TEST(LogFile, FramesNameTheirFunctionAndSourceLine)
{
    const fs::path dir = freshFolder("frames");
    fs::create_directories(dir);
    AppLogger& logger = AppLogger::instance();
    logger.setFolder(dir.string());
    logFromAKnownPlace();
    const std::string text = readFile(logger.currentLogFilePath());
    logger.setFolder({});
    fs::remove_all(dir);

    std::istringstream lines(text);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
#if SORVAN_EXPECT_SOURCE_LINES
    EXPECT_EQ(
        first,
        "#0   (anonymous namespace)::logFromAKnownPlace() (app/core/tests/app_logger_test.cpp:" +
            std::to_string(g_loggedLine) + ")")
        << text;
    EXPECT_TRUE(second.rfind("#1   LogFile_FramesNameTheirFunctionAndSourceLine_Test::TestBody() "
                             "(app/core/tests/app_logger_test.cpp:",
                             0) == 0)
        << text;
#else
    EXPECT_EQ(first.rfind("#0   ", 0), 0u) << text;
#endif
    EXPECT_EQ(text.find("AppLogger"), std::string::npos) << text;
}
