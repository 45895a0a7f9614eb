#include "plotting/core/data_explorer/explorer_grid.h"

#include <gtest/gtest.h>

namespace plot = sorvan::plot;

namespace {

struct GridCase
{
    int width;
    int columns;
    int tileWidth;
};

class ExplorerGridTable : public ::testing::TestWithParam<GridCase>
{
};

TEST_P(ExplorerGridTable, ColumnsAndTileSize)
{
    const GridCase& c = GetParam();
    const plot::ExplorerGrid grid = plot::explorerGrid(c.width);
    EXPECT_EQ(grid.columns, c.columns) << c.width;
    EXPECT_EQ(grid.tileSize, QSize(c.tileWidth, 450)) << c.width;
}

INSTANTIATE_TEST_SUITE_P(Widths, ExplorerGridTable,
                         ::testing::Values(GridCase{1890, 3, 600}, GridCase{1200, 2, 565},
                                           GridCase{500, 1, 450}, GridCase{1199, 1, 1149},
                                           GridCase{600, 1, 550}, GridCase{2400, 4, 572},
                                           // First layouts of a window still opening.
                                           GridCase{50, 1, 0}, GridCase{49, 1, 0},
                                           GridCase{1, 1, 0}, GridCase{0, 1, 0}));

TEST(ExplorerGrid, CellsOfTheTileSizeWithPaddingAndSpacing)
{
    const plot::ExplorerGrid grid = plot::explorerGrid(1890);
    EXPECT_EQ(grid.tilePosition(0), QPoint(25, 25));
    EXPECT_EQ(grid.tilePosition(2), QPoint(1265, 25));
    EXPECT_EQ(grid.tilePosition(4), QPoint(645, 495));
    // The last cell ends 25 px before the right edge.
    EXPECT_EQ(grid.tilePosition(2).x() + grid.tileSize.width() + 25, 1890);
    EXPECT_EQ(grid.contentHeight(0), 50);
    EXPECT_EQ(grid.contentHeight(3), 500);
    EXPECT_EQ(grid.contentHeight(4), 970);
}

TEST(ExplorerGrid, InitialTileSize)
{
    EXPECT_EQ(plot::kInitialTileSize, QSize(500, 400));
}

}  // namespace
