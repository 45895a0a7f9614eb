#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QFuture>
#include <QPromise>

#include "plotting/core/data_explorer/display_widget_data.h"

namespace sorvan::h5 {
class H5Dataset;
}

namespace sorvan::plot {

class StructureCheck;

// The reads of one data explorer's file, all on the HDF5 thread (H5Thread): the file is opened
// and sorted first (OrlemDataLoader), then each plottable dataset's graph input is read, in the
// order of the tiles. The tiles' data arrive as results, to be taken on the interface thread.
//
// Before the file is opened here, its structure is walked in a child process (StructureCheck),
// which stays ahead: the file is listed once the child has listed it, and a tile is read once the
// child has passed its dataset. When that walk crashes, runs past its limits or cannot be
// started, checked() says so, and what has not been done by the time it is told fails with the
// check's words, however far the child had got: the file is not opened (the listing fails) or
// not listed further, and the tiles not read yet are not read. The file is closed here only
// after the child has closed it as the program does (the close is part of its walk) and the
// check passed: when the check failed after the file was opened here (the child crashed, most
// likely in that close, or did not get through it), the file is never closed: it is kept open
// until the program ends (h5::H5File::keepOpenUntilExit), and a later reader of the same file
// fails at once with the check's words, starting no check and opening nothing.
//
// Releasing the reader stops every wait for the check and what has not started yet: a listing
// waiting for the child looks at no further dataset, no further read starts, and the thread goes
// on to the next file at once; a read already running finishes and its result is dropped. When
// the file has not been opened here, the check stops too (its child is killed and reaped) and
// the reader's state is let go on the HDF5 thread before any further read. Once it has been, its
// check is left to finish (StructureCheck::finishUnowned: its child goes from its next step to
// the close, under its limits), and as the check ends the file is closed on the HDF5 thread, or
// kept; meanwhile the same file may be opened again, sharing the library's state of it. A
// read that the HDF5 thread gives up (past its time limit, or behind one that is) fails with the
// thread's reason; one given up because a stuck call held the library is read again by
// readHeldAgain, once the thread says the library is free. A read that runs out of memory fails
// with "There is not enough memory to read the dataset <name>." (or "the file <path>"), never the
// bare text of the allocation's failure.
class ExplorerFileReader
{
public:
    // What reads one tile's graph input; the tests put in one that does not return.
    using ReadStep = std::function<GraphData(const h5::H5Dataset&)>;

    explicit ExplorerFileReader(const std::string& path, ReadStep readStep = {});
    ~ExplorerFileReader();

    ExplorerFileReader(const ExplorerFileReader&) = delete;
    ExplorerFileReader& operator=(const ExplorerFileReader&) = delete;

    const std::string& path() const noexcept { return _path; }

    // One entry per plottable dataset, in display order, each with its read queued; fails with
    // the reader's error when the file cannot be opened or its root datasets sorted.
    QFuture<std::vector<DisplayWidgetData>> tiles() const { return _tiles; }
    // The end of the check of the file's structure: fails with its words when the file must not
    // be read (the tiles the child had not passed then fail with the same words).
    QFuture<void> checked() const { return _checked; }

    // Queues the reads of the tiles given up so far because the library was held, each once,
    // and gives their new results by tile index; empty when there are none.
    std::vector<std::pair<std::size_t, QFuture<GraphData>>> readHeldAgain();

private:
    struct Session;

    static void postTileRead(const std::shared_ptr<Session>& session, std::size_t index,
                             const std::string& name,
                             const std::shared_ptr<QPromise<GraphData>>& graphPromise);

    std::string _path;
    std::shared_ptr<Session> _session;
    std::unique_ptr<StructureCheck> _check;
    QFuture<std::vector<DisplayWidgetData>> _tiles;
    QFuture<void> _checked;
};

}  // namespace sorvan::plot
