#include "plotting/widgets/data_explorer/data_explorer.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include "common/bounded_text.h"
#include "plotting/core/data_explorer/explorer_file_reader.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/core/utility/picture_trace.h"
#include "plotting/widgets/data_explorer/tile_grid.h"
#include "plotting/widgets/graph_widget/graph_widget.h"
#include "plotting/widgets/graph_widget/loading_indicator.h"
#include "plotting/widgets/labels/message_label.h"

namespace sorvan::plot {

namespace {

// Deletes the tiles of explorers that went, a few per turn of the event loop: a user who looked
// at many tiles would otherwise wait for all their graphs at once (about a millisecond each).
// The tiles wait in a holder that is never shown; what is left when the application ends goes
// before the application does.
class TileReaper : public QObject
{
public:
    static constexpr int kTurnMilliseconds = 8;

    static void take(const std::vector<QWidget*>& tiles)
    {
        if (tiles.empty()) {
            return;
        }
        if (_instance == nullptr) {
            _instance = new TileReaper;
            qAddPostRoutine([] {
                delete _instance;
                _instance = nullptr;
            });
        }
        for (QWidget* tile : tiles) {
            // The same font and palette as before: nothing for the tile's widgets to redo.
            tile->setParent(&_instance->_holder);
            _instance->_waiting.push_back(tile);
        }
        _instance->_timer.start();
    }

private:
    TileReaper()
    {
        _timer.setInterval(0);
        connect(&_timer, &QTimer::timeout, this, &TileReaper::deleteSome);
    }

    void deleteSome()
    {
        QElapsedTimer turn;
        turn.start();
        while (!_waiting.empty() && turn.elapsed() < kTurnMilliseconds) {
            delete _waiting.front();
            _waiting.pop_front();
        }
        if (_waiting.empty()) {
            _timer.stop();
        }
    }

    static inline TileReaper* _instance = nullptr;
    QWidget _holder;  // deletes what is still waiting
    std::deque<QWidget*> _waiting;
    QTimer _timer;
};

}  // namespace

// Tells the explorer, from the HDF5 thread, that every tile's read has ended, or that the
// library is free again after a read that held it; null once the explorer goes.
struct DataExplorer::SettleNotice
{
    std::mutex mutex;
    DataExplorer* explorer = nullptr;

    void send()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (explorer != nullptr) {
            QMetaObject::invokeMethod(explorer, &DataExplorer::tilesSettled, Qt::QueuedConnection);
        }
    }
    void sendFree()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (explorer != nullptr) {
            QMetaObject::invokeMethod(explorer, &DataExplorer::readHeldAgain, Qt::QueuedConnection);
        }
    }
};

DisplayWidget::DisplayWidget(DisplayWidgetData data, TileSize* tileSize, QWidget* parent)
    : QWidget(parent), _displayWidgetData(std::move(data))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _graph = new GraphWidget(_displayWidgetData.graphData, tileSize, this);
    layout->addWidget(_graph);
    connect(_graph, &GraphWidget::snackBarRequested, this, &DisplayWidget::snackBarRequested);
    resize(tileSize->size());
}

DataExplorer::DataExplorer(const QString& path, QWidget* parent)
    : QWidget(parent),
      _path(path),
      _settle(std::make_shared<SettleNotice>()),
      _pages(new QStackedLayout(this)),
      _loading(createLoadingIdicator(QStringLiteral("Dowloading data ..."), this)),
      _error(new MessageLabel(this)),
      _scroll(new QScrollArea(this)),
      _grid(new TileGrid(_tileSize))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _settle->explorer = this;
    _error->setAlignment(Qt::AlignCenter);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_grid);
    connect(_grid, &TileGrid::viewChanged, this, &DataExplorer::showTilesInView);
    _pages->addWidget(_loading);
    _pages->addWidget(_error);
    _pages->addWidget(_scroll);
    _pages->setCurrentWidget(_loading);

    picturePathMark("explorer: made");
    connect(&_listing, &QFutureWatcher<std::vector<DisplayWidgetData>>::finished, this,
            &DataExplorer::listingArrived);
    _freeListener =
        H5Thread::instance().addFreeListener([settle = _settle] { settle->sendFree(); });
    connect(&_check, &QFutureWatcher<void>::finished, this, &DataExplorer::checkEnded);
    _dataLoader = std::make_unique<ExplorerFileReader>(path.toStdString());
    _listing.setFuture(_dataLoader->tiles());
    _check.setFuture(_dataLoader->checked());
}

DataExplorer::~DataExplorer()
{
    H5Thread::instance().removeFreeListener(_freeListener);
    {
        const std::lock_guard<std::mutex> lock(_settle->mutex);
        _settle->explorer = nullptr;
    }
    // The graphs' runners close before the reader stops the reads; the tiles themselves go in
    // parts, later.
    _listing.disconnect(this);
    _check.disconnect(this);
    std::vector<QWidget*> made;
    for (DisplayWidget* tile : _tiles) {
        if (tile != nullptr) {
            tile->graphWidget()->stop();
            made.push_back(tile);
        }
    }
    TileReaper::take(made);
    delete _scroll;
    _tiles.clear();
    // Each tile's values, tens of thousands of arrays for a large file, are freed off the
    // window's thread.
    auto data = std::make_shared<std::vector<DisplayWidgetData>>(std::move(_tileData));
    QThreadPool::globalInstance()->start([data] { data->clear(); });
}

QString DataExplorer::setupError() const
{
    return _pages->currentWidget() == _error ? _error->text() : QString();
}

QString DataExplorer::setupErrorToolTip() const
{
    return _pages->currentWidget() == _error ? _error->toolTip() : QString();
}

std::size_t DataExplorer::settledTiles() const
{
    return static_cast<std::size_t>(
        std::count_if(_tileData.begin(), _tileData.end(),
                      [](const DisplayWidgetData& d) { return d.graphData.isFinished(); }));
}

DisplayWidget* DataExplorer::scrollToTile(std::size_t index)
{
    if (index >= _tiles.size()) {
        return nullptr;
    }
    // The scroll range follows the grid's height, which the scroll area takes in on its next turn.
    QCoreApplication::sendPostedEvents(_scroll->viewport(), QEvent::LayoutRequest);
    const QRect cell = _grid->cell(index);
    _scroll->ensureVisible(cell.center().x(), cell.center().y(),
                           cell.width() / 2 + ExplorerGrid::kPadding,
                           cell.height() / 2 + ExplorerGrid::kPadding);
    showTilesInView();
    return _tiles[index];
}

void DataExplorer::listingArrived()
{
    if (_ready) {
        return;
    }
    picturePathMark("explorer: listing arrived");
    QFuture<std::vector<DisplayWidgetData>> listing = _listing.future();
    _ready = true;
    if (listing.resultCount() == 0) {
        std::exception_ptr failure;
        try {
            listing.waitForFinished();  // rethrows the reader's failure
        } catch (...) {
            failure = std::current_exception();
            _listingHeld = isLibraryHeld(failure);
        }
        showSetupFailure(failure);
        readIfFreeAlready();
        return;
    }
    // A copy: taking the result would reset the shared state, and the reader's promise, let go
    // on the HDF5 thread a moment later, then finishes it again as cancelled (a second
    // "finished" that failed the explorer).
    _tileData = listing.result();
    _tiles.assign(_tileData.size(), nullptr);
    if (!_tileData.empty()) {
        // The reads are queued by now and the thread runs them in order, so this runs after the
        // last: one notice for all tiles instead of an event (or a continuation) for each.
        H5Thread::instance().post([settle = _settle] { settle->send(); },
                                  H5Thread::Priority::normal,
                                  [settle = _settle](std::exception_ptr) { settle->send(); });
    }
    _grid->setTileCount(_tileData.size());
    _pages->setCurrentWidget(_scroll);
    // The tiles in view exist by the time the host hears of them.
    QCoreApplication::sendPostedEvents(_scroll->viewport(), QEvent::LayoutRequest);
    showTilesInView();
    picturePathMark("explorer: tiles in view made");
    emit tilesReady();
    if (_tileData.empty()) {
        emit tilesSettled();
    }
    readIfFreeAlready();
    checkEnded();
}

void DataExplorer::readIfFreeAlready()
{
    // The library may have been freed before this explorer could act on it.
    if (!H5Thread::instance().libraryHeld()) {
        readHeldAgain();
    }
}

void DataExplorer::readHeldAgain()
{
    if (!_ready) {
        return;
    }
    if (_listingHeld) {
        // The file was not even listed: it is opened again, as when the explorer was made.
        _listingHeld = false;
        _ready = false;
        _pages->setCurrentWidget(_loading);
        _dataLoader = std::make_unique<ExplorerFileReader>(_path.toStdString());
        _listing.setFuture(_dataLoader->tiles());
        _check.setFuture(_dataLoader->checked());
        return;
    }
    const auto again = _dataLoader->readHeldAgain();
    if (again.empty()) {
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    for (const auto& [index, graphData] : again) {
        _tileData[index].graphData = graphData;
        DisplayWidget*& tile = _tiles[index];
        if (tile == nullptr) {
            continue;  // made with its new data when it comes into view
        }
        // It shows only why its read was given up: made anew for the new read.
        if (focus != nullptr && tile->isAncestorOf(focus)) {
            _scroll->setFocus(Qt::OtherFocusReason);
        }
        const bool hidden = tile->isHidden();
        _grid->forget(tile);
        delete tile;
        tile = makeTile(index);
        if (hidden) {
            tile->hide();
        }
    }
    showTilesInView();
    H5Thread::instance().post([settle = _settle] { settle->send(); }, H5Thread::Priority::normal,
                              [settle = _settle](std::exception_ptr) { settle->send(); });
}

void DataExplorer::showSetupFailure(std::exception_ptr failure)
{
    const std::string path = _path.toStdString();
    Sentence message("The file ", Quoted{path}, " could not be read.");
    if (failure) {
        const Sentence reason = failureSentence(failure);
        // The reader's own words mostly quote the path already.
        message = reason.quotes(path)
                      ? Sentence("The file could not be read: ", reason)
                      : Sentence("The file ", Quoted{path}, " could not be read: ", reason);
    }
    _error->setMessage(shownText(message), wholeText(message));
    _pages->setCurrentWidget(_error);
    emit setupFailed(_error->text());
}

void DataExplorer::checkEnded()
{
    // Before the listing, a failed check fails the listing itself.
    if (!_ready || _pages->currentWidget() == _error || !_check.isFinished()) {
        return;
    }
    try {
        _check.future().waitForFinished();  // rethrows the check's failure
    } catch (...) {
        showSetupFailure(std::current_exception());
    }
}

void DataExplorer::showTilesInView()
{
    // A hidden explorer has nothing in view; its grid looks again when it is shown.
    if (!_ready || !_grid->isVisible()) {
        return;
    }
    const ExplorerGrid::Range view = _grid->tilesInView();
    const int top = _scroll->verticalScrollBar()->value();
    // Only a scroll passes over tiles; those a new size brings into view are to be seen at once.
    if (!_shown.empty() && top != _shownTop &&
        (view.first != _shown.first || view.last != _shown.last)) {
        GraphWidget::viewMoved();
    }
    for (std::size_t i = _shown.first; i < _shown.last; ++i) {
        if (!view.contains(i)) {
            letGoOf(i);
        }
    }
    for (std::size_t i = view.first; i < view.last; ++i) {
        DisplayWidget*& tile = _tiles[i];
        if (tile == nullptr) {
            tile = makeTile(i);
        }
        if (tile->isHidden()) {
            tile->show();
        }
    }
    _shown = view;
    _shownTop = top;
}

DisplayWidget* DataExplorer::makeTile(std::size_t index)
{
    auto* tile = new DisplayWidget(_tileData[index], &_tileSize, _grid);
    connect(tile, &DisplayWidget::snackBarRequested, this, &DataExplorer::snackBarRequested);
    _grid->place(tile, index);
    return tile;
}

void DataExplorer::letGoOf(std::size_t index)
{
    DisplayWidget*& tile = _tiles[index];
    // Hiding the focus would hand it on, and the scroll area scrolls to wherever it went.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && tile->isAncestorOf(focus)) {
        _scroll->setFocus(Qt::OtherFocusReason);
    }
    if (tile->graphWidget()->graph() != nullptr) {
        tile->hide();
        return;
    }
    // Nothing of the user's in it yet: made again when it comes back.
    _grid->forget(tile);
    delete tile;
    tile = nullptr;
}

}  // namespace sorvan::plot
