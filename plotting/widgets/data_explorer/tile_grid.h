#pragma once

#include <cstddef>
#include <unordered_map>

#include <QTimer>
#include <QWidget>

#include "plotting/core/data_explorer/explorer_grid.h"

namespace sorvan::plot {

class TileSize;

// The explorer's scrolled content: as tall as the grid of all its tiles needs at its width, but
// holding only the tiles that were made. It has no layout, so nothing a tile does inside lays out
// the others: a tile is put in its cell once when it is made, and the made tiles are moved again
// only for a new width (one pass over them).
//
// viewChanged() follows, once per turn of the event loop, whenever the part of the grid in its
// parent's view may have changed (a scroll, a new size of the grid or of its parent, the grid
// shown).
class TileGrid : public QWidget
{
    Q_OBJECT

public:
    explicit TileGrid(TileSize& tileSize, QWidget* parent = nullptr);

    void setTileCount(std::size_t count);
    std::size_t tileCount() const noexcept { return _count; }
    // The grid at the present width.
    ExplorerGrid grid() const { return explorerGrid(width()); }

    // Puts a made tile in its cell, now and for every later width; forget() it before it goes.
    void place(QWidget* tile, std::size_t index);
    void forget(QWidget* tile);
    // The tiles whose cells meet the part of the grid its parent shows.
    ExplorerGrid::Range tilesInView() const;
    // The rectangle of tile `index` at the present width.
    QRect cell(std::size_t index) const;

    // For the tests: passes over the made tiles for a new width, and tiles put in a cell (one by
    // one or in passes) so far.
    int layoutPasses() const noexcept { return _passes; }
    std::size_t placements() const noexcept { return _placements; }

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

signals:
    void viewChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TileSize& _tileSize;
    std::size_t _count = 0;
    std::unordered_map<QWidget*, std::size_t> _placed;  // tile -> index
    QTimer _viewCheck;
    int _passes = 0;
    std::size_t _placements = 0;
};

}  // namespace sorvan::plot
