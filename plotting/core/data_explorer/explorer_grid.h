#pragma once

#include <cstddef>

#include <QPoint>
#include <QSize>

namespace sorvan::plot {

// The data explorer's grid: as many 600 px columns as the width holds (at least one), 25 px of
// space on every side and 20 px between cells, every cell exactly one tile.
struct ExplorerGrid
{
    static constexpr int kColumnWidth = 600;
    static constexpr int kPadding = 25;
    static constexpr int kSpacing = 20;
    static constexpr int kTileHeight = 450;

    int columns = 1;
    QSize tileSize;

    // The top-left corner of tile `index` (row by row).
    QPoint tilePosition(int index) const;
    // The height that holds `tileCount` tiles with the padding above and below.
    int contentHeight(int tileCount) const;
    // The tiles, of `tileCount`, whose cells meet the rows [top, bottom) of the grid: whole rows,
    // as every column is in view.
    struct Range
    {
        std::size_t first = 0;
        std::size_t last = 0;  // one past
        bool contains(std::size_t index) const { return index >= first && index < last; }
        bool empty() const { return first >= last; }
    };
    Range tilesIn(int top, int bottom, std::size_t tileCount) const;
};

// The size every tile has before the first layout.
inline constexpr QSize kInitialTileSize{500, 400};

// The grid for the width available to the explorer; the tile width is never negative, also for
// the tiny widths of a first layout.
ExplorerGrid explorerGrid(int width);

}  // namespace sorvan::plot
