// Framed panel, toolbar, spacer and status bar: frame insets, toolbar rows, auto styles, the
// size grip and the simple mode.
#include "kit/framed/FrCustomPanel.h"
#include "platform/qt/SysColors.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include <vector>

namespace {

// Each case fixes what one frame part takes, e.g. raised takes 2 per side whatever the bevel
// width, while status takes the bevel width of 3; frame lines on top and bottom plus a band of 3
// give top 1+3 = 4 and left 3.
TEST(PanelFrame, ClientRectangleTakesEachFrameOff) {
    const TRect control = Rect(0, 0, 100, 50);
    struct Case {
        const char* name;
        TSides frameSides;
        int borderWidth;
        TFrameStyle outer, inner;
        TSides borderSides;
        int bevelWidth;
        TRect client;
    } cases[] = {
        {"raised on all sides", {}, 0, fsRaised, fsNone, AllSides(), 1, Rect(2, 2, 98, 48)},
        {"flat", {}, 0, fsFlat, fsNone, AllSides(), 3, Rect(1, 1, 99, 49)},
        {"status takes the bevel width", {}, 0, fsStatus, fsNone, AllSides(), 3, Rect(3, 3, 97, 47)},
        {"popup takes the bevel width", {}, 0, fsPopup, fsPopup, AllSides(), 2, Rect(4, 4, 96, 46)},
        {"groove and lowered", {}, 0, fsGroove, fsLowered, AllSides(), 1, Rect(4, 4, 96, 46)},
        {"none", {}, 0, fsNone, fsNone, AllSides(), 1, control},
        {"frame lines and band", TSides(sdTop | sdBottom), 3, fsNone, fsNone, AllSides(), 1, Rect(3, 4, 97, 46)},
        {"border on the top only", {}, 0, fsGroove, fsNone, TSides(sdTop), 1, Rect(0, 2, 100, 50)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PanelClientRect(control, c.frameSides, c.borderWidth, c.outer, c.inner, c.borderSides, c.bevelWidth),
                  c.client)
            << c.name;
}

// The browser's row: four buttons, a spacer, two buttons, a spacer, two buttons.
std::vector<TToolbarItem> BrowserRow() {
    // Buttons 25 by 25 and spacers 8 wide, in the order the layout tests index.
    const QSize button(25, 25), spacer(8, 25);
    return {{button}, {button}, {button}, {button}, {spacer}, {button}, {button}, {spacer}, {button}, {button}};
}

// Collects x of visible items only, so hidden items drop out of the expected lists.
std::vector<int> Xs(const TToolbarLayout& l, const std::vector<TToolbarItem>& items) {
    std::vector<int> xs;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Visible) xs.push_back(l.Positions[i].x());
    return xs;
}

TEST(ToolbarLayout, RowsOfControls) {
    {
        const auto items = BrowserRow();
        // Items run left to right from 4, each after the previous width: buttons at 4, 29, 54, 79,
        // spacer at 104, next button at 104+8 = 112.
        const TToolbarLayout l = LayoutToolbar(items, QSize(600, 31), orHorizontal, 4, 4, 25, true);
        EXPECT_EQ(Xs(l, items), (std::vector<int>{4, 29, 54, 79, 104, 112, 137, 162, 170, 195}));
        for (const QPoint& p : l.Positions) EXPECT_EQ(p.y(), 4);
        EXPECT_EQ(l.Rows, 1);
    }
    {
        auto items = BrowserRow();
        // Hidden items take no space: the button after them moves to 104, where the spacer was.
        items[4].Visible = items[5].Visible = items[6].Visible = false; // first spacer and the two after it
        const TToolbarLayout l = LayoutToolbar(items, QSize(600, 31), orHorizontal, 4, 4, 25, true);
        EXPECT_EQ(Xs(l, items), (std::vector<int>{4, 29, 54, 79, 104, 112, 137}));
    }
    {
        const auto items = BrowserRow();
        // Width 150: a button at 137 would end at 162, past the edge, so the second row starts at
        // y 4+25 = 29 and x 4 again.
        const TToolbarLayout l = LayoutToolbar(items, QSize(150, 31), orHorizontal, 4, 4, 25, true);
        EXPECT_EQ(Xs(l, items), (std::vector<int>{4, 29, 54, 79, 104, 112, 4, 29, 37, 62}));
        EXPECT_EQ(l.Positions[6].y(), 29);
        EXPECT_EQ(l.Rows, 2);
    }
    {
        const auto items = BrowserRow();
        const TToolbarLayout l = LayoutToolbar(items, QSize(150, 31), orHorizontal, 4, 4, 25, false);
        EXPECT_EQ(l.Rows, 1) << "without wrapping";
    }
    {
        // Both items set their flags, and their x is mirrored from the right edge: 200-25-4 = 171
        // and 200-8-29 = 163.
        std::vector<TToolbarItem> items = {{QSize(25, 25), true, true}, {QSize(8, 25), true, true}};
        const TToolbarLayout l = LayoutToolbar(items, QSize(200, 31), orHorizontal, 4, 4, 25, true);
        EXPECT_EQ(l.Positions[0].x(), 200 - 25 - 4) << "right-to-left mirrors x";
        EXPECT_EQ(l.Positions[1].x(), 200 - 8 - 29);
    }
    {
        std::vector<TToolbarItem> items = {{QSize(20, 10)}, {QSize(20, 30)}};
        // Vertical: items stack down from y 4, the second after the first's height, 4+10 = 14, and
        // both share x 6.
        const TToolbarLayout l = LayoutToolbar(items, QSize(31, 300), orVertical, 4, 9, 25, true);
        EXPECT_EQ(l.Positions[0], QPoint(4 + 12 - 10, 4)) << "vertical: Margin across, rows become columns";
        EXPECT_EQ(l.Positions[1], QPoint(6, 14));
    }
    {
        // The 500-wide control overflows its own row; the next control wraps once, giving 2 rows,
        // not 3.
        std::vector<TToolbarItem> items = {{QSize(500, 25)}, {QSize(25, 25)}};
        const TToolbarLayout l = LayoutToolbar(items, QSize(100, 31), orHorizontal, 4, 4, 25, true);
        EXPECT_EQ(l.Rows, 2) << "a control wider than the toolbar keeps its row and starts no empty one";
    }
}

// Ten children in the BrowserRow order, with spacers at 4 and 7; Loaded runs only after all are
// created.
struct ToolbarForm : ::testing::Test {
    QWidget form;
    TFrToolbar* bar = nullptr;
    std::vector<QWidget*> controls;
    void SetUp() override {
        form.resize(600, 300);
        bar = new TFrToolbar(&form);
        for (int i = 0; i < 10; ++i) {
            QWidget* c = (i == 4 || i == 7) ? static_cast<QWidget*>(new TFrSpacer(bar)) : new QWidget(bar);
            if (i != 4 && i != 7) c->resize(25, 25);
            c->setObjectName(QStringLiteral("c%1").arg(i));
            controls.push_back(c);
        }
        bar->Loaded();
        form.show();
    }
};

// The toolbar spans the 600-wide form at height 31; deleting controls[0] leaves a dangling pointer
// in controls that this test never uses again.
TEST_F(ToolbarForm, PlacesItsControlsAndSizesItself) {
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 600, 31));
    EXPECT_EQ(controls[9]->pos(), QPoint(195, 4));
    EXPECT_EQ(bar->BorderOuter(), fsGroove);
    EXPECT_EQ(bar->BorderSides(), TSides(sdTop));
    controls[4]->hide();
    EXPECT_EQ(controls[5]->pos(), QPoint(104, 4)) << "hiding a control lays out again";
    delete controls[0];
    EXPECT_EQ(controls[1]->pos(), QPoint(4, 4)) << "removing a control lays out again";
    form.resize(100, 300);
    // At width 100 the controls wrap, so the bar grows taller than one row.
    bar->LayoutControls();
    EXPECT_GT(bar->height(), 31);
}

// With AutoStyle the alignment chooses the groove's side; setting a border by hand ends AutoStyle,
// and later alignments keep that border.
TEST_F(ToolbarForm, StylePropertiesAndAlignment) {
    bar->SetAlign(alLeft);
    EXPECT_EQ(bar->BorderSides(), TSides(sdRight)) << "the groove faces the client area";
    bar->SetAlign(alBottom);
    EXPECT_EQ(bar->BorderSides(), TSides(sdBottom));
    bar->SetShowDivider(false);
    EXPECT_EQ(bar->BorderOuter(), fsNone);
    bar->SetBorderOuter(fsRaised);
    EXPECT_FALSE(bar->AutoStyle());
    bar->SetAlign(alTop);
    EXPECT_EQ(bar->BorderOuter(), fsRaised) << "without AutoStyle the alignment keeps the borders";
    bar->SetOrientation(orVertical);
    EXPECT_EQ(static_cast<TFrSpacer*>(controls[4])->Orientation(), orVertical);
    // The spacer follows the toolbar's orientation and its 8 by 25 size turns to 25 by 8.
    EXPECT_EQ(controls[4]->size(), QSize(25, 8));
}

// "C9" and "c3" match controls by name without regard to case and go first, "nothing" matches none
// and is dropped, and the rest follow in child order.
TEST_F(ToolbarForm, ControlNamesMatchCaseInsensitivelyAndUnnamedFollowInChildOrder) {
    bar->SetToolbarControlNames({"C9", "c3", "nothing"});
    const QStringList names = bar->ToolbarControlNames();
    ASSERT_EQ(names.size(), 10);
    EXPECT_EQ(names.mid(0, 4), (QStringList{"c9", "c3", "c0", "c1"}));
    EXPECT_EQ(controls[9]->pos(), QPoint(4, 4));
}

// The grip hook counts resizes instead of starting one in the window system; the previous hook is
// restored in TearDown.
struct StatusBarForm : ::testing::Test {
    QWidget form;
    TFrStatusBar* bar = nullptr;
    int resizes = 0;
    TFrStatusBar::GripResizeHook previous;
    void SetUp() override {
        previous = TFrStatusBar::SetGripResizeHook([this](QWindow*) { ++resizes; });
        form.resize(300, 200);
        bar = new TFrStatusBar(&form);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    void TearDown() override { TFrStatusBar::SetGripResizeHook(previous); }
};

TEST_F(StatusBarForm, GripAtTheBottomRightStartsAResize) {
    // The 19-high bar sits at 200-19 = 181; its client rectangle reaches one pixel past each side
    // edge, and the 13 by 13 grip ends at (301, 20).
    EXPECT_EQ(bar->geometry(), QRect(0, 181, 300, 19));
    EXPECT_EQ(bar->ClientRect(), Rect(-1, 1, 301, 20));
    EXPECT_EQ(bar->SizeGripRect(), QRect(288, 7, 13, 13));
    // A press inside the grip starts one resize; a press at x 200, outside it, starts none.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(295, 15));
    EXPECT_EQ(resizes, 1);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(200, 15));
    EXPECT_EQ(resizes, 1);
    form.showMaximized();
    QTest::qWait(50);
    // Checked only if the window system actually maximises the form.
    if (form.isMaximized()) {
        EXPECT_TRUE(bar->SizeGripRect().isEmpty());
        bar->StartGripResize();
        EXPECT_EQ(resizes, 1) << "a maximised form has no grip";
    }
}

// Simple mode hides visible children and later shows only those; a child that was hidden before
// stays hidden.
TEST_F(StatusBarForm, SimpleModeHidesOnlyVisibleChildrenAndBringsThemBack) {
    auto* shown = new QWidget(bar);
    auto* hidden = new QWidget(bar);
    shown->show();
    bar->SetSimpleStatus(true);
    EXPECT_TRUE(shown->isHidden());
    EXPECT_EQ(bar->ClientRect().Top, 2);
    bar->SetSimpleStatus(false);
    EXPECT_FALSE(shown->isHidden());
    EXPECT_TRUE(hidden->isHidden());
}

// Setting the outer border to the value it already has leaves AutoStyle on; changing the inner
// border ends it.
TEST_F(StatusBarForm, BorderChangesEndTheAutoStyle) {
    EXPECT_TRUE(bar->AutoStyle());
    bar->SetBorderOuter(fsNone);
    EXPECT_TRUE(bar->AutoStyle()) << "the same value is no change";
    bar->SetBorderInner(fsLowered);
    EXPECT_FALSE(bar->AutoStyle());
}

} // namespace

namespace {

// A panel dock site with two docked clients, on a form of its own.
struct DockSiteForm {
    // A borderless panel, 120 high when on the top or bottom and 200 wide otherwise, made a dock
    // site before two titled clients are docked.
    QWidget form;
    TFrCustomPanel* panel = new TFrCustomPanel(&form);
    QWidget* first = new QWidget;
    QWidget* second = new QWidget;
    explicit DockSiteForm(TAlign align) {
        form.resize(400, 300);
        panel->SetBorderOuter(fsNone);
        panel->SetAlign(align);
        if (align == alTop || align == alBottom) panel->resize(panel->width(), 120);
        else panel->resize(200, panel->height());
        panel->SetDockSite(true);
        first->setWindowTitle("First");
        second->setWindowTitle("Second");
        panel->DockClient(first);
        panel->DockClient(second);
        form.show();
    }
    QImage Shot() const { return panel->grab().toImage(); }
};

// Top panel 400 wide: each client gets half, 200, less a 13-pixel caption strip on its left. Left
// panel 300 high: each gets 150 less a 13-pixel strip on top, with an 11 by 11 close button 1
// pixel in from the strip's right end.
TEST(PanelDockManager, ClientsShareThePanelBehindTheirCaptionStrips) {
    TFrCustomPanel plain;
    EXPECT_EQ(plain.DockManager(), nullptr); // only a dock site has one
    {
        // a top panel: side by side, each strip down the client's left side
        DockSiteForm f(alTop);
        ASSERT_NE(f.panel->DockManager(), nullptr);
        EXPECT_EQ(f.first->geometry(), QRect(13, 0, 200 - 13, 120));
        EXPECT_EQ(f.second->geometry(), QRect(200 + 13, 0, 200 - 13, 120));
        EXPECT_EQ(f.panel->DockManager()->CaptionRect(f.second), QRect(200, 0, 13, 120));
        EXPECT_EQ(f.panel->DockManager()->CloseButtonRect(f.first), QRect(1, 1, 11, 11));
    }
    {
        // otherwise one under the other, each strip along the client's top
        DockSiteForm f(alLeft);
        EXPECT_EQ(f.first->geometry(), QRect(0, 13, 200, 150 - 13));
        EXPECT_EQ(f.second->geometry(), QRect(0, 150 + 13, 200, 150 - 13));
        EXPECT_EQ(f.panel->DockManager()->CloseButtonRect(f.second), QRect(200 - 12, 151, 11, 11));
    }
}

// (150, 2) lies in the first client's top strip away from its title and close button; hiding
// captions keeps the strip reserved but disables the button; with captions the button hides the
// client and the other takes the whole panel.
TEST(PanelDockManager, CaptionsShowOnlyWhenAskedForAndTheirCloseButtonHidesTheClient) {
    DockSiteForm f(alLeft);
    const QColor caption = platform::ToQColor(clActiveCaption, f.panel);
    // the strip along the top of the first client, away from its text and close button
    EXPECT_EQ(QColor(f.Shot().pixel(150, 2)), caption);
    f.panel->SetShowDockClientCaptions(false);
    EXPECT_NE(QColor(f.Shot().pixel(150, 2)), caption);
    EXPECT_EQ(f.first->y(), 13); // the strip stays reserved
    QTest::mouseClick(f.panel, Qt::LeftButton, {}, f.panel->DockManager()->CloseButtonRect(f.first).center());
    EXPECT_TRUE(f.first->isVisible()); // no close button without captions
    f.panel->SetShowDockClientCaptions(true);
    QTest::mouseClick(f.panel, Qt::LeftButton, {}, f.panel->DockManager()->CloseButtonRect(f.first).center());
    EXPECT_FALSE(f.first->isVisible());
    // the other client takes the whole panel
    EXPECT_EQ(f.second->geometry(), QRect(0, 13, 200, 300 - 13));
    delete f.second;
    // The hidden first client still counts; deleting the second removes it, leaving one.
    EXPECT_TRUE(f.panel->DockManager()->Clients().size() == 1u);
}

} // namespace
