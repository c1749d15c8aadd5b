/*
 * Checks the geometry helpers used when painting: which tile indices cover the control for a
 * tiling mode, which tiles are mirrored, where the progress clocks go in the picture box, and
 * where their hands end.
 */
#include "imageui/PGPaintGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(PGPaintGeometry, TileRanges) {
    const struct {
        TTiling tiling;
        TRect r;
        int cw, ch;
        TPGTileRange want;
    } cases[] = {
        {tNone, Rect(10, 10, 110, 60), 300, 200, {0, 0, 0, 0}},
        {tRepeat, Rect(10, 10, 110, 60), 300, 200, {-1, 2, -1, 3}},
        {tRepeat, Rect(0, 0, 300, 200), 300, 200, {0, 0, 0, 0}},
        {tMirror, Rect(-40, -40, 60, 10), 300, 200, {0, 3, 0, 4}},
        // An empty picture box has no tiles at all (no division by zero).
        {tRepeat, Rect(10, 10, 10, 60), 300, 200, {0, -1, 0, -1}},
        {tNone, Rect(10, 10, 110, 10), 300, 200, {0, -1, 0, -1}},
    };
    for (const auto& c : cases) {
        const TPGTileRange t = TileRange(c.tiling, c.r, c.cw, c.ch);
        EXPECT_EQ(t.FirstCol, c.want.FirstCol);
        EXPECT_EQ(t.LastCol, c.want.LastCol);
        EXPECT_EQ(t.FirstRow, c.want.FirstRow);
        EXPECT_EQ(t.LastRow, c.want.LastRow);
    }
}

TEST(PGPaintGeometry, TileFlipsFollowParityAlsoForNegativeIndices) {
    // Tile -1 is odd, so it is flipped on both axes.
    auto f = TileFlips(tMirror, -1, -1, false, false);
    EXPECT_TRUE(f.Horizontal);
    EXPECT_TRUE(f.Vertical);
    f = TileFlips(tMirrorHorizontal, -1, 3, false, false);
    EXPECT_TRUE(f.Horizontal);
    EXPECT_FALSE(f.Vertical);
    // Column 2 is even, but the control's own horizontal flip is toggled in anyway; odd row 1
    // mirrors vertically.
    f = TileFlips(tMirrorVertical, 2, 1, true, false); // the control's own flip toggles back
    EXPECT_TRUE(f.Horizontal);
    EXPECT_TRUE(f.Vertical);
    f = TileFlips(tRepeat, 1, 1, false, true);
    EXPECT_FALSE(f.Horizontal);
    EXPECT_TRUE(f.Vertical);
}

TEST(PGPaintGeometry, ClockCountDependsOnThePictureBox) {
    EXPECT_TRUE(ClockPositions(Rect(0, 0, 20, 50), true).empty());
    ASSERT_EQ(ClockPositions(Rect(0, 0, 100, 100), true).size(), 1u);
    // A single clock sits at (43, 43), 7 pixels back from the centre (50, 50) of a 100 x 100 box.
    EXPECT_EQ(ClockPositions(Rect(0, 0, 100, 100), true)[0], Point(43, 43));
    const auto five = ClockPositions(Rect(10, 20, 111, 121), true);
    ASSERT_EQ(five.size(), 5u);
    // The corner clocks sit 5 pixels inside the box corner; false asks for the centre clock only.
    EXPECT_EQ(five[1], Point(15, 25));
    EXPECT_EQ(five[4], Point(91, 101));
    EXPECT_EQ(ClockPositions(Rect(10, 20, 111, 121), false).size(), 1u);
}

TEST(PGPaintGeometry, ClockHands) {
    // Centre (7, 7). 0 %: both at twelve. 25 %: minute at three. 100 % of step 1: the minute hand
    // made a full turn, the hour hand a twelfth (sin 30 deg x 6 = 3, cos 30 deg x 6 = 5.196).
    const struct {
        int step, percent;
        TPoint hour, minute;
    } cases[] = {
        {1, 0, {7, 1}, {7, 0}},
        {1, 25, {8, 1}, {14, 7}},
        {1, 50, {9, 1}, {7, 14}},
        {1, 100, {10, 2}, {7, 0}},
        {3, 0, {12, 4}, {7, 0}},
    };
    for (const auto& c : cases) {
        const auto h = ClockHands(Point(0, 0), c.step, c.percent);
        EXPECT_EQ(h.Hour, c.hour) << c.step << " " << c.percent;
        EXPECT_EQ(h.Minute, c.minute) << c.step << " " << c.percent;
    }
}

} // namespace
