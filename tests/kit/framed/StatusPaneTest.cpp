// Status panes: blinking in one shared phase, caption placement, the grip through the pane; and
// the frame controller pushing its settings into the controls that ask for them.
#include "kit/framed/FrComboBox.h"
#include "kit/framed/FrCustomPanel.h"
#include "kit/framed/FrStatusPane.h"
#include "kit/framed/FrSpinEdit.h"
#include "platform/qt/SysColors.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTest>

#include <memory>

namespace {

// One shared list drives all blinking panes: a tick into the blink phase shows clHighlight on
// every blinking pane and switches the timer to the on interval, 200 here, and the next tick
// restores each pane's own colour and the 500 ms interval.
TEST(StatusPaneBlink, PanesShareOnePhaseAndOneSetOfIntervals) {
    TFrStatusPane a, b, still;
    a.SetFontColor(RGB(200, 0, 0));
    a.SetBlinking(true);
    b.SetBlinking(true);
    TFrBlinkingControlsList* list = TFrBlinkingControlsList::Instance();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Timer().interval(), 500);
    // Setting the on interval through one pane is read back through another, so the intervals
    // belong to the list and not to a single pane.
    a.SetBlinkIntervalOn(200);
    EXPECT_EQ(b.BlinkIntervalOn(), 200) << "intervals are shared";
    list->Tick();
    EXPECT_EQ(a.FontColor(), clHighlight);
    EXPECT_EQ(b.FontColor(), clHighlight);
    EXPECT_EQ(still.FontColor(), clWindowText) << "a pane that does not blink keeps its colour";
    EXPECT_EQ(list->Timer().interval(), 200);
    list->Tick();
    EXPECT_EQ(a.FontColor(), RGB(200, 0, 0));
    EXPECT_EQ(b.FontColor(), clWindowText);
    EXPECT_EQ(list->Timer().interval(), 500);
    // This third tick puts both panes back into the highlight phase, so turning blinking off below
    // must restore the red colour at once.
    list->Tick();
    a.SetBlinking(false);
    EXPECT_EQ(a.FontColor(), RGB(200, 0, 0)) << "off in the blink phase restores at once";
    still.SetBlinking(false);
    EXPECT_EQ(still.FontColor(), clWindowText) << "off before any blink changes nothing";
}

TEST(StatusPaneBlink, TheListLivesWhileAnyPaneDoes) {
    {
        // The list appears with a pane and is gone once the last pane is destroyed, so Instance
        // returns null after the block.
        auto pane = std::make_unique<TFrStatusPane>();
        EXPECT_NE(TFrBlinkingControlsList::Instance(), nullptr);
    }
    EXPECT_EQ(TFrBlinkingControlsList::Instance(), nullptr);
}

TEST(StatusPaneCaption, PlacedByAlignmentInsideBorderAndFrame) {
    TFrStatusPane pane;
    // For a 30-wide caption in a 100-wide pane, left-justified starts at 4 with fsNone, 5 with
    // fsStatus and 6 with fsGroove, centred gives 35, and right-justified gives 65 for both
    // fsStatus and fsFlat.
    pane.resize(100, 20);
    struct Case {
        TFrameStyle style;
        TAlignment alignment;
        int left; // for a text 30 wide
    } cases[] = {
        {fsStatus, taLeftJustify, 1 + 1 + 2 + 1}, {fsStatus, taRightJustify, 98 - 2 - 1 - 30},
        {fsStatus, taCenter, 2 + (96 - 30) / 2},  {fsGroove, taLeftJustify, 1 + 2 + 2 + 1},
        {fsNone, taLeftJustify, 1 + 0 + 2 + 1},   {fsFlat, taRightJustify, 98 - 2 - 1 - 30},
    };
    for (const Case& c : cases) {
        pane.SetFrameStyle(c.style);
        pane.SetAlignment(c.alignment);
        EXPECT_EQ(pane.CaptionLeft(30), c.left) << c.style << " " << c.alignment;
    }
}

TEST(StatusPaneGrip, ThePanesRightEdgePassesTheGripThrough) {
    int resizes = 0;
    // The hook counts grip resizes instead of resizing the window; the previous hook is restored
    // at the end.
    auto previous = TFrStatusBar::SetGripResizeHook([&](QWindow*) { ++resizes; });
    QWidget form;
    form.resize(300, 200);
    auto* bar = new TFrStatusBar(&form);
    auto* pane = new TFrStatusPane(bar);
    form.show();
    // The pane reaches the bar's right edge, so a press at x 295 near that edge goes to the grip,
    // while x 100 stays with the pane.
    pane->setGeometry(-1, 1, 302, 19); // filling the bar's client rectangle
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(295, 14));
    EXPECT_EQ(resizes, 1);
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(100, 14));
    EXPECT_EQ(resizes, 1);
    // Now 150 wide, the pane no longer reaches the bar's right edge, so a press at x 145 near its
    // own edge is not passed on.
    pane->setGeometry(0, 1, 150, 19);
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(145, 14));
    EXPECT_EQ(resizes, 1) << "a pane short of the right edge keeps its own clicks";
    TFrStatusBar::SetGripResizeHook(previous);
}

TEST(StatusPaneLayout, PanesShareTheBarAtEachFormWidth) {
    QWidget form;
    auto* bar = new TFrStatusBar(&form);
    auto* hint = new TFrStatusPane(bar);
    auto* count = new TFrStatusPane(bar);
    count->resize(120, 18);
    // The count pane is right-aligned at 120 wide and the hint fills the rest: the 19-high bar
    // sits at y 131 of the 150-high form, and at width 200 the hint gets 80 pixels.
    platform::SetAlign(*count, alRight);
    platform::SetAlign(*hint, alClient);
    form.show();
    struct Case {
        int formWidth;
        QRect hint, count;
    } cases[] = {
        {200, {0, 1, 80, 18}, {80, 1, 120, 18}},
        {440, {0, 1, 320, 18}, {320, 1, 120, 18}},
        {800, {0, 1, 680, 18}, {680, 1, 120, 18}},
    };
    for (const Case& c : cases) {
        form.resize(c.formWidth, 150);
        EXPECT_EQ(bar->geometry(), QRect(0, 131, c.formWidth, 19)) << c.formWidth;
        EXPECT_EQ(hint->geometry(), c.hint) << c.formWidth;
        EXPECT_EQ(count->geometry(), c.count) << c.formWidth;
    }
}

// A control with a FrameColor of the wrong kind.
class OddControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool UseFrameController MEMBER use)
    Q_PROPERTY(int FrameColor MEMBER frameColor)
    Q_PROPERTY(bool FrameVisible MEMBER frameVisible)
public:
    using QWidget::QWidget;
    bool use = true;
    // An int where the controller writes a colour, so the pushed colour never lands here and 7
    // stays.
    int frameColor = 7;
    // Starts false; the controller still sets it to true, so only the property of the wrong kind
    // is skipped.
    bool frameVisible = false;
};

TEST(FrameController, PushesIntoControlsThatOptIn) {
    QWidget form;
    auto* panel = new QWidget(&form);
    // The combo box is a grandchild of the form, so the controller reaches controls below the
    // form's direct children.
    auto* filter = new TFrComboBox(panel); // owned through a panel, as on the browser's form
    auto* own = new TFrSpinEdit(&form);
    // Opting out keeps the spin edit's own FrameFlat.
    own->SetUseFrameController(false);
    auto* odd = new OddControl(&form);
    TFrFrameController controller(&form);
    // Between BeginUpdate and EndUpdate the settings only gather; once EndUpdate and Loaded have
    // run, the combo box holds them, including the later colour clBtnShadow and clWindow as its
    // Color.
    controller.BeginUpdate();
    controller.SetFlatButtons(false);
    controller.SetFrameFlat(true);
    controller.SetFrameVisible(true);
    controller.SetFrameColor(clBtnHighlight);
    controller.SetFrameStyle(fsStatus);
    EXPECT_FALSE(filter->FrameVisible()) << "nothing is pushed while updating";
    controller.EndUpdate();
    controller.SetFrameColor(clBtnShadow);
    controller.Loaded();
    EXPECT_FALSE(filter->FlatButtons());
    EXPECT_TRUE(filter->FrameFlat());
    EXPECT_EQ(filter->FrameStyle(), fsStatus);
    EXPECT_TRUE(filter->FrameVisible());
    EXPECT_EQ(filter->Color(), clWindow);
    EXPECT_EQ(filter->FrameColor(), clBtnShadow);
    EXPECT_FALSE(own->FrameFlat()) << "a control that does not opt in keeps its own settings";
    EXPECT_EQ(odd->frameColor, 7) << "a property of another kind is skipped";
    EXPECT_TRUE(odd->frameVisible);
    // After loading, a single setter pushes its one value straight away.
    controller.SetFrameStyle(fsGroove);
    EXPECT_EQ(filter->FrameStyle(), fsGroove) << "a single change is pushed alone";
}

} // namespace

#include "StatusPaneTest.moc"
