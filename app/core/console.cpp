/*
 * Writes lines to standard output or standard error as UTF-8 with a newline, flushing each one,
 * and lets trace lines through only when the logging category is on.
 */
#include "app/core/console.h"

#include "common/trace.h"

#include <QLoggingCategory>

#include <cstdio>

namespace sorvan::app {

// Traces are for whoever debugs the program; QT_LOGGING_RULES="sorvan.console.info=true"
// shows them.
Q_LOGGING_CATEGORY(lcConsole, "sorvan.console", QtWarningMsg)

void consolePrint(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // Flushing makes each line appear at once, even when the stream is piped and buffered.
    std::fflush(stdout);
}

void consoleTrace(const QString& line)
{
    // The category defaults to warnings, so info stays off until a logging rule turns it on.
    if (lcConsole().isInfoEnabled()) {
        consolePrint(line);
    }
}

void routeCoreTracesToConsole()
{
    setTraceSink([](std::string_view line) {
        // The view's length is passed, so the line need not be null-terminated.
        consoleTrace(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    });
}

void consoleError(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace sorvan::app

namespace sorvan::app {

QString dateTimeText(const DateTime& value)
{
    const DateTimeFields f = value.fields();
    QString text = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", f.year, f.month, f.day,
                                     f.hour, f.minute, f.second, f.millisecond);
    if (f.microsecond != 0) {
        // Three further digits after the milliseconds: millisecond 123 and microsecond 45 print as
        // .123045.
        text += QString::asprintf("%03d", f.microsecond);
    }
    if (value.isUtc()) {
        text += QLatin1Char('Z');
    }
    return text;
}

}  // namespace sorvan::app
