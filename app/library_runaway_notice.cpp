#include "app/library_runaway_notice.h"

#include <string>

#include "app/shell/snack_bar.h"
#include "plotting/core/data_explorer/h5_thread.h"

namespace sorvan::app {

LibraryRunawayNotice::LibraryRunawayNotice(QWidget& window)
{
    // Told on a thread of the HDF5 reader's own; the window is reached through its event queue,
    // and the handler is gone before the window is.
    plot::H5Thread::instance().setRunawayHandler([target = &window](const std::string& file) {
        QMetaObject::invokeMethod(
            target,
            [target, file] {
                SnackBar::showMessage(target, plot::libraryRunawayMessage(file), kShownMs);
            },
            Qt::QueuedConnection);
    });
}

LibraryRunawayNotice::~LibraryRunawayNotice()
{
    plot::H5Thread::instance().setRunawayHandler({});
}

}  // namespace sorvan::app
