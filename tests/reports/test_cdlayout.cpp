// The CD inserts' grids: thumbnails per side, outer rows, cells and text bands.
#include "reports/cdlayout.h"

#include <gtest/gtest.h>

TEST(CdLayout, AutoTakesTheSmallestSideThatHoldsTheImages) {
    const CdOptions all;
    CdOptions noOuter;
    noOuter.outer = false;
    CdOptions frontOnly;
    frontOnly.back = false;
    frontOnly.albumName = frontOnly.mediaLabel = false;
    struct Case {
        int images;
        CdOptions options;
        int n;
    } cases[] = {
        {30, all, 4}, // n = 3 holds 6 + 9 + 9 = 24; n = 4 holds 12 + 16 + 16 = 44
        {24, all, 3},     {25, all, 4},     {1000, all, 11}, // more than the largest grids hold
        {18, noOuter, 3}, {19, noOuter, 4}, {18, frontOnly, 3}, {19, frontOnly, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CdLayout::autoSide(c.images, c.options), c.n) << c.images;
}

TEST(CdLayout, OuterRowsGiveWayToTheTexts) {
    CdOptions both, one, none;
    one.mediaLabel = false;
    none.albumName = none.mediaLabel = false;
    EXPECT_EQ(CdLayout::outerRows(9, both), 8);
    EXPECT_EQ(CdLayout::outerRows(10, both), 8);
    EXPECT_EQ(CdLayout::outerRows(10, one), 9);
    EXPECT_EQ(CdLayout::outerRows(10, none), 10);
    EXPECT_EQ(CdLayout::fixedSide(0), 7);
    EXPECT_EQ(CdLayout::fixedSide(8), 11);
}

TEST(CdLayout, GridsAreCentredInTheirPanelsAndTextsInTheFreeBands) {
    const CdOptions all;
    const CdLayout c = CdLayout::make(4, all);
    EXPECT_NEAR(c.fc, 11.7 / 4, 1e-12);
    EXPECT_NEAR(c.bc, 11.45 / 4, 1e-12);
    // The inner front grid is centred in its 12.1 by 12 panel.
    EXPECT_NEAR(c.hx + 4 * c.fc + c.hx, 12.1, 1e-9);
    EXPECT_NEAR(c.fy + 4 * c.fc + c.fy, 12.0, 1e-9);
    // The back grid sits between the spines (0.6 from each side of 15).
    EXPECT_NEAR(c.bx - 0.6 + 4 * c.bc + (c.bx - 0.6), 13.8, 1e-9);
    // Album name above and media label below the outer grid, each centred in its band.
    const double gh = c.ro * c.fc;
    EXPECT_NEAR(c.uy + gh + c.uy, 12.0, 1e-9);
    EXPECT_NEAR(c.ya - CdLayout::t / 2, c.uy / 2, 1e-9);
    EXPECT_NEAR(c.ym - CdLayout::t / 2, gh + c.uy + c.uy / 2, 1e-9);
    EXPECT_EQ(c.outerCells(), 12);
    EXPECT_EQ(c.innerCells(all), 16);
    CdOptions noOuter;
    noOuter.outer = false;
    const CdLayout d = CdLayout::make(5, noOuter);
    EXPECT_EQ(d.outerCells(), 0);
    EXPECT_NEAR(d.ya, 6 - 2 * CdLayout::t, 1e-12);
    EXPECT_NEAR(d.ym, 6 + 4 * CdLayout::t, 1e-12);
}
