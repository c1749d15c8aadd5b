// Toolbar line layout as tables: docked rows and columns, floating wraps, and the sizes a
// floating toolbar snaps to while its frame is dragged.
#include "kit/toolbarx/ToolbarLayout.h"

#include <gtest/gtest.h>

using namespace toolbarx;

namespace {

ToolbarItem Button(int w = 23, int h = 22) { return ToolbarItem{false, w, h}; }
ToolbarItem Sep(bool blank = false) {
    ToolbarItem s;
    s.Separator = true;
    s.Blank = blank;
    return s;
}

// Three buttons, a separator, two buttons, a separator, one button.
std::vector<ToolbarItem> Bar(bool blank = false) {
    return {Button(), Button(), Button(), Sep(blank), Button(), Button(), Sep(), Button()};
}

std::vector<int> Lefts(const ToolbarArrangement& a) {
    std::vector<int> v;
    for (const TRect& r : a.Bounds) v.push_back(r.Left);
    return v;
}
std::vector<int> Tops(const ToolbarArrangement& a) {
    std::vector<int> v;
    for (const TRect& r : a.Bounds) v.push_back(r.Top);
    return v;
}

TEST(ArrangeToolbar, DockedHorizontallyInOneLineWithoutMargins) {
    const auto a = ArrangeToolbar(Bar(), kHorizontal, 22, 500);
    EXPECT_EQ(Lefts(a), (std::vector<int>{0, 23, 46, 69, 75, 98, 121, 127}));
    EXPECT_EQ(a.Bounds[3], Rect(69, 0, 75, 22)); // a separator spans the row
    EXPECT_EQ(a.Width, 150);
    EXPECT_EQ(a.Height, 22);
    EXPECT_TRUE(a.Wraps.empty()); // only a floating bar wraps
}

TEST(ArrangeToolbar, DockedVerticallySwapsTheAxesAndUsesSizeVert) {
    auto items = Bar();
    items[3].SizeVert = 10;
    const auto a = ArrangeToolbar(items, kVertical, 23, 0);
    EXPECT_EQ(Tops(a), (std::vector<int>{0, 22, 44, 66, 76, 98, 120, 126}));
    EXPECT_EQ(a.Bounds[3], Rect(0, 66, 23, 76));
    EXPECT_EQ(a.Width, 23);
    EXPECT_EQ(a.Height, 148);
}

TEST(ArrangeToolbar, FloatingWithoutWrapWidthNeverWraps) {
    const auto a = ArrangeToolbar(Bar(), kFloating, 22, 0);
    EXPECT_EQ(Lefts(a), (std::vector<int>{4, 27, 50, 73, 79, 102, 125, 131}));
    EXPECT_EQ(Tops(a)[0], 2);
    EXPECT_EQ(a.Width, 4 + 150 + 4);
    EXPECT_EQ(a.Height, 2 + 22 + 1);
}

TEST(ArrangeToolbar, GroupThatDoesNotFitMovesToANewLineWhole) {
    const auto a = ArrangeToolbar(Bar(), kFloating, 22, 90);
    EXPECT_EQ(Lefts(a), (std::vector<int>{4, 27, 50, 73, 4, 27, 50, 56}));
    EXPECT_EQ(Tops(a), (std::vector<int>{2, 2, 2, 2, 30, 30, 30, 30}));
    // the separator at the wrap point is a divider of width 0
    EXPECT_EQ(a.Bounds[3].Width(), 0);
    EXPECT_EQ(a.Wraps, (std::vector<ToolbarWrap>{{3, 30, false}}));
    EXPECT_EQ(a.Width, 79 + 4);
    EXPECT_EQ(a.Height, 30 + 22 + 1);
}

TEST(ArrangeToolbar, WrapWidthBelowTheWidestControlActsAsIt) {
    const auto narrow = ArrangeToolbar(Bar(true), kFloating, 22, 10);
    const auto widest = ArrangeToolbar(Bar(true), kFloating, 22, 23 + 8);
    EXPECT_EQ(Lefts(narrow), Lefts(widest));
    EXPECT_EQ(Tops(narrow), Tops(widest));
    // each control on a line of its own; in-group lines are one row apart, groups a row + 6
    EXPECT_EQ(Tops(narrow), (std::vector<int>{2, 24, 46, 46, 74, 96, 96, 124}));
    EXPECT_EQ(narrow.Width, 31);
    EXPECT_EQ(narrow.Height, 124 + 22 + 1);
    EXPECT_EQ(narrow.Wraps, (std::vector<ToolbarWrap>{{3, 74, true}, {6, 124, false}}));
}

TEST(ArrangeToolbar, ControlWiderThanTheLineWrapsAloneAndTakesTheNextGroupAlong) {
    const std::vector<ToolbarItem> items{Button(), Sep(), Button(60, 22), Button(), Sep(), Button()};
    const auto a = ArrangeToolbar(items, kFloating, 22, 40); // wrap width 68
    EXPECT_EQ(Lefts(a), (std::vector<int>{4, 27, 4, 4, 27, 4}));
    EXPECT_EQ(Tops(a), (std::vector<int>{2, 2, 30, 52, 52, 80}));
    EXPECT_EQ(a.Wraps.size(), 2u);
    EXPECT_EQ(a.Width, 64 + 4);
}

TEST(ArrangeToolbar, EmptyFloatingBarIsSixteenByEleven) {
    const auto a = ArrangeToolbar({}, kFloating, ToolbarThickness({}, kFloating), 0);
    EXPECT_EQ(a.Width, 4 + 8 + 4);
    EXPECT_EQ(a.Height, 2 + 8 + 1);
}

TEST(ArrangeToolbar, ControlsAreCentredAcrossTruncatingTowardZero) {
    const std::vector<ToolbarItem> items{Button(23, 25), Button(23, 22), Button(23, 15), Sep()};
    const int row = ToolbarThickness(items, kHorizontal);
    EXPECT_EQ(row, 25);
    const auto a = ArrangeToolbar(items, kHorizontal, row, 0);
    EXPECT_EQ(Tops(a), (std::vector<int>{0, 1, 5, 0}));
    EXPECT_EQ(a.Bounds[3].Height(), 25);
}

TEST(ArrangeToolbar, HiddenControlsDoNotCount) {
    auto items = Bar();
    items[1].Counted = false;
    const auto a = ArrangeToolbar(items, kHorizontal, 22, 0);
    EXPECT_EQ(a.Bounds[1], TRect{});
    EXPECT_EQ(a.Bounds[2].Left, 23);
    EXPECT_EQ(a.Width, 127);
}

TEST(ToolbarThickness, TallestCountedControlAtLeastEight) {
    EXPECT_EQ(ToolbarThickness({Button(23, 5), Sep()}, kHorizontal), 8);
    EXPECT_EQ(ToolbarThickness({Button(30, 22), Button(23, 25)}, kVertical), 30);
    auto hidden = std::vector<ToolbarItem>{Button(23, 40)};
    hidden[0].Counted = false;
    EXPECT_EQ(ToolbarThickness(hidden, kHorizontal), 8);
}

// Four 20 x 20 buttons: unwrapped 88 x 23, two lines 48 x 43, one per line 28 x 83.
class Rewrap : public ::testing::Test {
protected:
    std::vector<ToolbarItem> items{Button(20, 20), Button(20, 20), Button(20, 20), Button(20, 20)};
    RewrapSizer::Layout layout = [this](int frx) {
        const auto a = ArrangeToolbar(items, kFloating, 20, frx);
        return Point(a.Width, a.Height);
    };
    static constexpr int kFrame = 4;
    static constexpr int kCaption = 15;
    // window sizes of the three layouts
    TPoint wide = Point(96, 46), middle = Point(56, 66), narrow = Point(36, 106);
};

TEST_F(Rewrap, EachHeightKeepsItsNarrowestLayout) {
    RewrapSizer s(reRight, layout, 28, kFrame, kCaption, middle);
    const auto& c = s.Candidates();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(Point(c[0].Width, c[0].Height), wide);
    EXPECT_EQ(c[0].FloatRightX, 0);
    EXPECT_EQ(Point(c[1].Width, c[1].Height), middle);
    EXPECT_EQ(c[1].FloatRightX, 48);
    EXPECT_EQ(Point(c[2].Width, c[2].Height), narrow);
    EXPECT_EQ(c[2].FloatRightX, 28);
    EXPECT_EQ(s.Snap(), 12);
}

TEST_F(Rewrap, RightEdgeOutwardTakesTheNarrowestWiderLayoutInwardTheWidestThatFits) {
    RewrapSizer s(reRight, layout, 28, kFrame, kCaption, middle);
    EXPECT_EQ(s.Step(60).Width, 56); // inside the snap distance
    EXPECT_EQ(s.Step(67).Width, 56);
    EXPECT_EQ(s.Step(70).Width, 96); // beyond it: the narrowest layout wider than the cursor
    EXPECT_EQ(s.Step(60).Width, 96); // still growing past the current size
    EXPECT_EQ(s.Step(50).Width, 56); // turned back: snapped to the current size
    EXPECT_EQ(s.Step(40).Width, 36); // the widest layout that fits
    EXPECT_EQ(s.Step(10).Width, 36); // nothing fits: the smallest
}

TEST_F(Rewrap, TopEdgeChoosesByHeight) {
    RewrapSizer s(reTop, layout, 28, kFrame, kCaption, middle);
    EXPECT_EQ(s.Candidates().front().Height, 106); // sorted by height, largest first
    EXPECT_EQ(s.Step(90).Height, 106);
    const auto& shorter = s.Step(50);
    EXPECT_EQ(shorter.Height, 46);
    EXPECT_EQ(shorter.FloatRightX, 0);
}

TEST_F(Rewrap, SnapShrinksToTheDistanceOfTheNeighbours) {
    RewrapSizer far(reRight, layout, 28, kFrame, kCaption, wide);
    EXPECT_EQ(far.Snap(), 12);
    RewrapSizer close(reRight, layout, 28, kFrame, kCaption, Point(60, 66)); // 4 from the middle layout
    EXPECT_EQ(close.Snap(), 3);
    RewrapSizer between(reRight, layout, 28, kFrame, kCaption, Point(91, 46)); // 5 from the widest
    EXPECT_EQ(between.Snap(), 4);
}

} // namespace
