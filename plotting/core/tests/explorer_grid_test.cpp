/*
 * Checks the explorer's tile grid at fixed widths: explorerGrid(width) picks a column count and a
 * tile width, with the height fixed at 450. The grid then gives each tile's top-left corner, the
 * content height for a number of tiles, and the half-open range of tiles a vertical view overlaps.
 * The cases agree with 25 px of padding around the grid and 20 px between tiles.
 */
#include "plotting/core/data_explorer/explorer_grid.h"

#include <string>

#include <gtest/gtest.h>

namespace plot = sorvan::plot;

namespace {

struct GridCase
{
    int width;
    int columns;
    int tileWidth;
};
// Names the case in test lists.
void PrintTo(const GridCase& c, std::ostream* os)
{
    *os << c.width << " px";
}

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

// The tile width fills the row. For 1890, 1890 - 2 * 25 - 2 * 20 = 1800 over 3 columns gives 600.
// For 2400, 2400 - 50 - 60 = 2290 over 4 columns gives 572 after truncation. Widths of 50 or less
// leave a tile width of 0.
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
    // Tile 4 sits in row 1, column 1: x = 25 + 600 + 20 = 645 and y = 25 + 450 + 20 = 495.
    EXPECT_EQ(grid.tilePosition(4), QPoint(645, 495));
    // The last cell ends 25 px before the right edge.
    EXPECT_EQ(grid.tilePosition(2).x() + grid.tileSize.width() + 25, 1890);
    EXPECT_EQ(grid.contentHeight(0), 50);
    EXPECT_EQ(grid.contentHeight(3), 500);
    // Four tiles take two rows, 2 * 450 + 20 + 50 = 970; no tiles still take the 50 px of padding.
    EXPECT_EQ(grid.contentHeight(4), 970);
}

struct SpanCase
{
    const char* what;
    int width;
    int top;
    int bottom;
    std::size_t first;
    std::size_t last;
};
void PrintTo(const SpanCase& c, std::ostream* os)
{
    *os << c.what;
}

class ExplorerGridSpans : public ::testing::TestWithParam<SpanCase>
{
};

// Rows are 450 high from 25 on, 470 apart; 7 tiles.
TEST_P(ExplorerGridSpans, TilesInAViewOfTheGrid)
{
    const SpanCase& c = GetParam();
    const plot::ExplorerGrid grid = plot::explorerGrid(c.width);
    const plot::ExplorerGrid::Range range = grid.tilesIn(c.top, c.bottom, 7);
    EXPECT_EQ(range.first, c.first) << c.what;
    EXPECT_EQ(range.last, c.last) << c.what;
}

// Ranges are half open, and the view's bottom pixel is excluded. Row 1 starts at 495, so a view
// ending at 495 holds only tiles 0 and 1, and a view inside the gap 475..495 yields the empty
// range {2, 2}.
INSTANTIATE_TEST_SUITE_P(
    Views, ExplorerGridSpans,
    ::testing::Values(SpanCase{"the top of two columns", 1200, 0, 900, 0, 4},
                      SpanCase{"the first pixel of the second row", 1200, 0, 496, 0, 4},
                      SpanCase{"ending where the second row starts", 1200, 0, 495, 0, 2},
                      SpanCase{"starting on the first row's last pixel", 1200, 474, 480, 0, 2},
                      SpanCase{"inside the gap below the first row", 1200, 475, 495, 2, 2},
                      SpanCase{"the last row, with one tile", 1200, 1435, 1900, 6, 7},
                      SpanCase{"below the last tile", 1200, 2000, 2900, 7, 7},
                      SpanCase{"above the grid", 1200, -900, 0, 0, 0},
                      SpanCase{"one column, third to fifth row", 500, 1000, 2300, 2, 5},
                      SpanCase{"three columns, all", 1890, -100, 5000, 0, 7}));

TEST(ExplorerGrid, InitialTileSize)
{
    EXPECT_EQ(plot::kInitialTileSize, QSize(500, 400));
}

}  // namespace
