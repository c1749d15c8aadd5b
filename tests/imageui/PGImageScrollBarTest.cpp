/*
 * Tests the horizontal and vertical image scroll bars through a fake owner that reports a fixed
 * control size, border and bar extent, and records the scroll deltas it is asked to apply. The
 * fake's client size loses the other bar's extent only while that bar is shown. UpdateScrollBars
 * passes the inner 196 x 96 area and the box size to UpdatePGImageScrollBars. SetBox sets both
 * ranges through SetAutoRange. The cases check clamping, how one bar shrinks the other's page,
 * hidden bars, slider actions, tracking, and the stored-only position while loading.
 */
#include "imageui/PGImageScrollBar.h"

#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A control of 200 x 100 with a 2-pixel border and 17-pixel bars around a picture box.
class FakeOwner : public TPGImageScrollOwner {
public:
    int width = 200, height = 100, border = 2, sb = 17;
    int boxW = 0, boxH = 0;
    bool autoScroll = true, loading = false;
    // Sums of the deltas; they start at 0, so they stay equal to minus the current position.
    int scrolledX = 0, scrolledY = 0;
    QWidget parent;
    // Members start in declaration order, so parent exists before the bars are built on it.
    THorzPGImageScrollBar horz{*this, &parent};
    TVertPGImageScrollBar vert{*this, &parent};

    void SetBox(int w, int h) {
        boxW = w;
        boxH = h;
        horz.SetAutoRange(w);
        vert.SetAutoRange(h);
    }
    int ControlWidth() const override { return width; }
    int ControlHeight() const override { return height; }
    int ClientWidth() const override { return width - 2 * border - (vert.Shown() ? sb : 0); }
    int ClientHeight() const override { return height - 2 * border - (horz.Shown() ? sb : 0); }
    int BorderWidth() const override { return border; }
    int ScrollBarExtent() const override { return sb; }
    bool AutoScroll() const override { return autoScroll; }
    void SetAutoScroll(bool v) override { autoScroll = v; }
    bool Loading() const override { return loading; }
    // Contents move against the position: going from 0 to 304 scrolls by -304.
    void ScrollContents(int dx, int dy) override {
        scrolledX += dx;
        scrolledY += dy;
    }
    void UpdateScrollBars() override {
        UpdatePGImageScrollBars(horz, vert, autoScroll, width - 2 * border, height - 2 * border, boxW, boxH, sb);
    }
    void ScrollBarShownChanged() override {}
};

// Increments are kept between 1 and 32767: 0 and -5 become 1, and 100000 becomes 32767.
TEST(PGImageScrollBar, IncrementIsClamped) {
    FakeOwner o;
    const struct {
        int set, want;
    } cases[] = {{0, 1}, {-5, 1}, {8, 8}, {32767, 32767}, {100000, 32767}};
    for (const auto& c : cases) {
        o.horz.SetIncrement(c.set);
        EXPECT_EQ(o.horz.Increment(), c.want) << c.set;
    }
}

TEST(PGImageScrollBar, WritingRangeTurnsAutoScrollOff) {
    FakeOwner o;
    // An explicit range switches the owner's auto-scroll off; a negative range is stored as 0.
    o.horz.SetRange(500);
    EXPECT_FALSE(o.autoScroll);
    EXPECT_EQ(o.horz.Range(), 500);
    o.vert.SetRange(-3);
    EXPECT_EQ(o.vert.Range(), 0);
}

TEST(PGImageScrollBar, PositionIsClampedAndScrollsTheContents) {
    FakeOwner o;
    o.horz.SetRange(500); // largest: 500 + 2 x 2 - 200
    EXPECT_EQ(o.horz.LargestPosition(), 304);
    o.horz.SetPosition(-5);
    EXPECT_EQ(o.horz.Position(), 0);
    EXPECT_EQ(o.scrolledX, 0);
    // 1000 is clamped to 304, the contents shift by -304, and the Qt bar's value follows.
    o.horz.SetPosition(1000);
    EXPECT_EQ(o.horz.Position(), 304);
    EXPECT_EQ(o.scrolledX, -304);
    EXPECT_EQ(o.horz.WindowBar()->value(), 304);
    // Going back from 304 to 100 shifts by +204, which leaves a total of -100.
    o.horz.SetPosition(100);
    EXPECT_EQ(o.scrolledX, -100);
}

TEST(PGImageScrollBar, OtherBarTakesRoomFromThePage) {
    FakeOwner o;
    // A 500 x 300 box overflows the 196 x 96 area on both axes, so each page loses 17: the largest
    // horizontal position is 321 and the page step is 179.
    o.SetBox(500, 300);
    EXPECT_TRUE(o.horz.Shown());
    EXPECT_TRUE(o.vert.Shown());
    EXPECT_EQ(o.horz.LargestPosition(), 500 + 4 - 200 + 17);
    EXPECT_EQ(o.vert.LargestPosition(), 300 + 4 - 100 + 17);
    EXPECT_EQ(o.horz.WindowBar()->pageStep(), 200 - 4 - 17);
    // Only wider than the area: no vertical bar, so the horizontal page is the full width.
    o.SetBox(500, 50);
    EXPECT_TRUE(o.horz.Shown());
    EXPECT_FALSE(o.vert.Shown());
    EXPECT_EQ(o.horz.LargestPosition(), 304);
    // A box that fits needs no bar and cannot scroll.
    o.SetBox(196, 96);
    EXPECT_FALSE(o.horz.Shown());
    EXPECT_FALSE(o.vert.Shown());
    EXPECT_EQ(o.horz.LargestPosition(), 0);
}

TEST(PGImageScrollBar, InvisibleBarIsHiddenAndCannotScroll) {
    FakeOwner o;
    o.SetBox(500, 50);
    o.horz.SetPosition(50);
    // Hiding the bar resets its position to 0 and its largest position to 0, and later SetPosition
    // calls stay at 0.
    o.horz.SetVisible(false);
    EXPECT_EQ(o.horz.LargestPosition(), 0);
    EXPECT_EQ(o.horz.Position(), 0);
    EXPECT_TRUE(o.horz.WindowBar()->isHidden());
    o.horz.SetPosition(20);
    EXPECT_EQ(o.horz.Position(), 0);
}

TEST(PGImageScrollBar, InvisibleBarLeavesTheOtherPageWhole) {
    FakeOwner o;
    o.vert.SetVisible(false);
    // With the vertical bar hidden, the horizontal page stays 196 even though the 300-pixel height
    // overflows.
    o.SetBox(500, 300);
    EXPECT_TRUE(o.horz.Shown());
    EXPECT_EQ(o.horz.LargestPosition(), 500 + 4 - 200);
    EXPECT_EQ(o.horz.WindowBar()->pageStep(), 200 - 4);
    o.vert.SetVisible(true);
    o.horz.SetVisible(false);
    EXPECT_EQ(o.vert.LargestPosition(), 300 + 4 - 100);
    EXPECT_EQ(o.vert.WindowBar()->pageStep(), 100 - 4);
}

TEST(PGImageScrollBar, ScrollActions) {
    FakeOwner o;
    o.SetBox(1000, 50);
    o.horz.SetIncrement(10);
    QScrollBar* bar = o.horz.WindowBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(o.horz.Position(), 10);
    // A page step is the client width, 196, because a box of 1000 x 50 shows only the horizontal
    // bar.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd); // by the client width
    EXPECT_EQ(o.horz.Position(), 10 + 196);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(o.horz.Position(), 196);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(o.horz.Position(), o.horz.LargestPosition());
    // A page step at the end stays clamped at the largest position.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(o.horz.Position(), o.horz.LargestPosition());
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(o.horz.Position(), 0);
    // Going back to 0 undoes every delta, so the total is 0 again.
    EXPECT_EQ(o.scrolledX, 0);
}

TEST(PGImageScrollBar, ThumbMovesImageOnlyOnReleaseWithoutTracking) {
    FakeOwner o;
    o.SetBox(1000, 50);
    QScrollBar* bar = o.horz.WindowBar();
    bar->setSliderDown(true);
    // Without tracking, dragging the thumb only moves the Qt slider; the position changes when the
    // thumb is released.
    bar->setSliderPosition(300);
    EXPECT_EQ(o.horz.Position(), 0);
    bar->setSliderDown(false);
    EXPECT_EQ(o.horz.Position(), 300);

    o.horz.SetTracking(true);
    bar->setSliderDown(true);
    bar->setSliderPosition(120);
    EXPECT_EQ(o.horz.Position(), 120);
    bar->setSliderDown(false);
}

TEST(PGImageScrollBar, PositionIsOnlyStoredWhileLoading) {
    FakeOwner o;
    o.loading = true;
    // While loading, the value is stored as it is, without clamping, and the contents are not
    // scrolled.
    o.horz.SetPosition(-7);
    EXPECT_EQ(o.horz.Position(), -7);
    EXPECT_EQ(o.scrolledX, 0);
}

} // namespace
