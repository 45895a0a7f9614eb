#include "plotting/core/data_explorer/explorer_file_reader.h"

#include <atomic>
#include <exception>
#include <optional>

#include <QPromise>

#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/core/data_explorer/orlem_data_loader.h"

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
                session->loader.emplace(path);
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
                            try {
                                // Open for its read only.
                                const h5::H5Dataset dataset = session->loader->openDataset(i);
                                graphPromise->addResult(readStep(dataset));
                            } catch (...) {
                                graphPromise->setException(std::current_exception());
                            }
                            graphPromise->finish();
                        },
                        H5Thread::Priority::normal, failing(graphPromise));
                }
            } catch (...) {
                session->loader.reset();
                tilesPromise->setException(std::current_exception());
                tilesPromise->finish();
                return;
            }
            tilesPromise->addResult(std::move(tiles));
            tilesPromise->finish();
        },
        H5Thread::Priority::urgent, failing(tilesPromise));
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
