// The dialog button panel: where its buttons go, its divider, and what its buttons do.
#include "kit/framed/FrDialogButtons.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>

namespace {

// Buttons are 75 by 25; rows are right-aligned with an 8-pixel gap and margin at top 6, e.g. width
// 400 puts Help at 400-8-75 = 317, Cancel at 234, OK at 151. Columns start at top 8 and step 33. A
// hidden button gets an empty QRect.
TEST(DialogButtonsLayout, RowsAndColumnsOfTheVisibleButtons) {
    const QSize b(75, 25);
    const QRect none;
    struct Case {
        const char* name;
        TAlign align;
        int width;
        bool ok, cancel, help;
        QRect expectOk, expectCancel, expectHelp;
    } cases[] = {
        {"only Cancel in a 300-pixel bottom panel", alBottom, 300, false, true, false, none, {217, 6, 75, 25}, none},
        {"all three", alBottom, 400, true, true, true, {151, 6, 75, 25}, {234, 6, 75, 25}, {317, 6, 75, 25}},
        {"OK and Cancel", alTop, 300, true, true, false, {134, 6, 75, 25}, {217, 6, 75, 25}, none},
        {"Cancel and Help without OK", alClient, 300, false, true, true, none, {134, 6, 75, 25}, {217, 6, 75, 25}},
        {"OK and Help", alNone, 300, true, false, true, {134, 6, 75, 25}, none, {217, 6, 75, 25}},
        {"column of all three", alLeft, 83, true, true, true, {6, 8, 75, 25}, {6, 41, 75, 25}, {6, 74, 75, 25}},
        {"column without OK", alRight, 83, false, true, true, none, {6, 8, 75, 25}, {6, 41, 75, 25}},
        {"column with Help only", alRight, 83, false, false, true, none, none, {6, 8, 75, 25}},
    };
    // Only alLeft and alRight give columns in these cases; alTop, alBottom, alClient and alNone
    // all give rows.
    for (const Case& c : cases) {
        const TDialogButtonRects r = DialogButtonsLayout(c.align, c.width, b, c.ok, c.cancel, c.help);
        EXPECT_EQ(r.Ok, c.expectOk) << c.name;
        EXPECT_EQ(r.Cancel, c.expectCancel) << c.name;
        EXPECT_EQ(r.Help, c.expectHelp) << c.name;
    }
}

TEST(DialogButtonsLayout, DividerFacesTheContent) {
    EXPECT_EQ(DialogButtonsDividerSide(alTop), TSides(sdBottom));
    EXPECT_EQ(DialogButtonsDividerSide(alLeft), TSides(sdRight));
    EXPECT_EQ(DialogButtonsDividerSide(alRight), TSides(sdLeft));
    EXPECT_EQ(DialogButtonsDividerSide(alBottom), TSides(sdTop));
    // alClient takes the same side as alBottom.
    EXPECT_EQ(DialogButtonsDividerSide(alClient), TSides(sdTop));
}

// A 300 by 200 form with a 36-high bottom panel puts the panel at y 200-36 = 164; hiding OK leaves
// Cancel where it was because buttons fill from the right.
TEST(DialogButtons, PanelPlacesItsButtonsAndResizesWithItsAlignment) {
    QDialog form;
    form.resize(300, 200);
    TFrDialogButtons panel(&form);
    EXPECT_EQ(panel.Align(), alBottom);
    EXPECT_EQ(panel.height(), 36);
    EXPECT_FALSE(panel.ShowHelpButton());
    EXPECT_EQ(panel.ButtonOk().text(), "OK");
    EXPECT_TRUE(panel.ButtonOk().isDefault());
    form.show();
    EXPECT_EQ(panel.geometry(), QRect(0, 164, 300, 36));
    EXPECT_EQ(panel.ButtonOk().geometry(), QRect(134, 6, 75, 25));
    EXPECT_EQ(panel.ButtonCancel().geometry(), QRect(217, 6, 75, 25));
    panel.SetShowOKButton(false);
    EXPECT_EQ(panel.ButtonOk().geometry(), QRect());
    EXPECT_EQ(panel.ButtonCancel().geometry(), QRect(217, 6, 75, 25));
    // A right panel turns into an 83-wide column; switching back to alTop must restore the 36
    // height at the form's top.
    panel.SetAlign(alRight);
    EXPECT_EQ(panel.width(), 83);
    EXPECT_EQ(panel.ButtonCancel().geometry(), QRect(6, 8, 75, 25));
    panel.SetShowOKButton(true);
    panel.SetAlign(alTop);
    EXPECT_EQ(panel.height(), 36);
    EXPECT_EQ(panel.geometry().top(), 0);
}

// key 0 means the button is clicked with the mouse; result is the dialog result that button must
// leave, 1 for OK and 2 for Cancel.
TEST(DialogButtons, ButtonsFireTheirEventsAndEndTheDialog) {
    struct Case {
        const char* name;
        int key; // 0: click the button
        int button; // 0 OK, 1 Cancel
        int result;
    } cases[] = {
        {"OK", 0, 0, 1},
        {"Cancel", 0, 1, 2},
        {"Escape clicks Cancel", Qt::Key_Escape, 1, 2},
        {"Enter takes the default button", Qt::Key_Return, 0, 1},
    };
    for (const Case& c : cases) {
        // A fresh dialog and panel per case, so one case's result and handlers cannot carry into
        // the next.
        QDialog form;
        TFrDialogButtons panel(&form);
        QObject* okSender = nullptr;
        QObject* cancelSender = nullptr;
        panel.OnClickOk = [&](QObject* s) { okSender = s; };
        panel.OnClickCancel = [&](QObject* s) { cancelSender = s; };
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form)) << c.name;
        if (c.key) QTest::keyClick(&form, Qt::Key(c.key));
        else QTest::mouseClick(c.button == 0 ? &panel.ButtonOk() : &panel.ButtonCancel(), Qt::LeftButton);
        EXPECT_EQ(form.result(), c.result) << c.name;
        // The handler's sender is the panel, not the button, and the other button's handler must
        // not fire.
        EXPECT_EQ(c.button == 0 ? okSender : cancelSender, &panel) << c.name;
        EXPECT_EQ(c.button == 0 ? cancelSender : okSender, nullptr) << c.name;
    }
}

// With Cancel disabled, Escape must not reach OnClickCancel.
TEST(DialogButtons, EscapeDoesNothingWhileCancelIsDisabled) {
    QDialog form;
    TFrDialogButtons panel(&form);
    bool cancelled = false;
    panel.OnClickCancel = [&](QObject*) { cancelled = true; };
    panel.SetEnableCancel(false);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(cancelled);
}

} // namespace
