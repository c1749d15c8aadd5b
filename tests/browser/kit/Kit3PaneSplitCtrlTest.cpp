// The three-pane split control: bar clamps, bar and pane rectangles of the four arrangements,
// container insets, hit test and drag limits; then the control itself.
#include "browser/kit/Kit3PaneSplitCtrl.h"
#include "browser/kit/KitSplitLayout.h"

#include "platform/qt/Registry.h"
#include "platform/qt/SysColors.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <ostream>

// Google Test prints a TRect in a failed EXPECT_EQ through this overload, as "(Left, Top) -
// (Right, Bottom)", instead of dumping its bytes.
static void PrintTo(const TRect& r, std::ostream* os) {
    *os << "(" << r.Left << ", " << r.Top << ") - (" << r.Right << ", " << r.Bottom << ")";
}

namespace {

// The three values are Min, Max and Position, as the later SetMin, SetMax and Values checks bear
// out. The highest position is length - Max - width. For example, 200 - 20 - 3 = 177 in the second
// case. Max itself is cut to length - width (100 - 3 = 97), and Min is pulled down to the highest
// position.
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
    // Each case carries its name, so a failure points to the rule that broke.
    for (const Case& c : cases) EXPECT_EQ(KitClampBar(c.length, c.width, c.in), c.out) << c.name;
}

// The pane's corners are (10, 20) and (110, 220). The two "spb" styles split their width of 2
// unevenly. lsRaisedspb insets left and top by 1 and right and bottom by 2. lsLoweredspb does the
// opposite.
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
        // The style enum streams as its number, which is enough to tell the failing case.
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

// The steps run in this order. The main bar is clamped against the length it moves along: W for a
// vertical bar, H for a horizontal one. The second bar is clamped against the other dimension. The
// second bar's rectangles need the placed main bar, and the panes need both bars.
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

// Take the first case. A horizontal main bar at 156 occupies rows 156..159 across all 849 columns.
// ossOdd puts the second bar above it, at columns 160..163, with limits of the band above the main
// bar. In the last case the 80 by 40 control pulls the main bar to 80 - 10 - 3 = 67 and the second
// bar to 40 - 0 - 3 = 37, which leaves pane 3 with no height.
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

// With a single bar the two panes are the rectangles on either side of it, and the bar's own
// pixels belong to neither.
TEST(KitSplitLayout, TwoPaneBase) {
    EXPECT_EQ(KitTwoPaneRects(sdVertical, 200, 100, Rect(50, 0, 53, 100)),
              (std::array<TRect, 2>{Rect(0, 0, 50, 100), Rect(53, 0, 200, 100)}));
    EXPECT_EQ(KitTwoPaneRects(sdHorizontal, 200, 100, Rect(0, 50, 200, 53)),
              (std::array<TRect, 2>{Rect(0, 0, 200, 50), Rect(0, 53, 200, 100)}));
}

// Swapping ossOdd and ossEven moves the second bar from above the main bar (rows 0..100) to below
// it (rows 103..300). Its x stays at 250.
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

// The clamp keeps the mouse's offset into the bar, here 1 from `last` 101. A mouse at 500 stops at
// 278 because the bar's left edge may reach at most 280 - 3 = 277. A mouse at -40 stops at 10 + 1
// = 11.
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
    // The feedback strip is the bar widened to the left or top by border width + 1. Bar 100..103
    // with width 2 gives 97, and bar 50..53 with width 1 gives 48.
    EXPECT_EQ(KitDragFeedbackRect(sdVertical, bar, 2), Rect(97, 0, 103, 200));
    EXPECT_EQ(KitDragFeedbackRect(sdHorizontal, Rect(0, 50, 200, 53), 1), Rect(0, 48, 200, 53));
}

// --- the control ---------------------------------------------------------------------------------

QRect Q(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// A control in a shown window, so that its size changes lay it out at once.
struct Shown {
    // The window is larger than any size the tests give the control, so the control is never cut
    // by its parent.
    QWidget window;
    TKit3PaneSplitCtrl* c;
    explicit Shown(QSize size = {200, 100}) {
        window.resize(1000, 700);
        c = new TKit3PaneSplitCtrl(&window);
        c->resize(size);
        window.show();
        // The wait makes sure the window is on screen before the tests read geometry, which the
        // resizes lay out only once the control is shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

// The browser's settings: main bar horizontal at 156, second at 160, tree top left, list top
// right, preview across the bottom. Applied after the control has its size.
void BrowserSettings(TKit3PaneSplitCtrl& c) {
    // The direction is set first because changing the main bar's direction also turns the second
    // bar across it. Positions come after the control has its size, because a clamp against a
    // smaller size stays in place (see ShrinkingPullsBarsInForGood).
    c.SplitterMain().SetDirection(sdHorizontal);
    c.SplitterMain().SetPosition(156);
    c.Splitter2().SetPosition(160);
    c.SetSplitterPlace(ossOdd);
    c.SetBorderStyle(lsRaisedspb);
}

// These are the defaults of a 200 by 100 control: a vertical main bar at 50 (columns 50..53) and a
// horizontal second bar at 50. The inclusive QPoint corners make the right and bottom insets of 1
// show as 48 and 98.
TEST(Kit3PaneSplitCtrl, DefaultsAndContainersInTheirPanes) {
    TKit3PaneSplitCtrl c;
    EXPECT_EQ(c.size(), QSize(200, 100));
    EXPECT_EQ(c.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(c.SplitterPlace(), ossEven);
    EXPECT_EQ(c.BorderStyle(), lsLoweredspb);
    EXPECT_EQ(c.SplitterMain().Direction(), sdVertical);
    EXPECT_EQ(c.Splitter2().Direction(), sdHorizontal);
    EXPECT_EQ(c.SplitterMain().Position(), 50);
    EXPECT_EQ(c.SplitterMain().Width(), 3);
    EXPECT_EQ(c.Splitter(2), nullptr);
    EXPECT_EQ(c.Pane1().Color(), clBtnFace);
    EXPECT_TRUE(c.Pane3().AutoScroll());
    // Lowered with the separate border: left and top in by 2, right and bottom by 1.
    EXPECT_EQ(c.Pane(0)->geometry(), QRect(QPoint(2, 2), QPoint(48, 98)));
    EXPECT_EQ(c.Pane(1)->geometry(), QRect(QPoint(55, 2), QPoint(198, 48)));
    EXPECT_EQ(c.Pane(2)->geometry(), QRect(QPoint(55, 55), QPoint(198, 98)));
}

// Take the browser window with lsRaisedspb. The tree pane 0..160 by 0..156 loses 1 on the left and
// top and 2 on the right and bottom, giving (1, 1, 157, 153). In the narrow case the second bar is
// clamped to 120 - 3 = 117, so the list pane keeps a width of 0.
TEST(Kit3PaneSplitCtrl, LayoutsAtSeveralSizes) {
    struct Case {
        const char* name;
        QSize size;
        TKitSplitterPlace place;
        QRect tree, list, preview;
    } cases[] = {
        {"browser window", {849, 481}, ossOdd, QRect(1, 1, 157, 153), QRect(164, 1, 683, 153),
         QRect(1, 160, 846, 319)},
        {"browser window, even", {849, 481}, ossEven, QRect(1, 1, 846, 153), QRect(164, 160, 683, 319),
         QRect(1, 160, 157, 319)},
        {"narrow: the second bar is pulled in", {120, 481}, ossOdd, QRect(1, 1, 114, 153), QRect(121, 1, 0, 153),
         QRect(1, 160, 117, 319)},
        {"short: the main bar is pulled in", {849, 100}, ossOdd, QRect(1, 1, 157, 94), QRect(164, 1, 683, 94),
         QRect(1, 101, 846, 0)},
    };
    for (const Case& c : cases) {
        Shown s(c.size);
        BrowserSettings(*s.c);
        // Changing the place after BrowserSettings lays the panes out again straight away.
        s.c->SetSplitterPlace(c.place);
        EXPECT_EQ(s.c->Pane(0)->geometry(), c.tree) << c.name;
        EXPECT_EQ(s.c->Pane(1)->geometry(), c.list) << c.name;
        EXPECT_EQ(s.c->Pane(2)->geometry(), c.preview) << c.name;
    }
}

// SetMax(10) while the control is 200 pixels wide. At 40 pixels the bar's highest position is 40 -
// 10 - 3 = 27. At 20 pixels it is 7. The clamped position stays at 7 when the control grows again.
TEST(Kit3PaneSplitCtrl, ShrinkingPullsBarsInForGood) {
    Shown s;
    TKit3PaneSplitCtrl& c = *s.c;
    c.SplitterMain().SetMax(10);
    c.resize(40, 100);
    EXPECT_EQ(c.SplitterMain().Position(), 27);
    c.resize(20, 100);
    EXPECT_EQ(c.SplitterMain().Values(), (TKitBarValues{0, 10, 7}));
    c.resize(400, 100);
    EXPECT_EQ(c.SplitterMain().Values(), (TKitBarValues{0, 10, 7})) << "growing does not push the bar back";
    EXPECT_EQ(Q(c.SplitterMain().BarRect), QRect(7, 0, 3, 100));
}

// ossEven puts the second bar below the main bar. With the main bar at 100 that means rows
// 103..300, a height of 197. ossOdd moves it to rows 0..100 above.
TEST(Kit3PaneSplitCtrl, SettingsRelayOutAtOnce) {
    Shown s({400, 300});
    TKit3PaneSplitCtrl& c = *s.c;
    c.SplitterMain().SetDirection(sdHorizontal);
    EXPECT_EQ(c.Splitter2().Direction(), sdVertical) << "the second bar runs across the main one";
    c.SplitterMain().SetPosition(100);
    c.Splitter2().SetPosition(250);
    EXPECT_EQ(Q(c.Splitter2().BarRect), QRect(250, 103, 3, 197));
    c.SetSplitterPlace(ossOdd);
    EXPECT_EQ(Q(c.Splitter2().BarRect), QRect(250, 0, 3, 100)) << "same x, now above the main bar";
    c.SetBorderStyle(lsSingle);
    EXPECT_EQ(c.BorderWidth(), 1);
    // With ossOdd, pane index 2 spans the width below the main bar (rows 103..300). A single
    // border of 1 gives (1, 104, 398, 195).
    EXPECT_EQ(c.Pane(2)->geometry(), QRect(1, 104, 398, 195));
    // Assign copies everything but the width, and relays out.
    TKitCustomSplitter other(sdVertical);
    other.SetPosition(30);
    other.SetWidth(9);
    c.SetSplitterMain(other);
    EXPECT_EQ(c.SplitterMain().Direction(), sdVertical);
    EXPECT_EQ(c.SplitterMain().Width(), 3);
    EXPECT_EQ(Q(c.SplitterMain().BarRect), QRect(30, 0, 3, 300));
    EXPECT_EQ(c.Splitter2().Direction(), sdHorizontal);
}

// A pane info set before Loaded only stores its values, and Loaded applies them to the containers.
// SetPaneInfo after loading applies at once, down to the palette of the container's inner widget.
TEST(Kit3PaneSplitCtrl, PaneInfosGoToTheirContainers) {
    platform::TForm form;
    auto* c = new TKit3PaneSplitCtrl(&form);
    // While the form is built the infos only take the values.
    c->Pane2().SetColor(clRed);
    c->Pane2().SetAutoScroll(false);
    EXPECT_EQ(c->Pane(1)->Color(), clBtnFace);
    form.Loaded();
    EXPECT_EQ(c->Pane(1)->Color(), clRed);
    // AutoScroll off shows up as the horizontal scroll bar policy of the pane's container.
    EXPECT_EQ(c->Pane(1)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    TKitPaneInfo info(0);
    info.SetColor(clBlue);
    c->SetPaneInfo(2, info);
    EXPECT_EQ(c->Pane(2)->Color(), clBlue);
    EXPECT_EQ(c->Pane(2)->widget()->palette().color(QPalette::Window), QColor(0, 0, 255));
}

// A child placed by hand at y 500 with height 20 grows the content to at least 520 and brings up
// the vertical scroll bar. Turning AutoScroll off hides the scroll bar again.
TEST(Kit3PaneSplitCtrl, PaneScrollsToControlsPlacedByHand) {
    Shown s({400, 300});
    TKit3PaneSplitCtrl& c = *s.c;
    auto* far = new QWidget(c.Pane(0)->Content());
    far->setGeometry(10, 500, 50, 20);
    far->show();
    // Processing events lets the container react to the child's geometry before the checks read
    // it.
    QApplication::processEvents();
    EXPECT_GE(c.Pane(0)->Content()->height(), 520);
    EXPECT_TRUE(c.Pane(0)->verticalScrollBar()->isVisible());
    c.Pane1().SetAutoScroll(false);
    QApplication::processEvents();
    EXPECT_FALSE(c.Pane(0)->verticalScrollBar()->isVisible());
}

// Pixels of the control, read back from a grab.
QImage Grab(QWidget& w) { return w.grab().toImage(); }

// The main bar is at 100 (columns 100..103), so pixel 101 is red. The second bar is at 60, so row
// 61 at x 200 is blue. The border is single lowered: shadow on pane 1's left and top edges (x 0, y
// 0), highlight on its right and bottom edges (x 99, y 199).
TEST(Kit3PaneSplitCtrl, PaintsBarsAndBorders) {
    Shown s({300, 200});
    TKit3PaneSplitCtrl& c = *s.c;
    c.SplitterMain().SetColor(clRed);
    c.Splitter2().SetColor(clBlue);
    c.SplitterMain().SetPosition(100);
    c.Splitter2().SetPosition(60);
    c.SetBorderStyle(lsSingleLowered);
    QImage image = Grab(c);
    EXPECT_EQ(image.pixel(101, 150), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(200, 61), qRgb(0, 0, 255));
    // A single lowered border: shadow on top and left, highlight on bottom and right.
    const QRgb shadow = platform::ToQColor(clBtnShadow, &c).rgb(), light = platform::ToQColor(clBtnHighlight, &c).rgb();
    EXPECT_EQ(image.pixel(0, 100), shadow);
    EXPECT_EQ(image.pixel(50, 0), shadow);
    EXPECT_EQ(image.pixel(99, 100), light);
    EXPECT_EQ(image.pixel(50, 199), light);

    // A bar of no length is not painted; a pane of one pixel or less gets no border.
    c.SetSplitterPlace(ossOdd);
    // With ossOdd and the main bar at 0, the second bar and pane 1 fall to a width of 0. So
    // columns 0 and 1 show the red main bar with no border painted over it.
    c.SplitterMain().SetPosition(0);
    image = Grab(c);
    EXPECT_EQ(c.Splitter2().BarRect.Width(), 0);
    EXPECT_EQ(c.Pane1().PaneRect.Width(), 0);
    EXPECT_EQ(image.pixel(0, 100), qRgb(255, 0, 0)) << "the main bar at 0, no border over it";
    EXPECT_EQ(image.pixel(1, 100), qRgb(255, 0, 0));
}

// The press at x 101 is inside the main bar, so DragState becomes 0. The strip tracks the mouse,
// but the bar moves only on release. The release at 900 ends at 300 - 20 - 3 = 277.
TEST(Kit3PaneSplitCtrl, DragMovesTheBarWithinItsLimits) {
    Shown s({300, 200});
    TKit3PaneSplitCtrl& c = *s.c;
    c.SplitterMain().SetPosition(100);
    c.SplitterMain().SetMax(20);
    c.Splitter2().SetPosition(60);
    int changing = 0;
    std::vector<TKitCustomSplitter*> changed;
    c.OnSplitChanging = [&](QObject*) { ++changing; };
    c.OnSplitChange = [&](QObject*, TKitCustomSplitter* splitter) { changed.push_back(splitter); };

    QTest::mousePress(&c, Qt::LeftButton, {}, QPoint(101, 150));
    EXPECT_EQ(c.DragState(), 0);
    QTest::mouseMove(&c, QPoint(140, 150));
    // The inverted strip: the bar widened by border width + 1 to the left.
    const QImage during = Grab(c);
    const QRgb inverted = platform::ToQColor(clBtnFace, &c).rgb() ^ 0xFFFFFF;
    EXPECT_EQ(during.pixel(141, 150), inverted);
    EXPECT_EQ(during.pixel(136, 150), inverted);
    EXPECT_NE(during.pixel(135, 150), inverted);
    EXPECT_NE(during.pixel(142, 150), inverted);
    EXPECT_EQ(during.pixel(101, 150), platform::ToQColor(clBtnFace, &c).rgb()) << "the bar stays until released";
    EXPECT_EQ(c.SplitterMain().Position(), 100) << "the bar moves only when released";
    QTest::mouseMove(&c, QPoint(900, 150));
    QTest::mouseRelease(&c, Qt::LeftButton, {}, QPoint(900, 150));
    EXPECT_EQ(c.SplitterMain().Position(), 277) << "stopped at the far edge less Max and the bar width";
    // OnSplitChanging fires twice in this press, two moves and a release. OnSplitChange fires only
    // with the dragged splitter.
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, std::vector<TKitCustomSplitter*>{&c.SplitterMain()});
    EXPECT_EQ(c.DragState(), -1);
    // Pane 0 is now 0..277 inset by the lowered "spb" border: x 2 to 276 (width 274), y 2 to 199
    // (height 197).
    EXPECT_EQ(c.Pane(0)->geometry(), QRect(2, 2, 274, 197));
    EXPECT_NE(Grab(c).pixel(136, 150), inverted) << "the strip is gone";

    // Past the near edge it stops at Min; where the bars meet the main bar is taken.
    c.SplitterMain().SetMin(15);
    // At (279, 61) the main bar (277..280) and the second bar's row meet, and the main bar is
    // taken.
    QTest::mousePress(&c, Qt::LeftButton, {}, QPoint(279, 61));
    EXPECT_EQ(c.DragState(), 0);
    QTest::mouseMove(&c, QPoint(-50, 61));
    QTest::mouseRelease(&c, Qt::LeftButton, {}, QPoint(-50, 61));
    EXPECT_EQ(c.SplitterMain().Position(), 15);
    // The second bar, dragged down.
    QTest::mousePress(&c, Qt::LeftButton, {}, QPoint(200, 61));
    EXPECT_EQ(c.DragState(), 1);
    QTest::mouseMove(&c, QPoint(200, 91));
    QTest::mouseRelease(&c, Qt::LeftButton, {}, QPoint(200, 91));
    EXPECT_EQ(c.Splitter2().Position(), 90);
    EXPECT_EQ(changed.back(), &c.Splitter2());
}

// A vertical bar shows SplitHCursor and a horizontal bar shows SplitVCursor. Off the bars the
// cursor set earlier comes back, here PointingHandCursor.
TEST(Kit3PaneSplitCtrl, SplitCursorsOverTheBars) {
    Shown s({300, 200});
    TKit3PaneSplitCtrl& c = *s.c;
    c.SplitterMain().SetPosition(100);
    c.Splitter2().SetPosition(60);
    c.setCursor(Qt::PointingHandCursor);
    QTest::mouseMove(&c, QPoint(101, 150));
    EXPECT_EQ(c.cursor().shape(), Qt::SplitHCursor);
    QTest::mouseMove(&c, QPoint(200, 61));
    EXPECT_EQ(c.cursor().shape(), Qt::SplitVCursor);
    QTest::mouseMove(&c, QPoint(1, 1)); // off the bars, on a pane's border
    EXPECT_EQ(c.cursor().shape(), Qt::PointingHandCursor);
}

// The inner block closes the first control before the second one reads the values back, as the
// browser would across a restart. The drag from row 157 to 197 keeps its offset of 1, so 196 is
// stored. The preview pane then starts at 196 + 3 + 1 = 200 with height 481 - 200 - 2 = 279.
TEST(Kit3PaneSplitCtrl, PositionsKeptAcrossARestart) {
    const QString key = "SOFTWARE\\QvViewer\\QvBrowser";
    {
        Shown s({849, 481});
        BrowserSettings(*s.c);
        QTest::mousePress(s.c, Qt::LeftButton, {}, QPoint(300, 157));
        QTest::mouseMove(s.c, QPoint(300, 197));
        QTest::mouseRelease(s.c, Qt::LeftButton, {}, QPoint(300, 197));
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteInteger("SplitterMain", s.c->SplitterMain().Position());
        reg.WriteInteger("Splitter2", s.c->Splitter2().Position());
    }
    Shown s({849, 481});
    BrowserSettings(*s.c);
    platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(key, false));
    s.c->SplitterMain().SetPosition(reg.ReadInteger("SplitterMain"));
    s.c->Splitter2().SetPosition(reg.ReadInteger("Splitter2"));
    EXPECT_EQ(s.c->SplitterMain().Position(), 196);
    EXPECT_EQ(s.c->Pane(2)->geometry(), QRect(1, 200, 846, 279));
}

} // namespace
