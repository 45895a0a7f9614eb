/*
 * Gives the single process-wide progress notifier, created once and never destroyed.
 */
#include "app/core/models/download_progress.h"

namespace sorvan::app {

DownloadProgress& DownloadProgress::instance()
{
    static DownloadProgress* progress = new DownloadProgress();
    return *progress;
}

}  // namespace sorvan::app
