#pragma once

#include "common/date_time.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvan::app {

enum class LogLevel { Info, Error };

// One event as the printer sees it.
struct LogEvent
{
    LogLevel level = LogLevel::Info;
    std::string message;
    std::string error;                    // empty when the event carries none
    std::vector<std::string> stackTrace;  // frames; empty: the current stack is used
};

using LogClock = std::function<DateTime()>;

// The lines of one entry: error text, stack frames, time line, message lines with the level's
// sign. `start` is when the first printer was made (for the elapsed time).
std::vector<std::string> formatLogEntry(const LogEvent& event,
                                        const std::vector<std::string>& frames, const DateTime& now,
                                        const DateTime& start);

// "yyyy-MM-dd_databrowser_app_logs.txt" for the local date of `now`.
std::string logFileName(const DateTime& now);

// The application's leveled logger. Entries go to the log file of the current local day in the
// log folder; only start-up and the uncaught-error hooks write to it.
class AppLogger
{
public:
    static AppLogger& instance();

    void info(const std::string& message);
    void error(const std::string& message, const std::string& error,
               const std::vector<std::string>& stackTrace = {});
    void log(const LogEvent& event);

    // The file the next entry goes to.
    std::string currentLogFilePath() const;

    // For tests: the clock that dates entries and names the file. Restores the system clock when
    // given an empty function. Also restarts the elapsed time.
    void setClock(LogClock clock);
    // For tests: the folder of the log files (default: the log folder under the local
    // application-data folder).
    void setFolder(std::string folder);

    ~AppLogger();

private:
    AppLogger();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// The stack of the caller, innermost first, without the frames of the logger itself and then
// without `skip` more. Each frame names its function and, where the build has the information,
// its source file and line: "sorvan::app::MainApp::MainApp(...) (app/main_app.cpp:31)"; inlined
// calls count as frames of their own.
std::vector<std::string> currentStackFrames(int skip, int maxFrames);

}  // namespace sorvan::app
