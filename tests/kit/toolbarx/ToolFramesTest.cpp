// Tool-window frames: the hit areas of a floating frame, the shortened caption, the rule that
// decides whether a floating window shows, and the frame sizes.
#include "kit/toolbarx/ToolFrames.h"

#include <gtest/gtest.h>

using namespace toolbarx;

namespace {

TEST(FloatingHitTest, AreasOfAResizableFrame) {
    // 100 x 60, frame 4: caption from y 4 to 19, close box x 81..96
    struct Case {
        TPoint p;
        bool corners;
        THitTest expected;
    };
    // Without corners the bands decide alone: left x 0..3, right x 95..99, top y 0..3, bottom y
    // 55..59. With corners, the left band counts as top-left down to y 17, and on the top band x
    // 82 and beyond is top-right while 81 is still top.
    const Case cases[] = {
        {Point(0, 30), false, htLeft},     {Point(3, 30), false, htLeft},     {Point(4, 30), false, htClient},
        {Point(94, 30), false, htClient},  {Point(95, 30), false, htRight},   {Point(99, 30), false, htRight},
        {Point(50, 3), false, htTop},      {Point(50, 54), false, htClient},  {Point(50, 55), false, htBottom},
        {Point(1, 1), false, htLeft},      {Point(1, 1), true, htTopLeft},    {Point(2, 17), true, htTopLeft},
        {Point(2, 18), true, htLeft},      {Point(98, 2), true, htTopRight},  {Point(82, 1), true, htTopRight},
        {Point(81, 1), true, htTop},       {Point(2, 50), true, htBottomLeft}, {Point(97, 58), true, htBottomRight},
        {Point(20, 10), false, htClient},  {Point(85, 10), false, htClose},   {Point(50, 40), true, htClient},
        // the close box's last column lies in the wider right band, yet belongs to the box
        {Point(95, 4), false, htClose},    {Point(95, 18), true, htClose},    {Point(95, 19), false, htRight},
        {Point(96, 10), true, htTopRight},
    };
    // Arguments after the point: frame width 4, resizable, corners per case, close button shown.
    for (const Case& c : cases)
        EXPECT_EQ(FloatingHitTest(100, 60, c.p, 4, true, c.corners, true), c.expected)
            << c.p.X << "," << c.p.Y << (c.corners ? " corners" : "");
}

// A fixed 3-pixel frame answers htNowhere on its edges. The close box still answers htClose, but
// only while the last argument is true; otherwise the point is client.
TEST(FloatingHitTest, FixedFrameAnswersNowhereAndTheCloseBoxNeedsCloseButton) {
    EXPECT_EQ(FloatingHitTest(100, 60, Point(1, 30), 3, false, true, true), htNowhere);
    EXPECT_EQ(FloatingHitTest(100, 60, Point(50, 58), 3, false, true, true), htNowhere);
    EXPECT_EQ(FloatingHitTest(100, 60, Point(88, 10), 3, false, true, true), htClose);
    EXPECT_EQ(FloatingHitTest(100, 60, Point(88, 10), 3, false, true, false), htClient);
}

// At 10 pixels a character, "Toolbar" needs 70. At 69, "Toolb..." needs 80 and "Tool..." 70, so
// "Too..." at 60 is the first that fits. At 10 the result stops at "T...", 40, even though it does
// not fit.
TEST(ShortenCaption, DropsCharactersBeforeTheDotsUntilItFits) {
    const auto width = [](const QString& s) { return static_cast<int>(s.size()) * 10; }; // 10 px a character
    EXPECT_EQ(ShortenCaption("Toolbar", 70, width), "Toolbar");
    EXPECT_EQ(ShortenCaption("Toolbar", 69, width), "Too...");
    EXPECT_EQ(ShortenCaption("Toolbar", 10, width), "T..."); // never shorter than 4 characters
    // An empty caption stays empty, even with no room at all.
    EXPECT_EQ(ShortenCaption("", 0, width), "");
}

// Each fact alone hides the window from an otherwise shown set. HeldHidden and both minimised
// flags start false and HideWhenInactive starts true, so inactivity hides only while that flag
// stays set.
TEST(FloatingShouldShow, EveryConditionCounts) {
    FloatingFacts shown;
    shown.Showing = true;
    shown.FormHasWindow = true;
    shown.FormVisible = true;
    shown.AppActive = true;
    EXPECT_TRUE(FloatingShouldShow(shown));
    const std::pair<const char*, void (*)(FloatingFacts&)> hiding[] = {
        {"not wished", [](FloatingFacts& f) { f.Showing = false; }},
        {"held hidden", [](FloatingFacts& f) { f.HeldHidden = true; }},
        {"form without window", [](FloatingFacts& f) { f.FormHasWindow = false; }},
        {"form hidden", [](FloatingFacts& f) { f.FormVisible = false; }},
        {"form minimised", [](FloatingFacts& f) { f.FormMinimized = true; }},
        {"program minimised", [](FloatingFacts& f) { f.AppMinimized = true; }},
        {"program inactive", [](FloatingFacts& f) { f.AppActive = false; }},
    };
    for (const auto& [name, change] : hiding) {
        FloatingFacts f = shown;
        change(f);
        EXPECT_FALSE(FloatingShouldShow(f)) << name;
    }
    FloatingFacts inactive = shown;
    inactive.AppActive = false;
    inactive.HideWhenInactive = false;
    EXPECT_TRUE(FloatingShouldShow(inactive));
}

// Docked frames have a 2-pixel border, with the 9-pixel handle added on the left, or on top when
// the first argument is true, and no handle when the second is false. A floating frame adds 15 to
// the top for the caption, 4 + 15 = 19. The close box spans x 81..96 = 100 - 4 - 15 .. 100 - 4 and
// y 4..19.
TEST(Frames, DockedBorderAndHandleFloatingFrameAndCaption) {
    EXPECT_EQ(DockedFrame(false, true), QMargins(11, 2, 2, 2));
    EXPECT_EQ(DockedFrame(true, true), QMargins(2, 11, 2, 2));
    EXPECT_EQ(DockedFrame(false, false), QMargins(2, 2, 2, 2));
    EXPECT_EQ(FloatingFrame(4), QMargins(4, 19, 4, 4));
    EXPECT_EQ(CloseButtonRect(100, 4), Rect(81, 4, 96, 19));
}

} // namespace
