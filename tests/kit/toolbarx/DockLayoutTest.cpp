// Dock arithmetic as tables: rows of bars, the row under a point, the drop test and the
// work-area clamps.
#include "kit/toolbarx/DockLayout.h"

#include <gtest/gtest.h>

#include <string>

using namespace toolbarx;

namespace {

// One table row: the bars given to ArrangeDock, the dock's length, both flags, and the expected
// row, position and total thickness.
struct ArrangeCase {
    std::string name;
    std::vector<DockBar> bars;
    int clientLength;
    bool limitToOneRow;
    bool fixAlign;
    std::vector<std::pair<int, int>> rowPos; // expected row and placed position per bar
    // The whole dock's thickness over all rows; an empty dock gives 0, or 1 with fixAlign.
    int thickness;
};

class ArrangeDockTable : public ::testing::TestWithParam<ArrangeCase> {};

TEST_P(ArrangeDockTable, PlacesBars) {
    const ArrangeCase& c = GetParam();
    const DockArrangement a = ArrangeDock(c.bars, c.clientLength, c.limitToOneRow, c.fixAlign);
    ASSERT_EQ(a.Bars.size(), c.rowPos.size());
    for (size_t i = 0; i < c.rowPos.size(); ++i) {
        EXPECT_EQ(a.Bars[i].Row, c.rowPos[i].first) << "bar " << i;
        EXPECT_EQ(a.Bars[i].Pos, c.rowPos[i].second) << "bar " << i;
    }
    EXPECT_EQ(a.Thickness, c.thickness);
}

// Bars default to 22 thick and not full-size.
DockBar Bar(int row, int pos, int length, int thickness = 22, bool fullSize = false) {
    return DockBar{row, pos, length, thickness, fullSize};
}

// A row takes its thickest bar, at least 8, plus 4, so 22 gives 26 and 3 gives 12. Bars at 50, 0
// and 60 sort by position and pack to 0, 100 and 200. Two bars ending at 300 in a 250 dock slide
// back to 50 and 150, while three of 100 start at 0. A full-size bar takes row 0 alone and moves
// the rest down. With one row, the row-1 bar follows row 0's bars at 230.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrangeDockTable,
    ::testing::Values(
        ArrangeCase{"EmptyDockIsFlat", {}, 400, false, false, {}, 0},
        ArrangeCase{"EmptyDockWithFixAlignKeepsOnePixel", {}, 400, false, true, {}, 1},
        ArrangeCase{"TwoRowsOf22PixelButtons", {Bar(0, 0, 100), Bar(1, 0, 100)}, 400, false, false, {{0, 0}, {1, 0}},
                    52},
        ArrangeCase{"ThinBarsGetTheMinimumRow", {Bar(0, 0, 50, 3)}, 400, false, false, {{0, 0}}, 12},
        ArrangeCase{"RowIsAsThickAsItsThickestBar", {Bar(0, 0, 50, 22), Bar(0, 60, 50, 30)}, 400, false, false,
                    {{0, 0}, {0, 60}}, 34},
        ArrangeCase{"OverlappingBarsEndUpSideBySideInSortedOrder",
                    {Bar(0, 50, 100), Bar(0, 0, 100), Bar(0, 60, 30)}, 400, false, false,
                    {{0, 100}, {0, 0}, {0, 200}}, 26},
        ArrangeCase{"OverLongRowSlidesBackToTheEdge", {Bar(0, 100, 100), Bar(0, 200, 100)}, 250, false, false,
                    {{0, 50}, {0, 150}}, 26},
        ArrangeCase{"RowLongerThanTheDockClampsAtZero", {Bar(0, 0, 100), Bar(0, 0, 100), Bar(0, 0, 100)}, 250,
                    false, false, {{0, 0}, {0, 100}, {0, 200}}, 26},
        ArrangeCase{"FullSizeBarTakesARowAloneAndPushesLaterRowsDown",
                    {Bar(0, 0, 50), Bar(0, 60, 80, 22, true), Bar(1, 0, 50, 10)}, 400, false, false,
                    {{1, 0}, {0, 0}, {2, 0}}, 26 + 26 + 14},
        ArrangeCase{"FullSizeBarAloneStaysAndStartsAtZero", {Bar(0, 30, 80, 22, true)}, 400, false, false, {{0, 0}},
                    26},
        ArrangeCase{"LimitToOneRowKeepsTheRowOrder", {Bar(1, 0, 40), Bar(0, 0, 50), Bar(0, 200, 30)}, 400, true,
                    false, {{0, 230}, {0, 0}, {0, 200}}, 26},
        ArrangeCase{"EmptyRowsCloseUpWithoutGaps", {Bar(0, 0, 40), Bar(3, 0, 40), Bar(7, 0, 40)}, 400, false, false,
                    {{0, 0}, {1, 0}, {2, 0}}, 78},
        ArrangeCase{"NegativePositionSortsFirstAndPlacesAtZero", {Bar(0, 0, 40), Bar(0, -8, 50)}, 400, false, false,
                    {{0, 50}, {0, 0}}, 26}),
    [](const auto& info) { return info.param.name; });

TEST(ArrangeDock, FullSizeBarSpansTheDock) {
    const DockArrangement a = ArrangeDock({Bar(0, 0, 50, 22, true)}, 321, false, false);
    // A full-size bar is stretched to the dock's length, 321, and its thickness becomes the row's
    // 26.
    EXPECT_EQ(a.Bars[0].Length, 321);
    EXPECT_EQ(a.Bars[0].Thickness, 26);
}

TEST(ArrangeDock, RowsFollowEachOtherAcross) {
    // Each row starts where the previous one ends: 0, then 26 after the 22-thick row, then 26 + 34
    // = 60; RowThickness keeps the bare thicknesses, raising the 5 to 8.
    const DockArrangement a = ArrangeDock({Bar(0, 0, 50, 22), Bar(1, 0, 50, 30), Bar(2, 0, 50, 5)}, 300, false, false);
    EXPECT_EQ(a.Bars[0].Across, 0);
    EXPECT_EQ(a.Bars[1].Across, 26);
    EXPECT_EQ(a.Bars[2].Across, 60);
    EXPECT_EQ(a.RowThickness, (std::vector<int>{22, 30, 8}));
}

TEST(RowAt, ZonesOfFivePixelsAroundRowEdgesAskForNewRows) {
    // With rows 26 across, the edges lie at 26 and 52: points 22 to 31 and 48 to 57 give the lower
    // row with a new-row request, points up to 5 do so for row 0, and points past the last row,
    // even 1000, give row 2, one past the end; with no rows, 3 asks for a new row 0 and 10 does
    // not.
    const std::vector<int> rows{22, 22}; // each 26 across
    const std::vector<std::pair<int, RowAtPoint>> cases{
        {-3, {0, true}}, {5, {0, true}},  {6, {0, false}},   {21, {0, false}}, {22, {1, true}},
        {31, {1, true}}, {32, {1, false}}, {47, {1, false}}, {48, {2, true}},  {57, {2, true}},
        {58, {2, false}}, {1000, {2, false}}};
    for (const auto& [p, expected] : cases) EXPECT_EQ(RowAt(rows, p), expected) << "p = " << p;
    EXPECT_EQ(RowAt({}, 3), (RowAtPoint{0, true}));
    EXPECT_EQ(RowAt({}, 10), (RowAtPoint{0, false}));
}

TEST(DockTakesDrag, MarginsFollowTheGrabPoint) {
    const TRect top = Rect(0, 0, 400, 30);
    const TPoint window = Point(101, 21);
    const TPoint grab = Point(50, 10); // gx 16, gy 10
    // Each check builds the dragged outline at the cursor from the same grab point and window,
    // with a 100 by 30 outline.
    const auto takes = [&](TRect dock, bool empty, bool vertical, TPoint cursor) {
        return DockTakesDrag(dock, empty, vertical, cursor, grab, window, OutlineAt(cursor, grab, window, 100, 30));
    };
    // Against the 400 by 30 top dock the cursor is taken from y -10 to 39 and from x -16 to 415;
    // one pixel past each bound is refused.
    EXPECT_TRUE(takes(top, false, false, Point(200, 39)));
    EXPECT_FALSE(takes(top, false, false, Point(200, 40)));
    EXPECT_TRUE(takes(top, false, false, Point(-16, 10)));
    EXPECT_FALSE(takes(top, false, false, Point(-17, 10)));
    EXPECT_TRUE(takes(top, false, false, Point(415, 10)));
    EXPECT_FALSE(takes(top, false, false, Point(416, 10)));
    EXPECT_TRUE(takes(top, false, false, Point(200, -10)));
    EXPECT_FALSE(takes(top, false, false, Point(200, -11)));
    // a side dock also wants the cursor within its own height
    const TRect left = Rect(0, 40, 30, 400);
    // The side dock starts at y 40, so a cursor at 39 is refused although its x is inside.
    EXPECT_TRUE(takes(left, false, true, Point(10, 40)));
    EXPECT_FALSE(takes(left, false, true, Point(10, 39)));
    // an empty dock is widened by a pixel so that an outline can meet it
    const TRect empty = Rect(0, 0, 400, 0);
    // The same zero-height rectangle takes the drag only when marked empty.
    EXPECT_TRUE(takes(empty, true, false, Point(200, 5)));
    EXPECT_FALSE(takes(empty, false, false, Point(200, 5)));
}

TEST(OutlineAt, KeepsTheGrabPointScaled) {
    // The grab point (50, 10) in the 100 by 20 window scales by 2 to (100, 20) in the 200 by 40
    // outline, so the outline starts at 500 - 100 = 400 and 300 - 20 = 280.
    EXPECT_EQ(OutlineAt(Point(500, 300), Point(50, 10), Point(100, 20), 200, 40), Rect(400, 280, 600, 320));
}

TEST(ClampFloatingOutline, KeepsPartOnTheWorkArea) {
    const TRect work = Rect(0, 0, 1000, 800);
    struct Case {
        TRect in, out;
    };
    const Case cases[] = {
        {Rect(100, 100, 200, 130), Rect(100, 100, 200, 130)},    // inside: unchanged
        {Rect(-500, 100, -400, 130), Rect(-92, 100, 8, 130)},    // off the left: 8 pixels stay
        {Rect(1200, 100, 1300, 130), Rect(992, 100, 1092, 130)}, // off the right
        {Rect(100, 900, 200, 930), Rect(100, 792, 200, 822)},    // off the bottom
        {Rect(100, -100, 200, -70), Rect(100, -15, 200, 15)},    // the top no higher than 4 - 4 - 15
    };
    // An outline dragged off the left, right or bottom keeps 8 pixels on the work area: off the
    // left it ends at 8, off the right it starts at 992, off the bottom it starts at 792.
    for (const Case& c : cases) EXPECT_EQ(ClampFloatingOutline(c.in, work, 4, 15), c.out);
}

TEST(MoveOntoWorkArea, OnlyWindowsOffEveryScreenMove) {
    const std::vector<TRect> screens{Rect(0, 0, 1000, 800), Rect(-800, 0, 0, 600)};
    const TRect work = Rect(0, 20, 1000, 800);
    // A window on the second screen and one partly on the first stay put; windows off every screen
    // keep their 100 by 30 size and move into the work area, to its bottom-right corner from
    // beyond it and to its top-left (0, 20) from before it.
    EXPECT_EQ(MoveOntoWorkArea(Rect(-300, 10, -200, 40), screens, work), Rect(-300, 10, -200, 40));
    EXPECT_EQ(MoveOntoWorkArea(Rect(990, 790, 1090, 820), screens, work), Rect(990, 790, 1090, 820));
    EXPECT_EQ(MoveOntoWorkArea(Rect(3000, 2000, 3100, 2030), screens, work), Rect(900, 770, 1000, 800));
    EXPECT_EQ(MoveOntoWorkArea(Rect(-2000, -500, -1900, -470), screens, work), Rect(0, 20, 100, 50));
}

} // namespace
