#pragma once

#include <QApplication>

#include <exception>

namespace sorvan::app {

// The names that follow "Uncaught error from " in the log file.
inline constexpr const char* kAsyncErrorSource = "async task";
inline constexpr const char* kFrameworkErrorSource = "Qt";
inline constexpr const char* kEventDispatchErrorSource = "event dispatch";
inline constexpr const char* kTerminateErrorSource = "C++ runtime";

// The application object. An exception that escapes an event handler or a slot ends here: it is
// logged and counts as handled, and the program goes on.
class SorvanApplication : public QApplication
{
    Q_OBJECT
public:
    SorvanApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Writes "Uncaught error from <source>" with the error and the current stack to the log file at
// error level, and, when asked, the error and the stack to the console.
void logUncaughtError(const char* source, std::exception_ptr error, bool toConsole);
void logUncaughtError(const char* source, const QString& errorText, bool toConsole);

// Installs the hooks: failures of work nobody awaits, critical and fatal messages of Qt, and
// std::terminate (logged before the process ends). Safe to call more than once.
void installUncaughtErrorHooks();

}  // namespace sorvan::app
