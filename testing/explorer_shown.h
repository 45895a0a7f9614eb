#pragma once

// Header only, for tests and benchmarks that link the plot views.

#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/graph_widget/graph_widget.h"

namespace sorvan::testkit {

// Whether an explorer shows what it will show without scrolling: every tile's data have arrived
// or failed, and each tile in view (tiles are made once they come into view) shows its graph or
// its error.
inline bool explorerShown(const plot::DataExplorer& explorer)
{
    if (!explorer.isReady() || explorer.settledTiles() < explorer.tileData().size()) {
        return false;
    }
    bool anyInView = explorer.tileData().empty();
    for (const plot::DisplayWidget* tile : explorer.tiles()) {
        if (tile == nullptr || !tile->isVisible()) {
            continue;
        }
        anyInView = true;
        if (tile->graphWidget()->isLoading()) {
            return false;
        }
    }
    return anyInView;
}

}  // namespace sorvan::testkit
