/*
 * Places the explorer's tiles in a fixed grid. explorerGrid derives the column count and tile
 * width from a width. tilePosition, contentHeight and tilesIn then use that tile size with the
 * shared padding and spacing to place tiles row by row, size the content and find the tiles a
 * vertical span reaches.
 */
#include "plotting/core/data_explorer/explorer_grid.h"

#include <algorithm>

namespace sorvan::plot {

ExplorerGrid explorerGrid(int width)
{
    ExplorerGrid grid;
    grid.columns = std::max(1, width / ExplorerGrid::kColumnWidth);
    // For example, width 1300 gives 2 columns and 1300 − 20 − 50 = 1230 px free, so each tile is
    // 615 px wide.
    const int free =
        width - ExplorerGrid::kSpacing * (grid.columns - 1) - 2 * ExplorerGrid::kPadding;
    grid.tileSize = QSize(std::max(0, free / grid.columns), ExplorerGrid::kTileHeight);
    return grid;
}

QPoint ExplorerGrid::tilePosition(int index) const
{
    const int row = index / columns;
    const int column = index % columns;
    return {kPadding + column * (tileSize.width() + kSpacing),
            kPadding + row * (tileSize.height() + kSpacing)};
}

int ExplorerGrid::contentHeight(int tileCount) const
{
    if (tileCount <= 0) {
        return 2 * kPadding;
    }
    // Ceiling division: 3 tiles in 2 columns make 2 rows, so the height is 50 + 900 + 20 = 970 px.
    const int rows = (tileCount + columns - 1) / columns;
    return 2 * kPadding + rows * tileSize.height() + (rows - 1) * kSpacing;
}

ExplorerGrid::Range ExplorerGrid::tilesIn(int top, int bottom, std::size_t tileCount) const
{
    // Row r covers [kPadding + r * pitch, kPadding + r * pitch + height).
    const long long pitch = static_cast<long long>(tileSize.height()) + kSpacing;
    // Rounds toward minus infinity, since a span above the first row gives negative numerators.
    const auto floorDiv = [](long long a, long long b) {
        return a >= 0 ? a / b : -((-a + b - 1) / b);
    };
    const long long firstRow = std::max(
        0LL, floorDiv(static_cast<long long>(top) - kPadding - tileSize.height(), pitch) + 1);
    const long long endRow =
        std::max(0LL, floorDiv(static_cast<long long>(bottom) - kPadding - 1, pitch) + 1);
    Range range;
    const auto cols = static_cast<std::size_t>(columns);
    range.first = std::min(tileCount, static_cast<std::size_t>(firstRow) * cols);
    // The max keeps last at or above first, so a span that falls between rows yields an empty
    // range.
    range.last = std::min(tileCount, static_cast<std::size_t>(std::max(firstRow, endRow)) * cols);
    return range;
}

}  // namespace sorvan::plot
