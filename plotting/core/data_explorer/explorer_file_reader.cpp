#include "plotting/core/data_explorer/explorer_file_reader.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

#include <QPromise>

#include "hdf5/h5_exceptions.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/core/data_explorer/orlem_data_loader.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/core/utility/picture_trace.h"

namespace sorvan::plot {

// Touched only on the HDF5 thread, except `released` and what `heldMutex` guards.
struct ExplorerFileReader::Session
{
    std::optional<OrlemDataLoader> loader;
    std::atomic<bool> released{false};
    std::string path;
    ReadStep readStep;

    std::mutex heldMutex;
    // Tiles whose reads were given up because the library was held, to be read again: their
    // indices and dataset names.
    std::vector<std::pair<std::size_t, std::string>> held;
};

namespace {

template <typename T>
using SharedPromise = std::shared_ptr<QPromise<T>>;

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
                graphPromise->future().cancel();
                graphPromise->finish();
                return;
            }
            const std::string& name = session->loader->displayOrder()[index].name;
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
    H5Thread::instance().post(
        [session = _session, tilesPromise, path] {
            if (session->released) {
                tilesPromise->future().cancel();
                tilesPromise->finish();
                return;
            }
            std::vector<DisplayWidgetData> tiles;
            try {
                picturePathMark("file: opening and listing");
                session->loader.emplace(path);
                picturePathMark("file: listed");
                const std::vector<OrlemDataLoader::Entry>& order = session->loader->displayOrder();
                for (std::size_t i = 0; i < order.size(); ++i) {
                    auto graphPromise = startedPromise<GraphData>();
                    tiles.push_back({order[i].name, order[i].path, graphPromise->future()});
                    postTileRead(session, i, order[i].name, graphPromise);
                }
            } catch (...) {
                session->loader.reset();
                tilesPromise->setException(
                    readFailure(std::current_exception(), {"file", path, false}));
                tilesPromise->finish();
                return;
            }
            tilesPromise->addResult(std::move(tiles));
            tilesPromise->finish();
        },
        H5Thread::Priority::urgent, failing(tilesPromise, {"file", path, false}), path);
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
    _session->released = true;
    // Closes the file where it was opened, ahead of the reads still waiting; behind a stuck
    // read it waits for that read's end, as only then may the library be called.
    H5Thread::instance().post([session = _session] { session->loader.reset(); },
                              H5Thread::Priority::urgent);
}

}  // namespace sorvan::plot
