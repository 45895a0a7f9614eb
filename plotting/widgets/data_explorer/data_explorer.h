#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include "plotting/core/data_explorer/display_widget_data.h"
#include "plotting/core/data_explorer/explorer_grid.h"
#include "plotting/core/data_explorer/tile_size.h"

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace sorvan::plot {

class ExplorerFileReader;
class GraphWidget;
class MessageLabel;
class TileGrid;

// One tile of the explorer: the graph of one plottable dataset, in a box of the explorer's
// shared tile size (the grid places it). Made when it first comes into view.
class DisplayWidget : public QWidget
{
    Q_OBJECT

public:
    DisplayWidget(DisplayWidgetData data, TileSize* tileSize, QWidget* parent = nullptr);

    const DisplayWidgetData& displayWidgetData() const noexcept { return _displayWidgetData; }
    GraphWidget* graphWidget() const noexcept { return _graph; }

signals:
    void snackBarRequested(const QString& text, int milliseconds);

private:
    DisplayWidgetData _displayWidgetData;
    GraphWidget* _graph;
};

// The plots of one HDF5 data file: one tile per plottable dataset of its root group (those with
// dimension scales), the other datasets first and the "RAW" ones last, each run in name order,
// in a vertically scrolling grid of as many 600 px columns as its width holds.
//
// For the plots panel that hosts it:
// - Make it with the local path of the file and let it fill the room below the header: it
//   expands in both directions, needs no minimum size, and scrolls vertically; the tiles follow
//   its width.
// - The file is opened and read when it is made, on the one HDF5 thread of the program (reads
//   of large files do not block the window). "Dowloading data ..." shows until the file has been
//   opened; then each tile shows it until its dataset has been read and its graph built.
// - tilesReady() follows once the file is listed (no tiles for a file without plottable
//   datasets), tilesSettled() once every tile's data have arrived or failed. setupFailed(message)
//   follows instead when the file cannot be opened or its root datasets not listed, or when the
//   walk of its structure in a child process (ExplorerFileReader) ends badly, also once the
//   tiles show (the tiles it had not passed are not read); the explorer
//   then shows the message in place of the grid, with the file's path cut in the middle to fit
//   and whole in its tool tip. No message, however long its names, makes it wider.
// - A file may hold tens of thousands of datasets, so the window's work follows what is in
//   view: a tile is made when it comes into view, and its graph is built while it is in view and
//   the scrolling has come to rest; a tile that leaves the view is hidden and keeps its graph,
//   or goes while it has none (it is made again when it comes back).
// - snackBarRequested(text, milliseconds) carries every short message of its graphs (copies of
//   a plot or of a value, "Graph copied to clipboard."); the host shows it as a snack bar.
// - A read given up because an earlier one, stuck in the library, held it is read again (the
//   listing or the tile) once the library is free; until then its tile or the explorer says why.
// - Deleting it (closing the tab) stops the reads that have not started, closes the file, and
//   drops every result still on its way.
class DataExplorer : public QWidget
{
    Q_OBJECT

public:
    explicit DataExplorer(const QString& path, QWidget* parent = nullptr);
    ~DataExplorer() override;

    const QString& path() const noexcept { return _path; }
    // Whether the file is listed (or the set-up failed).
    bool isReady() const noexcept { return _ready; }
    // The failure of the set-up, empty while there is none; its tool tip has it whole.
    QString setupError() const;
    QString setupErrorToolTip() const;

    TileSize& tileSize() noexcept { return _tileSize; }
    const std::vector<DisplayWidgetData>& tileData() const noexcept { return _tileData; }
    // One entry per tile, in tile order: null unless the tile is in view or has its graph.
    const std::vector<DisplayWidget*>& tiles() const noexcept { return _tiles; }
    // Tiles whose data have arrived or failed so far (a count over all tiles).
    std::size_t settledTiles() const;
    // Scrolls tile `index` into view and gives it, made; null while the explorer is not shown.
    DisplayWidget* scrollToTile(std::size_t index);

    QScrollArea* scrollArea() const noexcept { return _scroll; }
    TileGrid* grid() const noexcept { return _grid; }

signals:
    void tilesReady();
    void tilesSettled();
    void setupFailed(const QString& message);
    void snackBarRequested(const QString& text, int milliseconds);

private:
    struct SettleNotice;

    void listingArrived();
    // Reads again what was given up because a stuck read held the library, now that it is free.
    void readHeldAgain();
    // The same for what was given up before the listing arrived, should the library be free by
    // then (its notice came before).
    void readIfFreeAlready();
    // The check of the file's structure ended; a failure past the listing replaces the grid.
    void checkEnded();
    void showSetupFailure(std::exception_ptr failure);
    void showTilesInView();
    DisplayWidget* makeTile(std::size_t index);
    // A tile that left the view: hidden, or deleted while it has no graph.
    void letGoOf(std::size_t index);

    QString _path;
    TileSize _tileSize;
    std::unique_ptr<ExplorerFileReader> _dataLoader;
    QFutureWatcher<std::vector<DisplayWidgetData>> _listing;
    QFutureWatcher<void> _check;
    std::vector<DisplayWidgetData> _tileData;
    std::vector<DisplayWidget*> _tiles;
    std::shared_ptr<SettleNotice> _settle;
    // The tiles shown at the last look at the view, and the scroll position then.
    ExplorerGrid::Range _shown;
    int _shownTop = 0;
    QStackedLayout* _pages;
    QWidget* _loading;
    MessageLabel* _error;
    QScrollArea* _scroll;
    TileGrid* _grid;
    bool _ready = false;
    bool _listingHeld = false;  // the listing was given up because the library was held
    std::uint64_t _freeListener = 0;
};

}  // namespace sorvan::plot
