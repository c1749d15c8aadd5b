// The browser's rules as tables: zoom steps at the ends and between, stretch modes by size,
// captions and the filter box's list (fitting is the display control's layout rule).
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
