#include "plotting/core/data_explorer/explorer_file_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>

#include <QPromise>

#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_library.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/core/data_explorer/orlem_data_loader.h"
#include "plotting/core/data_explorer/structure_check.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/core/utility/picture_trace.h"

namespace sorvan::plot {

// `file` and `loader` are touched only on the HDF5 thread; `released` is atomic (and set under
// `mutex`, for the waits); the check's outcome and the file's fate under `mutex`, the held tiles
// under `heldMutex`.
struct ExplorerFileReader::Session
{
    // The file as opened here, and its listing; the file is held on its own so that a listing
    // that stops part way leaves it open, for letGoOfFile to close or keep.
    std::shared_ptr<h5::H5File> file;
    std::optional<OrlemDataLoader> loader;
    std::atomic<bool> released{false};
    std::string path;
    ReadStep readStep;

    std::mutex heldMutex;
    // Tiles whose reads were given up because the library was held, to be read again: their
    // indices and dataset names.
    std::vector<std::pair<std::size_t, std::string>> held;

    std::mutex mutex;
    std::condition_variable checkMoved;
    // How far the check's child has got (StructureCheck::Progress), whether it has ended and
    // why it failed.
    std::int64_t entries = -1;
    std::int64_t passed = -1;
    bool checked = false;
    std::optional<Sentence> checkFailure;
    // The open gave up waiting for the check, which posts it again when it ends.
    bool openDeferred = false;
    // The open went ahead: the file is open here, or about to be (a reader let go before that
    // opens nothing more).
    bool fileOpening = false;
    // The reader was let go after the file was opened here and before its check ended: the
    // check's end lets go of the file.
    bool closeAwaitsCheck = false;

    // The last owner goes with the file still open behind a check that never told its end (the
    // program ended first, and its end killed the child): nobody knows its close to be safe, and
    // this may not be the HDF5 thread either, so it stays open.
    ~Session()
    {
        if (closeAwaitsCheck && file) {
            file->keepOpenUntilExit(
                Sentence("the check of this file was ended with the program before it closed "
                         "the file."));
        }
    }

    // Takes what the check said, under the lock, and wakes the waits; whether an open that gave
    // up waiting is to be posted again.
    template <typename Change>
    bool tell(Change change)
    {
        bool deferred = false;
        {
            const std::lock_guard lock(mutex);
            change();
            deferred = openDeferred;
            openDeferred = false;
        }
        checkMoved.notify_all();
        return deferred && !released;
    }

    // On the HDF5 thread: the file is closed here only once the check's child has closed it as
    // the program does and ended well. A file whose check failed is kept open until the program
    // ends (H5File::keepOpenUntilExit): when the child crashed, most likely in that close; when
    // it was given up at its limits, ended from outside or ended before its end, it did not get
    // through the close, which may be what it was stuck in, so nobody knows the close to be
    // safe. The check's words say so should the file be opened again.
    void keepFileIfCheckFailed()
    {
        std::optional<Sentence> failure;
        {
            const std::lock_guard lock(mutex);
            failure = checkFailure;
        }
        if (failure && file) {
            file->keepOpenUntilExit(*failure);
        }
    }

    // On the HDF5 thread, once the check has ended (or been stopped before the file was
    // opened): closes the file, or keeps it when its check failed.
    void letGoOfFile()
    {
        keepFileIfCheckFailed();
        loader.reset();
        file.reset();
    }

    // The same, for a reader let go before its check ended, once it has. Posted after the
    // program's end began, the job runs on the check's thread instead: the file is then left
    // open, and so is the library at exit.
    void letGoOfFileAfterCheck()
    {
        if (!H5Thread::instance().isCurrentThread()) {
            return;
        }
        letGoOfFile();
        h5::markFileCloseNoLongerAwaitingCheck();
    }

    // After a listing that failed or was let go: the file is let go of now when the check has
    // ended, and otherwise when the reader is released, after its check.
    void letGoOfFileIfChecked()
    {
        bool ended = false;
        {
            const std::lock_guard lock(mutex);
            ended = checked;
        }
        if (ended) {
            letGoOfFile();
        }
    }

    enum class Wait { passed, failed, pending, released };

    // Waits, on the HDF5 thread, until the check's `counter` has reached `step` or the check has
    // ended; with a bound, for at most that long (pending then). A failure the check told wins
    // over any count, and is given in `failure`; a reader let go ends every wait at once.
    Wait waitForCheck(std::int64_t Session::*counter, std::int64_t step,
                      std::optional<std::chrono::milliseconds> bound,
                      std::optional<Sentence>& failure)
    {
        std::unique_lock lock(mutex);
        const auto until =
            std::chrono::steady_clock::now() + bound.value_or(std::chrono::milliseconds::zero());
        for (;;) {
            if (released) {
                return Wait::released;
            }
            if (checkFailure) {
                failure = checkFailure;
                return Wait::failed;
            }
            if (this->*counter >= step || checked) {
                return Wait::passed;
            }
            if (bound && std::chrono::steady_clock::now() >= until) {
                return Wait::pending;
            }
            checkMoved.wait_for(lock, std::chrono::milliseconds(20));
            // Waiting for the child is no library call that could be stuck; the check has a
            // limit of its own.
            h5::noteReadProgress();
        }
    }
};

namespace {

// How long the open waits on the HDF5 thread for the check's child to list the file (it takes
// milliseconds), so that the open keeps its place in the thread's order; a longer check posts the
// open again when it gets there, leaving the thread to other files meanwhile. A tile's read waits
// there until the child has passed its dataset: the child is ahead of the reads, and a child
// that is stuck is given up by its own limit.
constexpr std::chrono::milliseconds kCheckWaitOnThread{2000};

template <typename T>
using SharedPromise = std::shared_ptr<QPromise<T>>;

// A result dropped because its reader went.
template <typename T>
void finishCancelled(const SharedPromise<T>& promise)
{
    promise->future().cancel();
    promise->finish();
}

template <typename T>
SharedPromise<T> startedPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

// What a read is of, for its failures: the file or one dataset.
struct ReadOf
{
    const char* kind;  // "file", "dataset"
    std::string name;
    // A tile's failure says which dataset it is about; the file's is said with its path by the
    // explorer.
    bool named;
};

// The failure a read gives its result: an allocation that failed is said in words, naming what
// was read (the library's own text is "std::bad_alloc"), and a failure that does not name the
// dataset it is about is said to be about it.
std::exception_ptr readFailure(std::exception_ptr failure, const ReadOf& of) noexcept
{
    try {
        if (isLackOfMemory(failure)) {
            return std::make_exception_ptr(h5::H5Exception(Sentence(
                "There is not enough memory to read the ", of.kind, " ", Quoted{of.name}, ".")));
        }
        const std::optional<Sentence> reason = of.named ? failureWords(failure) : std::nullopt;
        if (!reason || reason->quotes(of.name)) {
            return failure;
        }
        return std::make_exception_ptr(h5::H5Exception(
            Sentence("The ", of.kind, " ", Quoted{of.name}, " could not be read: ", *reason)));
    } catch (...) {
        return std::current_exception();
    }
}

// Fails the promise with the HDF5 thread's reason, unless it has finished already.
template <typename T>
H5Thread::GiveUp failing(SharedPromise<T> promise, ReadOf of)
{
    return [promise, of = std::move(of)](std::exception_ptr reason) {
        promise->setException(readFailure(reason, of));
        promise->finish();
    };
}

}  // namespace

// Queues the read of tile `index` of the listed file.
void ExplorerFileReader::postTileRead(const std::shared_ptr<Session>& session, std::size_t index,
                                      const std::string& name,
                                      const std::shared_ptr<QPromise<GraphData>>& graphPromise)
{
    H5Thread::GiveUp failed = failing(graphPromise, {"dataset", name, true});
    H5Thread::instance().post(
        [session, graphPromise, index] {
            if (session->released || !session->loader) {
                finishCancelled(graphPromise);
                return;
            }
            const std::string& name = session->loader->displayOrder()[index].name;
            // Read only what the check's child has passed.
            std::optional<Sentence> failure;
            const Session::Wait wait = session->waitForCheck(
                &Session::passed, static_cast<std::int64_t>(index) + 1, std::nullopt, failure);
            if (wait == Session::Wait::failed) {
                graphPromise->setException(std::make_exception_ptr(h5::H5Exception(*failure)));
                graphPromise->finish();
                return;
            }
            if (wait == Session::Wait::released || session->released) {
                finishCancelled(graphPromise);
                return;
            }
            try {
                // Open for its read only.
                picturePathMark("read: started");
                const h5::H5Dataset dataset = session->loader->openDataset(index);
                graphPromise->addResult(session->readStep(dataset));
                picturePathMark("read: graph data made");
            } catch (...) {
                graphPromise->setException(
                    readFailure(std::current_exception(), {"dataset", name, true}));
            }
            graphPromise->finish();
        },
        H5Thread::Priority::normal,
        [session, index, name, failed = std::move(failed)](std::exception_ptr reason) {
            if (isLibraryHeld(reason)) {
                std::lock_guard lock(session->heldMutex);
                session->held.emplace_back(index, name);
            }
            failed(reason);
        },
        session->path);
}

ExplorerFileReader::ExplorerFileReader(const std::string& path, ReadStep readStep)
    : _path(path), _session(std::make_shared<Session>())
{
    if (!readStep) {
        readStep = &initializeGraphData;
    }
    _session->path = path;
    _session->readStep = std::move(readStep);
    auto tilesPromise = startedPromise<std::vector<DisplayWidgetData>>();
    _tiles = tilesPromise->future();
    const auto open = [session = _session, tilesPromise, path] {
        if (session->released) {
            finishCancelled(tilesPromise);
            return;
        }
        {
            std::optional<Sentence> failure;
            const Session::Wait wait =
                session->waitForCheck(&Session::entries, 0, kCheckWaitOnThread, failure);
            if (wait == Session::Wait::pending) {
                const std::lock_guard lock(session->mutex);
                if (!session->checked && session->entries < 0 && !session->released) {
                    session->openDeferred = true;
                    return;
                }
            } else if (wait == Session::Wait::failed) {
                tilesPromise->setException(std::make_exception_ptr(h5::H5Exception(*failure)));
                tilesPromise->finish();
                return;
            }
        }
        {
            const std::lock_guard lock(session->mutex);
            if (session->released) {
                finishCancelled(tilesPromise);
                return;
            }
            session->fileOpening = true;
        }
        std::vector<DisplayWidgetData> tiles;
        try {
            picturePathMark("file: opening and listing");
            session->file = h5::H5File::open(path);
            // Each root dataset is looked at once the child has looked at it; a reader let go
            // looks at none more, and leaves the root group open with the file, to be closed
            // with it. On a failure the root group goes as the listing stops, unless the file is
            // kept.
            session->loader.emplace(
                session->file, [&session](std::size_t index, const std::string&) {
                    std::optional<Sentence> failure;
                    switch (session->waitForCheck(&Session::entries,
                                                  static_cast<std::int64_t>(index) + 1,
                                                  std::nullopt, failure)) {
                        case Session::Wait::failed:
                            session->keepFileIfCheckFailed();
                            throw h5::H5Exception(*failure);
                        case Session::Wait::released:
                            throw OrlemDataLoader::StopListing();
                        case Session::Wait::passed:
                        case Session::Wait::pending:
                            break;
                    }
                });
            if (session->released) {
                session->letGoOfFileIfChecked();
                finishCancelled(tilesPromise);
                return;
            }
            picturePathMark("file: listed");
            const std::vector<OrlemDataLoader::Entry>& order = session->loader->displayOrder();
            for (std::size_t i = 0; i < order.size(); ++i) {
                auto graphPromise = startedPromise<GraphData>();
                tiles.push_back({order[i].name, order[i].path, graphPromise->future()});
                postTileRead(session, i, order[i].name, graphPromise);
            }
        } catch (...) {
            session->letGoOfFileIfChecked();
            tilesPromise->setException(
                readFailure(std::current_exception(), {"file", path, false}));
            tilesPromise->finish();
            return;
        }
        tilesPromise->addResult(std::move(tiles));
        tilesPromise->finish();
    };
    const auto postOpen = [open, tilesPromise, path] {
        H5Thread::instance().post(open, H5Thread::Priority::urgent,
                                  failing(tilesPromise, {"file", path, false}), path);
    };
    auto checkedPromise = startedPromise<void>();
    _checked = checkedPromise->future();
    // A file kept open after a crash in its check is neither checked nor opened again (the
    // library would share the state it kept): said at once, with the check's words.
    if (std::optional<Sentence> refusal = h5::keptOpenRefusal(path)) {
        const std::exception_ptr failure = std::make_exception_ptr(h5::H5Exception(*refusal));
        tilesPromise->setException(failure);
        tilesPromise->finish();
        checkedPromise->setException(failure);
        checkedPromise->finish();
        return;
    }
    // The check starts before the open is posted: a thread still held by a stuck read fails the
    // open at once, and the check's child is not needed then.
    picturePathMark("file: check started");
    _check = std::make_unique<StructureCheck>(
        path,
        [session = _session, postOpen,
         checkedPromise](std::optional<StructureCheck::Failure> failure) {
            picturePathMark("file: check ended");
            bool letGo = false;
            const bool deferred = session->tell([&] {
                session->checked = true;
                if (failure) {
                    session->checkFailure = failure->words;
                }
                letGo = session->closeAwaitsCheck;
            });
            // Before the end is told: whoever sees it sees the file let go of after it. Behind the
            // work already waiting, not ahead of it: that is the next file's, which a large
            // file's close would hold up.
            if (letGo) {
                H5Thread::instance().post([session] { session->letGoOfFileAfterCheck(); },
                                          H5Thread::Priority::normal);
            }
            if (failure) {
                checkedPromise->setException(
                    std::make_exception_ptr(h5::H5Exception(failure->words)));
            }
            checkedPromise->finish();
            if (deferred) {
                postOpen();
            }
        },
        std::nullopt,
        [session = _session, postOpen](std::int64_t entries, std::int64_t passed) {
            if (session->tell([&] {
                    session->entries = entries;
                    session->passed = passed;
                })) {
                picturePathMark("file: check opened the file");
                postOpen();
            }
        });
    postOpen();
}

std::vector<std::pair<std::size_t, QFuture<GraphData>>> ExplorerFileReader::readHeldAgain()
{
    std::vector<std::pair<std::size_t, std::string>> held;
    {
        std::lock_guard lock(_session->heldMutex);
        held.swap(_session->held);
    }
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    std::vector<std::pair<std::size_t, QFuture<GraphData>>> again;
    for (const auto& [index, name] : held) {
        auto graphPromise = startedPromise<GraphData>();
        again.emplace_back(index, graphPromise->future());
        postTileRead(_session, index, name, graphPromise);
    }
    return again;
}

ExplorerFileReader::~ExplorerFileReader()
{
    // Every wait for the check ends: the listing and the reads stop where they are, without a
    // further look into the file, and leave the thread to the next one.
    bool awaitCheck = false;
    {
        const std::lock_guard lock(_session->mutex);
        _session->released = true;
        awaitCheck = _check && _session->fileOpening && !_session->checked;
        _session->closeAwaitsCheck = awaitCheck;
        if (awaitCheck) {
            h5::markFileCloseAwaitingCheck();
        }
    }
    _session->checkMoved.notify_all();
    // The file is open here and its check's child has not closed it yet: the program closes it
    // only after the child, so the child is left to go to its close at once and to end under
    // its limits, and its end lets go of the file (closed, or kept after a failure).
    if (awaitCheck) {
        StructureCheck::finishUnowned(std::move(_check));
        return;
    }
    // Kills a child still walking a file not opened here and waits for its end; a crash it had
    // met by then is told all the same.
    _check.reset();
    // Closes the file where it was opened (or keeps it, after a crash in the check), ahead of
    // the reads still waiting; behind a stuck read it waits for that read's end, as only then
    // may the library be called.
    H5Thread::instance().post([session = _session] { session->letGoOfFile(); },
                              H5Thread::Priority::urgent);
}

}  // namespace sorvan::plot
