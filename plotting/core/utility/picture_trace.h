#pragma once

#include <QLoggingCategory>

namespace sorvan::plot {

// Timed marks along the way from a file to the first picture of its plots, to see where the
// time goes: off unless enabled, e.g. QT_LOGGING_RULES="sorvan.plot.picture.debug=true". Each
// mark is one line, the step and then "@" and the monotonic clock in microseconds (the clock of
// std::chrono::steady_clock, the same in every process of the machine).
Q_DECLARE_LOGGING_CATEGORY(lcPicturePath)

void picturePathMark(const char* step);

}  // namespace sorvan::plot
