// The three-pane split control: bar clamps, bar and pane rectangles of the four arrangements,
// container insets, hit test and drag limits; then the control itself.
#include "browser/kit/KitSplitLayout.h"

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const TRect& r, std::ostream* os) {
    *os << "(" << r.Left << ", " << r.Top << ") - (" << r.Right << ", " << r.Bottom << ")";
}

namespace {

TEST(KitSplitLayout, ClampKeepsTheBarInside) {
    struct Case {
        const char* name;
        int length, width;
        TKitBarValues in, out;
    } cases[] = {
        {"inside: unchanged", 200, 3, {10, 20, 50}, {10, 20, 50}},
        {"past the far edge less Max", 200, 3, {0, 20, 190}, {0, 20, 177}},
        {"Max larger than the length", 100, 3, {0, 150, 50}, {0, 97, 0}},
        {"Min pulled in by Max", 100, 3, {90, 20, 95}, {77, 20, 77}},
        {"a stored negative position returns to Min", 200, 3, {12, 0, -50}, {12, 0, 12}},
        {"a control smaller than the bar", 2, 3, {0, 0, 50}, {0, -1, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(KitClampBar(c.length, c.width, c.in), c.out) << c.name;
}

TEST(KitSplitLayout, BorderWidthAndContainerInsets) {
    const TRect pane = Rect(10, 20, 110, 220);
    struct Case {
        TKitBorderStyle style;
        int width;
        TRect container;
    } cases[] = {
        {lsNone, 0, pane},
        {lsSingle, 1, Rect(11, 21, 109, 219)},
        {lsSingleRaised, 1, Rect(11, 21, 109, 219)},
        {lsSingleLowered, 1, Rect(11, 21, 109, 219)},
        {lsRaisedspb, 2, Rect(11, 21, 108, 218)},
        {lsLoweredspb, 2, Rect(12, 22, 109, 219)},
        {lsLowered, 2, Rect(12, 22, 108, 218)},
        {lsWindowBorder, 2, Rect(12, 22, 108, 218)},
        {lsDoubleLowered, 2, Rect(12, 22, 108, 218)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KitBorderWidth(c.style), c.width) << c.style;
        EXPECT_EQ(KitPaneContainerRect(pane, c.style), c.container) << c.style;
    }
}

// One arrangement: both bars clamped and placed, the three panes laid out.
struct Layout {
    TKitBarValues main, second;
    TKitBarRects mainRects, secondRects;
    std::array<TRect, 3> panes;
};

Layout LayOut(TKitSplitDirection dir, TKitSplitterPlace place, int W, int H, TKitBarValues main, TKitBarValues second,
              int width = 3) {
    Layout l;
    l.main = KitClampBar(dir == sdVertical ? W : H, width, main);
    l.mainRects = KitMainBarRects(dir, W, H, width, l.main);
    l.second = KitClampBar(dir == sdVertical ? H : W, width, second);
    l.secondRects = KitSecondBarRects(dir, place, W, H, l.mainRects.Bar, width, l.second);
    l.panes = KitThreePaneRects(dir, place, W, H, l.mainRects.Bar, l.secondRects.Bar);
    return l;
}

TEST(KitSplitLayout, FourArrangements) {
    struct Case {
        const char* name;
        TKitSplitDirection dir;
        TKitSplitterPlace place;
        int W, H;
        TKitBarValues main, second;
        TRect mainBar, mainLimits, secondBar, secondLimits;
        std::array<TRect, 3> panes;
    } cases[] = {
        {"browser: tree top left, list top right, preview below", sdHorizontal, ossOdd, 849, 481, {0, 0, 156},
         {0, 0, 160}, Rect(0, 156, 849, 159), Rect(0, 0, 849, 481), Rect(160, 0, 163, 156), Rect(0, 0, 849, 156),
         {Rect(0, 0, 160, 156), Rect(163, 0, 849, 156), Rect(0, 159, 849, 481)}},
        {"horizontal, even: tree on top, preview bottom left, list bottom right", sdHorizontal, ossEven, 849, 481,
         {0, 0, 156}, {0, 0, 160}, Rect(0, 156, 849, 159), Rect(0, 0, 849, 481), Rect(160, 159, 163, 481),
         Rect(0, 159, 849, 481), {Rect(0, 0, 849, 156), Rect(163, 159, 849, 481), Rect(0, 159, 160, 481)}},
        {"vertical, even: second bar on the right", sdVertical, ossEven, 300, 200, {10, 20, 100}, {5, 15, 60},
         Rect(100, 0, 103, 200), Rect(10, 0, 280, 200), Rect(103, 60, 300, 63), Rect(103, 5, 300, 185),
         {Rect(0, 0, 100, 200), Rect(103, 0, 300, 60), Rect(103, 63, 300, 200)}},
        {"vertical, odd: second bar on the left", sdVertical, ossOdd, 300, 200, {10, 20, 100}, {5, 15, 60},
         Rect(100, 0, 103, 200), Rect(10, 0, 280, 200), Rect(0, 60, 100, 63), Rect(0, 5, 100, 185),
         {Rect(0, 0, 100, 60), Rect(103, 0, 300, 200), Rect(0, 63, 100, 200)}},
        {"small control pulls both bars in", sdVertical, ossEven, 80, 40, {0, 10, 100}, {0, 0, 60},
         Rect(67, 0, 70, 40), Rect(0, 0, 70, 40), Rect(70, 37, 80, 40), Rect(70, 0, 80, 40),
         {Rect(0, 0, 67, 40), Rect(70, 0, 80, 37), Rect(70, 40, 80, 40)}},
    };
    for (const Case& c : cases) {
        const Layout l = LayOut(c.dir, c.place, c.W, c.H, c.main, c.second);
        EXPECT_EQ(l.mainRects.Bar, c.mainBar) << c.name;
        EXPECT_EQ(l.mainRects.Limits, c.mainLimits) << c.name;
        EXPECT_EQ(l.secondRects.Bar, c.secondBar) << c.name;
        EXPECT_EQ(l.secondRects.Limits, c.secondLimits) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(l.panes[i], c.panes[i]) << c.name << ", pane " << i + 1;
    }
}

TEST(KitSplitLayout, TwoPaneBase) {
    EXPECT_EQ(KitTwoPaneRects(sdVertical, 200, 100, Rect(50, 0, 53, 100)),
              (std::array<TRect, 2>{Rect(0, 0, 50, 100), Rect(53, 0, 200, 100)}));
    EXPECT_EQ(KitTwoPaneRects(sdHorizontal, 200, 100, Rect(0, 50, 200, 53)),
              (std::array<TRect, 2>{Rect(0, 0, 200, 50), Rect(0, 53, 200, 100)}));
}

TEST(KitSplitLayout, SwappingThePlaceKeepsTheSecondBarsX) {
    const Layout odd = LayOut(sdHorizontal, ossOdd, 400, 300, {0, 0, 100}, {0, 0, 250});
    const Layout even = LayOut(sdHorizontal, ossEven, 400, 300, {0, 0, 100}, {0, 0, 250});
    EXPECT_EQ(odd.secondRects.Bar, Rect(250, 0, 253, 100));
    EXPECT_EQ(even.secondRects.Bar, Rect(250, 103, 253, 300));
}

TEST(KitSplitLayout, HitTestGrowsBarsAndTheMainBarWins) {
    // A vertical main bar and a horizontal second bar meeting at (100..103, 60..63), border width 2.
    const TRect bars[2] = {Rect(100, 0, 103, 200), Rect(103, 60, 300, 63)};
    struct Case {
        TPoint p;
        int hit;
    } cases[] = {
        {{101, 10}, 0}, {{98, 10}, 0}, {{97, 10}, -1}, {{104, 10}, 0}, {{105, 10}, -1},
        {{200, 58}, 1}, {{200, 57}, -1}, {{200, 64}, 1}, {{200, 65}, -1}, {{104, 61}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KitHitTestBars(bars, 2, c.p, 2), c.hit) << c.p.X << ", " << c.p.Y;
}

TEST(KitSplitLayout, DragStopsAtTheLimits) {
    // A vertical bar at 100 in limits 10 .. 280 (Min 10, Max 20 in a 300-pixel control).
    const TRect bar = Rect(100, 0, 103, 200), limits = Rect(10, 0, 280, 200);
    struct Case {
        int last, mouse, clamped;
    } cases[] = {
        {101, 150, 150}, {101, 500, 278}, {101, -40, 11}, {101, 101, 101},
    };
    for (const Case& c : cases) {
        const int x = KitClampDragCoordinate(sdVertical, bar, limits, c.last, c.mouse);
        EXPECT_EQ(x, c.clamped) << c.mouse;
        const TRect moved = KitMoveBar(sdVertical, bar, x - c.last);
        EXPECT_GE(moved.Left, limits.Left);
        EXPECT_LE(moved.Right, limits.Right);
    }
    EXPECT_EQ(KitDragFeedbackRect(sdVertical, bar, 2), Rect(97, 0, 103, 200));
    EXPECT_EQ(KitDragFeedbackRect(sdHorizontal, Rect(0, 50, 200, 53), 1), Rect(0, 48, 200, 53));
}

} // namespace
