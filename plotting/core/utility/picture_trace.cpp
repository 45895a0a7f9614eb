/*
 * Writes one debug line per step, stamped with steady-clock microseconds, to a category whose
 * debug output is off by default.
 */
#include "plotting/core/utility/picture_trace.h"

#include <chrono>

namespace sorvan::plot {

Q_LOGGING_CATEGORY(lcPicturePath, "sorvan.plot.picture", QtInfoMsg)

void picturePathMark(const char* step)
{
    // Returns before reading the clock, so a disabled mark costs little.
    if (!lcPicturePath().isDebugEnabled()) {
        return;
    }
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    qCDebug(lcPicturePath, "%s @ %lld", step, static_cast<long long>(now.count()));
}

}  // namespace sorvan::plot
