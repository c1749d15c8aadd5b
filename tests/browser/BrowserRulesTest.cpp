// The browser's rules as tables: zoom steps at the ends and between, stretch modes by size,
// fitting (shrinking, enlarging, far too large), captions and the filter box's list.
#include "browser/BrowserRules.h"

#include <gtest/gtest.h>

TEST(BrowserRules, ZoomStepsStayAtTheEnds) {
    struct Row {
        int from, up, down;
    } const rows[] = {
        {10, 11, 10}, {11, 12, 10}, {16, 20, 14}, {33, 50, 25}, {50, 100, 33},
        {100, 200, 50}, {200, 300, 100}, {900, 1000, 800}, {1000, 1000, 900},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.from);
        EXPECT_EQ(ZoomStepUp(r.from), r.up);
        EXPECT_EQ(ZoomStepDown(r.from), r.down);
    }
    EXPECT_EQ(ZoomIndex(10), 1);
    EXPECT_EQ(ZoomIndex(100), 10);
    EXPECT_EQ(ZoomIndex(1000), 19);
    EXPECT_EQ(ZoomIndex(15), 0);
}

TEST(BrowserRules, PicturesOverAThousandPixelsAreSmoothed) {
    EXPECT_EQ(StretchModeFor(1001, 10), smMedium);
    EXPECT_EQ(StretchModeFor(10, 1001), smMedium);
    EXPECT_EQ(StretchModeFor(1000, 1000), smFast);
    EXPECT_EQ(StretchModeFor(0, 0), smFast);
}

TEST(BrowserRules, FitLeavesAMarginAndNeverThePictureAtFullSize) {
    struct Row {
        int cw, ch, iw, ih;
        long double factor;
    } const rows[] = {
        {400, 300, 100, 100, 3.0L - 0.08L},  // enlarged: the height decides
        {400, 300, 50, 100, 3.0L - 0.08L},
        {400, 300, 400, 100, 1.0L - 0.08L},  // the width decides; the two margins meet at 1:1
        {400, 300, 1000, 600, 0.92L * 0.4L}, // shrunk: 8 % of the ratio, not 0.32
        {400, 300, 4000, 3000, 0.092L},      // not 0.02
        {400, 300, 8000, 6000, 0.046L},      // not a zoom of 0 or less
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.iw << "x" << r.ih);
        EXPECT_NEAR(double(FitZoomFactor(r.cw, r.ch, r.iw, r.ih)), double(r.factor), 1e-6);
        EXPECT_GT(FitZoomFactor(r.cw, r.ch, r.iw, r.ih), 0);
    }
}

TEST(BrowserRules, CaptionsAndFilterLists) {
    EXPECT_EQ(FolderCaption("/home/u/Pictures"), "QvBrowser -[/home/u/Pictures]");
    EXPECT_EQ(FolderCaption(""), "QvBrowser -[]");

    EXPECT_EQ(InitialFilterList(kDefaultFilter, kDefaultFilter), QStringList {kDefaultFilter});
    EXPECT_EQ(InitialFilterList(kDefaultFilter, "*.png"), (QStringList {kDefaultFilter, "*.png"}));
    // The comparison is exact: another case is another entry.
    EXPECT_EQ(InitialFilterList("*.png", "*.PNG"), (QStringList {"*.png", "*.PNG"}));

    QStringList list = InitialFilterList(kDefaultFilter, kDefaultFilter);
    list = FilterListAfterEnter(list, "*.gif");
    list = FilterListAfterEnter(list, "*.gif");
    EXPECT_EQ(list, (QStringList {kDefaultFilter, "*.gif"}));
}
