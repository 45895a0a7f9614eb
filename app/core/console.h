#pragma once

#include <QString>

namespace sorvan::app {

// Plain trace lines on the console (standard output) when the "sorvan.console" logging category
// is on (it is off by default); never to the log file.
void consoleTrace(const QString& line);
// Sends the trace lines of the cores without Qt (see common/trace.h) through consoleTrace.
void routeCoreTracesToConsole();
// A line the user asked to see on the standard output.
void consolePrint(const QString& line);
// Problems the user of a terminal should see (standard error).
void consoleError(const QString& line);

}  // namespace sorvan::app

#include "common/date_time.h"

namespace sorvan::app {

// A date-time as traces print it: "2024-03-05 10:00:00.000" (microseconds when present, "Z" for
// UTC values).
QString dateTimeText(const DateTime& value);

}  // namespace sorvan::app
