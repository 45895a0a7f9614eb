#pragma once

#include <QWidget>

namespace sorvan::app {

// While it lives, a damaged file whose call keeps the HDF5 library busy and taking memory (the
// HDF5 thread's runaway report) is said once in the window, in a snack bar: only a restart frees
// what the stuck call holds. Make it after the window and let it go before the window goes.
class LibraryRunawayNotice
{
public:
    static constexpr int kShownMs = 60000;

    explicit LibraryRunawayNotice(QWidget& window);
    ~LibraryRunawayNotice();

    LibraryRunawayNotice(const LibraryRunawayNotice&) = delete;
    LibraryRunawayNotice& operator=(const LibraryRunawayNotice&) = delete;
};

}  // namespace sorvan::app
