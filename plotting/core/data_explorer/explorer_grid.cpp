#include "plotting/core/data_explorer/explorer_grid.h"

#include <algorithm>

namespace sorvan::plot {

ExplorerGrid explorerGrid(int width)
{
    ExplorerGrid grid;
    grid.columns = std::max(1, width / ExplorerGrid::kColumnWidth);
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
    const int rows = (tileCount + columns - 1) / columns;
    return 2 * kPadding + rows * tileSize.height() + (rows - 1) * kSpacing;
}

}  // namespace sorvan::plot
