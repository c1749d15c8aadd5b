// Custom-draw tree and list bases, rendered offscreen.
#include "shell/CustomDrawViews.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using platform::TListItem;
using platform::TTreeNode;

namespace {

// Pure red, so CountColour can tell text drawn in it from the palette's text colour.
constexpr TColor kRed = RGB(255, 0, 0);


// Counts pixels of about colour c inside r.
int CountColour(const QImage& img, const QRect& r, QColor c) {
    int n = 0;
    // The rectangle is clipped to the image, so a rectangle partly off the grab is counted only
    // where it lies inside it.
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            const QColor p = img.pixelColor(x, y);
            // Each channel may differ by up to 59, so anti-aliased edges of glyphs still count as
            // the colour.
            if (std::abs(p.red() - c.red()) < 60 && std::abs(p.green() - c.green()) < 60 && std::abs(p.blue() - c.blue()) < 60) ++n;
        }
    return n;
}

// Records where menus would open.
class Tree : public TNsCustomTreeView {
public:
    // Where DoPopup was asked to open, one entry per call.
    std::vector<QPoint> popups;
    std::vector<std::pair<TTreeNode*, QPoint>> shellMenus;
    // What ShellContextMenu reports back; the tests here leave it true.
    bool shellHandles = true;
    // Sets the base's right-drag flag directly, as a drag would, so the test can check that the
    // next right release opens no menu.
    void StartRightDrag() { rightDragStarted_ = true; }

protected:
    bool ShellContextMenu(TTreeNode* node, QPoint p) override {
        shellMenus.push_back({node, p});
        return shellHandles;
    }
    void DoPopup(QPoint p) override { popups.push_back(p); }
};

class List : public TNsCustomListView {
public:
    std::vector<QPoint> popups, shellMenus;
    // The same for the list's drag flag; the list test expects a right release after it to open no
    // menu.
    void StartDrag() { dragStarted_ = true; }

protected:
    bool ShellContextMenu(QPoint p) override {
        shellMenus.push_back(p);
        return true;
    }
    void DoPopup(QPoint p) override { popups.push_back(p); }
};

void Fill(Tree& tree) {
    tree.resize(200, 120);
    // Two root nodes, alpha first: the tests reach beta as the first node's next sibling.
    tree.Items().AddChild(nullptr, "alpha node");
    tree.Items().AddChild(nullptr, "beta node");
    tree.show();
    // Lets show and layout take effect, so node rectangles are valid before a test reads them.
    QApplication::processEvents();
}

QImage Grab(QWidget& w) {
    // Runs pending paints first, so the grab shows the state after the last change.
    QApplication::processEvents();
    return w.grab().toImage();
}

} // namespace

TEST(CustomDraw, FontColourAndSkipDefaultReachTheItems) {
    Tree tree;
    Fill(tree);
    TTreeNode* alpha = tree.Items().GetFirstNode();
    TTreeNode* beta = alpha->GetNextSibling();
    tree.OnCustomDrawSh = [&](TNsCustomDraw* cd, TTreeNode* node) {
        if (node == beta) cd->SetFontColor(kRed);
        if (node == alpha) cd->SkipDefaultDrawing = true;
    };
    tree.viewport()->update();
    QImage img = Grab(tree);
    // DisplayRect is translated by the viewport's offset in the widget, because the grab covers
    // the whole widget.
    const QPoint offset = tree.viewport()->mapTo(&tree, QPoint(0, 0));
    const QRect betaRect = beta->DisplayRect(false).translated(offset);
    const QRect alphaRect = alpha->DisplayRect(false).translated(offset);
    EXPECT_GT(CountColour(img, betaRect, Qt::red), 5);
    // The skipped item is left undrawn: only the background.
    EXPECT_EQ(CountColour(img, alphaRect, tree.palette().color(QPalette::Text)), 0);
    // A selected item keeps the highlight colours.
    tree.SetSelected(beta);
    img = Grab(tree);
    // Once selected, beta is drawn in highlight colours even though the handler still asks for
    // red.
    EXPECT_EQ(CountColour(img, betaRect, Qt::red), 0);
    tree.OnCustomDrawSh = nullptr;
    img = Grab(tree);
    // With the handler gone, alpha is drawn again in the normal text colour.
    EXPECT_GT(CountColour(img, alphaRect, tree.palette().color(QPalette::Text)), 5);
}

TEST(CustomDraw, StagesAndResults) {
    Tree tree;
    Fill(tree);
    std::vector<int> plain, extended;
    std::vector<std::uint32_t> preResults;
    tree.OnCustomDrawSh = [&](TNsCustomDraw* cd, TTreeNode*) { plain.push_back(cd->Stage()); };
    tree.OnCustomDrawShEx = [&](TNsCustomDraw* cd, TTreeNode*) { extended.push_back(cd->Stage()); };
    tree.viewport()->update();
    Grab(tree);
    ASSERT_FALSE(plain.empty());
    // The plain handler is called only for item pre-paint; the extended one also gets the
    // whole-control stages, first and last.
    EXPECT_TRUE(std::all_of(plain.begin(), plain.end(), [](int s) { return s == cdItemPrePaint; }));
    for (int s : {cdPrePaint, cdItemPrePaint, cdItemPostPaint, cdPostPaint})
        EXPECT_NE(std::find(extended.begin(), extended.end(), s), extended.end()) << s;
    EXPECT_EQ(extended.front(), cdPrePaint);
    EXPECT_EQ(extended.back(), cdPostPaint);

    // Results of one notification: pre-paint asks for item notifications; the tree keeps a result
    // its handler set, the list always starts from 0.
    struct Case {
        bool tree;
        bool setResult;
        std::uint32_t stage, expected;
    } cases[] = {{true, false, CDDS_PREPAINT, CDRF_NOTIFYITEMDRAW},
                 {true, true, CDDS_PREPAINT, 0x100 | CDRF_NOTIFYITEMDRAW},
                 {true, true, CDDS_ITEMPREPAINT, 0x100},
                 {true, false, CDDS_ITEMPREPAINT, 0},
                 {false, true, CDDS_ITEMPREPAINT, 0},
                 {false, false, CDDS_PREPAINT, CDRF_NOTIFYITEMDRAW}};
    List list;
    list.OnCustomDrawShEx = [](TNsCustomDraw*, TListItem*) {};
    for (const auto& c : cases) {
        // Marks each failure with the tree flag, the result flag and the stage.
        SCOPED_TRACE(std::to_string(c.tree) + std::to_string(c.setResult) + std::to_string(c.stage));
        auto handler = [&](TNsCustomDraw* cd, auto*) {
            if (c.setResult) cd->SetResult(0x100);
        };
        TNMCustomDraw record;
        record.dwDrawStage = c.stage;
        // A start value the call must overwrite; every expected result differs from it.
        std::uint32_t result = 0xDEAD;
        if (c.tree) {
            tree.OnCustomDrawSh = nullptr;
            tree.OnCustomDrawShEx = handler;
            // For the tree, pre-paint ORs CDRF_NOTIFYITEMDRAW into what the handler set (0x100
            // gives 0x100 | CDRF_NOTIFYITEMDRAW), while item pre-paint returns the handler's value
            // as it is.
            tree.GetItemCustomDraw(&record, &result);
        } else {
            list.OnCustomDrawShEx = handler;
            // For the list, a result set at item pre-paint still comes back as 0.
            list.GetItemCustomDraw(&record, &result);
        }
        EXPECT_EQ(result, c.expected);
    }
    // A new font goes into the record and the result says so.
    tree.OnCustomDrawShEx = [](TNsCustomDraw* cd, TTreeNode*) {
        QFont f = cd->Font();
        f.setBold(true);
        cd->SetFont(f);
        cd->SetBrushColor(kRed);
    };
    TNMCustomDraw record;
    record.dwDrawStage = CDDS_ITEMPREPAINT;
    record.font = tree.font();
    std::uint32_t result = 0;
    tree.GetItemCustomDraw(&record, &result);
    // Only CDRF_NEWFONT: the brush colour goes into clrTextBk without a result bit of its own.
    EXPECT_EQ(result, CDRF_NEWFONT);
    EXPECT_TRUE(record.font.bold());
    EXPECT_EQ(record.clrTextBk, kRed);
}

TEST(CustomDraw, ContextMenusFromKeysAndClicks) {
    Tree tree;
    Fill(tree);
    tree.setFocus();
    // Shift+F10 with nothing selected: the popup at the control's top-left corner.
    QTest::keyClick(&tree, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(tree.popups.size(), 1u);
    EXPECT_EQ(tree.popups[0], QPoint(0, 0));
    // The menu key with a selection: the shell menu at the centre of the node's text.
    TTreeNode* beta = tree.Items().GetFirstNode()->GetNextSibling();
    tree.SetSelected(beta);
    QTest::keyClick(&tree, Qt::Key_Menu);
    ASSERT_EQ(tree.shellMenus.size(), 1u);
    EXPECT_EQ(tree.shellMenus[0].first, beta);
    // Checked as a point inside the text rectangle rather than as one exact point.
    EXPECT_TRUE(beta->DisplayRect(true).contains(tree.shellMenus[0].second));
    // A right click opens the menu of the node under it on release and leaves the selection.
    TTreeNode* alpha = tree.Items().GetFirstNode();
    const QPoint onAlpha = alpha->DisplayRect(true).center();
    QTest::mousePress(tree.viewport(), Qt::RightButton, {}, onAlpha);
    // Nothing opens on the press itself.
    EXPECT_EQ(tree.shellMenus.size(), 1u);
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, onAlpha);
    ASSERT_EQ(tree.shellMenus.size(), 2u);
    EXPECT_EQ(tree.shellMenus[1].first, alpha);
    // The right click leaves beta selected although the menu was for alpha.
    EXPECT_EQ(tree.Selected(), beta);
    // After a right drag the release opens nothing.
    QTest::mousePress(tree.viewport(), Qt::RightButton, {}, onAlpha);
    tree.StartRightDrag();
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, onAlpha);
    EXPECT_EQ(tree.shellMenus.size(), 2u);
    // Neither the shell menu nor the popup opens after the drag.
    EXPECT_EQ(tree.popups.size(), 1u);

    List list;
    list.resize(200, 120);
    list.SetViewStyle(platform::vsReport);
    list.AddColumn("Name", 150);
    list.Items().Add()->SetCaption("one");
    list.show();
    QApplication::processEvents();
    // Keys go to the list's current inner view, not to the outer widget.
    QWidget* keys = list.CurrentView();
    QTest::keyClick(keys, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(list.popups.size(), 1u);
    EXPECT_EQ(list.popups[0], QPoint(0, 0));
    list.SetSelected(list.Items().Item(0));
    QTest::keyClick(keys, Qt::Key_Menu);
    ASSERT_EQ(list.shellMenus.size(), 1u);
    const QPoint onOne = list.Items().Item(0)->DisplayRect(true).center();
    // Mouse events go to the list's viewport, where the item's rectangle is taken.
    QTest::mousePress(list.Viewport(), Qt::RightButton, {}, onOne);
    list.StartDrag();
    QTest::mouseRelease(list.Viewport(), Qt::RightButton, {}, onOne);
    EXPECT_EQ(list.shellMenus.size(), 1u);
    // A plain right click without a drag opens the shell menu again.
    QTest::mouseClick(list.Viewport(), Qt::RightButton, {}, onOne);
    EXPECT_EQ(list.shellMenus.size(), 2u);
}
