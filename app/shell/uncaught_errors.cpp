/*
 * Sends errors that nothing caught to the log file and, when asked, to the console. Four sources
 * feed it: exceptions escaping event dispatch through SorvanApplication::notify, failures given to
 * the async error handler, Qt's critical and fatal messages, and std::terminate.
 * installUncaughtErrorHooks wires up the last three on its first call only. Every path ends in the
 * QString form of logUncaughtError. There, a thread-local flag held by HookGuard turns any nested
 * call into one plain line on stderr instead of logging again.
 */
#include "app/shell/uncaught_errors.h"

#include "app/core/app_logger.h"
#include "app/core/async_utils.h"
#include "app/core/console.h"

#include <cstdio>
#include <cstdlib>

namespace sorvan::app {

namespace {

// At most eight stack frames are recorded per error, and they go both to the log and to the
// console.
constexpr int kFrames = 8;

QtMessageHandler g_previousHandler = nullptr;
// Thread-local, so an error being logged on one thread does not silence errors on another.
thread_local bool g_inHook = false;

// Guards against a hook that fails in turn (a log file that cannot be written, a message Qt
// prints while we log).
struct HookGuard
{
    bool entered;
    // Only the outermost guard on a thread clears the flag. An inner guard finds it already set,
    // records entered as false and leaves the flag alone.
    HookGuard() : entered(!g_inHook) { g_inHook = true; }
    ~HookGuard()
    {
        if (entered) {
            g_inHook = false;
        }
    }
};

void frameworkMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Messages Qt prints while an error is being logged are not logged again, which would recurse.
    // The previous handler still receives every message, whatever its type.
    if ((type == QtCriticalMsg || type == QtFatalMsg) && !g_inHook) {
        logUncaughtError(kFrameworkErrorSource, message, false);
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

[[noreturn]] void onTerminate()
{
    // A second terminate, for example one raised while the first is being logged, goes straight to
    // abort without logging.
    static bool once = false;
    if (!once) {
        once = true;
        std::exception_ptr error = std::current_exception();
        if (error) {
            logUncaughtError(kTerminateErrorSource, error, true);
        } else {
            logUncaughtError(kTerminateErrorSource, QStringLiteral("std::terminate called"), true);
        }
    }
    std::abort();
}

}  // namespace

void logUncaughtError(const char* source, const QString& errorText, bool toConsole)
{
    HookGuard guard;
    // A nested call skips the logger and the stack walk and prints one line straight to stderr.
    if (!guard.entered) {
        std::fprintf(stderr, "Uncaught error from %s: %s\n", source, qPrintable(errorText));
        return;
    }
    const std::vector<std::string> frames = currentStackFrames(1, kFrames);
    const std::string message = std::string("Uncaught error from ") + source;
    // A logger that throws must not let the exception escape from inside a handler, so its failure
    // is reported on stderr instead.
    try {
        AppLogger::instance().error(message, errorText.toStdString(), frames);
    } catch (...) {
        std::fprintf(stderr, "%s (the log file could not be written)\n", message.c_str());
    }
    if (toConsole) {
        consoleError(errorText);
        for (const auto& f : frames) {
            consoleError(QString::fromStdString(f));
        }
    }
}

void logUncaughtError(const char* source, std::exception_ptr error, bool toConsole)
{
    logUncaughtError(source, describeException(error), toConsole);
}

SorvanApplication::SorvanApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool SorvanApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The exception is logged to the log file and to the console, and is then treated as
        // handled.
        logUncaughtError(kEventDispatchErrorSource, std::current_exception(), true);
    }
    // Handled: the event loop goes on.
    return false;
}

void installUncaughtErrorHooks()
{
    static bool installed = false;
    // A second call returns here. Otherwise it would chain frameworkMessage to itself as the
    // previous handler, and every message would be logged twice.
    if (installed) {
        return;
    }
    installed = true;
    setUncaughtErrorHandler(
        [](std::exception_ptr error) { logUncaughtError(kAsyncErrorSource, error, true); });
    // qInstallMessageHandler returns the handler that was active before, and frameworkMessage
    // passes every message on to it.
    g_previousHandler = qInstallMessageHandler(frameworkMessage);
    std::set_terminate(onTerminate);
}

}  // namespace sorvan::app
