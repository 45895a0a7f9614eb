#include "plotting/core/data_explorer/explorer_file_reader.h"

#include <atomic>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>

#include <QPromise>

#include "hdf5/h5_exceptions.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/core/data_explorer/orlem_data_loader.h"
#include "plotting/core/utility/picture_trace.h"

namespace sorvan::plot {

// Touched only on the HDF5 thread, except `released`.
struct ExplorerFileReader::Session
{
    std::optional<OrlemDataLoader> loader;
    std::atomic<bool> released{false};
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

// Fails the promise with the HDF5 thread's reason, unless it has finished already.
template <typename T>
H5Thread::GiveUp failing(SharedPromise<T> promise)
{
    return [promise](std::exception_ptr reason) {
        promise->setException(reason);
        promise->finish();
    };
}

// The failure a read gives its result (called in its handler): an allocation that failed is
// said in words, naming what was read (the library's own text is "std::bad_alloc").
std::exception_ptr readFailure(const char* kind, const std::string& name) noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (...) {
        return std::current_exception();
    }
    try {
        return std::make_exception_ptr(h5::H5Exception(std::string("There is not enough memory to read the ") +
                                                       kind + " " + name + "."));
    } catch (...) {
        return std::current_exception();
    }
}

}  // namespace

ExplorerFileReader::ExplorerFileReader(const std::string& path, ReadStep readStep)
    : _path(path), _session(std::make_shared<Session>())
{
    if (!readStep) {
        readStep = &initializeGraphData;
    }
    auto tilesPromise = startedPromise<std::vector<DisplayWidgetData>>();
    _tiles = tilesPromise->future();
    H5Thread::instance().post(
        [session = _session, tilesPromise, path, readStep] {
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
                    H5Thread::instance().post(
                        [session, graphPromise, i, readStep] {
                            if (session->released || !session->loader) {
                                graphPromise->future().cancel();
                                graphPromise->finish();
                                return;
                            }
                            const std::string& name = session->loader->displayOrder()[i].name;
                            try {
                                // Open for its read only.
                                picturePathMark("read: started");
                                const h5::H5Dataset dataset = session->loader->openDataset(i);
                                graphPromise->addResult(readStep(dataset));
                                picturePathMark("read: graph data made");
                            } catch (...) {
                                graphPromise->setException(readFailure("dataset", name));
                            }
                            graphPromise->finish();
                        },
                        H5Thread::Priority::normal, failing(graphPromise), path);
                }
            } catch (...) {
                session->loader.reset();
                tilesPromise->setException(readFailure("file", path));
                tilesPromise->finish();
                return;
            }
            tilesPromise->addResult(std::move(tiles));
            tilesPromise->finish();
        },
        H5Thread::Priority::urgent, failing(tilesPromise), path);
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
