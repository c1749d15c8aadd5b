// The spin edit as a user meets it: typing, pasting, keys, the wheel and the spin buttons,
// against Min, Max, Increment and PageSize.
#include "kit/framed/FrSpinEdit.h"
#include "platform/qt/Application.h"
#include "platform/qt/MessageBeep.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

namespace {

// A shown, active form with the spin edit and a second edit to move the focus to.
class SpinEditForm : public ::testing::Test {
protected:
    void SetUp() override {
        // The default locale is fixed to C so that the expected texts do not depend on the
        // machine's locale; TearDown goes back to the system locale.
        QLocale::setDefault(QLocale::c());
        // The hook replaces the sound with a counter, so a test can check how many beeps an input
        // caused; the hook it replaces is kept and put back in TearDown.
        previousBeep_ = platform::SetMessageBeepHook([this] { ++beeps_; });
        form_.resize(200, 80);
        spin_ = new TFrSpinEdit(&form_);
        spin_->setGeometry(10, 10, 80, 25);
        other_ = new QLineEdit(&form_);
        other_->setGeometry(10, 40, 80, 25);
        form_.show();
        form_.activateWindow();
        // Focus changes, which every check made on leaving relies on, take effect only in an
        // active window, so the test stops here if the form never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
        spin_->setFocus();
    }
    void TearDown() override {
        platform::SetMessageBeepHook(previousBeep_);
        QLocale::setDefault(QLocale::system());
    }
    // Moving focus with Tab to the other edit is what the table means by leaving: texts such as
    // 250 shown as 100 are only checked after this.
    void Leave() { other_->setFocus(Qt::TabFocusReason); }

    QWidget form_;
    TFrSpinEdit* spin_ = nullptr;
    QLineEdit* other_ = nullptr;
    // Reset before each table case, so it counts only that case's beeps.
    int beeps_ = 0;
    platform::MessageBeepHook previousBeep_;
};

struct InputCase {
    const char* name;
    bool allowKeyEdit;
    std::function<void(TFrSpinEdit&, SpinEditForm&)> input;
    const char* text; // after leaving the edit
    int beeps;
};

class SpinEditInput : public SpinEditForm {};

// The expectations show a default of Min 0, Max 100, Increment 1 and PageSize 10: three Ups from
// 20 give 23, Ctrl with one wheel notch down gives 10, and nine Page Ups from 20 would reach 110
// but stop at 100.
TEST_F(SpinEditInput, TypedPastedAndWheelInputAgainstTheRange) {
    // Selecting all first makes the typed keys replace the whole text instead of adding to 20.
    auto type = [](const char* keys) {
        return [keys](TFrSpinEdit& s, SpinEditForm&) {
            s.selectAll();
            QTest::keyClicks(&s, QString::fromLatin1(keys));
        };
    };
    // The clipboard is filled before the paste key, and the selection makes the pasted text
    // replace the value.
    auto paste = [](const char* clip) {
        return [clip](TFrSpinEdit& s, SpinEditForm&) {
            QApplication::clipboard()->setText(QString::fromLatin1(clip));
            s.selectAll();
            QTest::keySequence(&s, QKeySequence::Paste);
        };
    };
    auto key = [](Qt::Key k, int times = 1, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [=](TFrSpinEdit& s, SpinEditForm&) {
            for (int i = 0; i < times; ++i) QTest::keyClick(&s, k, m);
        };
    };
    // Deltas are vertical angle deltas in Qt's eighths of a degree, where 120 is one standard
    // notch; each event is sent straight to the edit.
    auto wheel = [](std::vector<int> deltas, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [=](TFrSpinEdit& s, SpinEditForm&) {
            for (int d : deltas) {
                QWheelEvent e(QPointF(5, 5), s.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, d), Qt::NoButton, m,
                              Qt::NoScrollPhase, false);
                QApplication::sendEvent(&s, &e);
            }
        };
    };
    // Worked traces: "4a2b" loses a and b with one beep each and leaves "42"; "1.5" drops the
    // separator with one beep, giving "15"; three Backspaces leave the text empty, which reads as
    // Min 0; wheel deltas 60, 30 and 30 add up to one notch, so 20 becomes 21.
    const InputCase cases[] = {
        {"typed above Max shows Max on leaving", true, type("250"), "100", 0},
        {"typed in range stays as typed", true, type("007"), "007", 0},
        {"typed letters are refused with a beep each", true, type("4a2b"), "42", 2},
        {"the separator is refused for integers", true, type("1.5"), "15", 1},
        {"without AllowKeyEdit nothing can be typed", false, type("5"), "20", 1},
        {"without AllowKeyEdit Backspace and Delete beep", false,
         [](TFrSpinEdit& s, SpinEditForm&) {
             // The caret goes to the end so Backspace would have a character to remove, and below
             // to the start for Delete; each refused key beeps once, two in all.
             s.end(false);
             QTest::keyClick(&s, Qt::Key_Backspace);
             s.home(false);
             QTest::keyClick(&s, Qt::Key_Delete);
         },
         "20", 2},
        {"pasted number above Max is clamped on leaving", true, paste("1e9"), "100", 0},
        {"pasted text that is no number reads as Min", true, paste("twelve"), "0", 0},
        {"paste is ignored without AllowKeyEdit", false, paste("55"), "20", 0},
        {"cut is ignored without AllowKeyEdit", false,
         [](TFrSpinEdit& s, SpinEditForm&) {
             // Selecting all gives Cut the whole text to remove, were cutting allowed.
             s.selectAll();
             QTest::keySequence(&s, QKeySequence::Cut);
         },
         "20", 0},
        {"emptied text reads as Min", true, key(Qt::Key_Backspace, 3), "0", 0},
        {"Up and Down step by Increment", false, key(Qt::Key_Up, 3), "23", 0},
        {"Page Down steps by PageSize and stops at Min", false, key(Qt::Key_PageDown, 3), "0", 0},
        {"Page Up steps by PageSize and stops at Max", false, key(Qt::Key_PageUp, 9), "100", 0},
        {"the wheel steps once per notch", false, wheel({120, 120, -120}), "21", 0},
        {"half notches add up", false, wheel({60, 30, 30}), "21", 0},
        {"Ctrl with the wheel steps by PageSize", false, wheel({-120}, Qt::ControlModifier), "10", 0},
        {"Enter is never typed and beeps without a default button", true, key(Qt::Key_Return), "20", 1},
    };
    // Focus is put back because the previous case's Leave moved it; the value is set after
    // AllowKeyEdit and the counter is reset after both, so only the case's own input is counted.
    for (const InputCase& c : cases) {
        spin_->setFocus();
        spin_->SetAllowKeyEdit(c.allowKeyEdit);
        spin_->SetValue(20);
        beeps_ = 0;
        c.input(*spin_, *this);
        Leave();
        // The case name goes into the failure message to tell the rows apart.
        EXPECT_EQ(spin_->text().toStdString(), c.text) << c.name;
        EXPECT_EQ(beeps_, c.beeps) << c.name;
    }
}

TEST_F(SpinEditForm, ValueClampsOnlyWithARangeOrCheckRange) {
    // Min stays 0, so Min equals Max: with that empty range and no CheckRange, 12345 is shown
    // unclamped, while CheckRange makes the same value clamp to 0.
    spin_->SetMax(0);
    ASSERT_EQ(spin_->Min(), 0);
    spin_->SetValue(12345);
    EXPECT_EQ(spin_->text(), "12345");
    spin_->SetCheckRange(true);
    spin_->SetValue(12345);
    EXPECT_EQ(spin_->text(), "0");
}

TEST_F(SpinEditForm, MinAndMaxSettersKeepTheRangeOrdered) {
    // Raising Min above Max drags Max up to it, and lowering Max below Min drags Min down, so Min
    // never ends above Max.
    spin_->SetMin(150);
    EXPECT_EQ(spin_->Max(), 150);
    spin_->SetMax(-5);
    EXPECT_EQ(spin_->Min(), -5);
    EXPECT_EQ(spin_->Max(), -5);
}

TEST_F(SpinEditForm, DecimalsReformatAndIntegersOnlyRoundsHalfToEven) {
    spin_->SetIntegersOnly(false);
    spin_->SetDecimals(2);
    // 2.5 with two decimals shows as "2.50"; turning IntegersOnly on forces Decimals to 0 and
    // rewrites the text, rounding the half down to the even 2.
    spin_->SetValue(2.5L);
    EXPECT_EQ(spin_->text(), "2.50");
    spin_->SetIntegersOnly(true);
    EXPECT_EQ(spin_->Decimals(), 0);
    EXPECT_EQ(spin_->text(), "2");
}

TEST_F(SpinEditForm, EmptyTextReadsAndShowsMin) {
    spin_->SetMin(7);
    // Setting empty text directly, not by keys, is enough for Value to read Min and for the text
    // to become "7".
    spin_->setText(QString());
    EXPECT_EQ(spin_->Value(), 7);
    EXPECT_EQ(spin_->text(), "7");
}

TEST_F(SpinEditForm, ChangingVetoReadOnlyAndButtonClickReport) {
    spin_->SetValue(10);
    std::vector<TSpinButtonType> clicks;
    // OnButtonClick reports each step with the edit as sender; the vetoed step below adds no
    // entry, so only steps that happen are reported.
    spin_->OnButtonClick = [&](QObject* sender, TSpinButtonType b) {
        EXPECT_EQ(sender, spin_);
        clicks.push_back(b);
    };
    bool allow = false;
    // The handler receives allowChange as true and may veto; while allow is false the Up key
    // leaves 10 untouched.
    spin_->OnChanging = [&](QObject*, bool& allowChange) {
        EXPECT_TRUE(allowChange);
        allowChange = allow;
    };
    QTest::keyClick(spin_, Qt::Key_Up);
    EXPECT_EQ(spin_->text(), "10");
    EXPECT_TRUE(clicks.empty());
    allow = true;
    // Up, Down, Down now run 10 to 11, 10 and 9, each reported once.
    QTest::keyClick(spin_, Qt::Key_Up);
    QTest::keyClick(spin_, Qt::Key_Down);
    QTest::keyClick(spin_, Qt::Key_Down);
    EXPECT_EQ(spin_->text(), "9");
    EXPECT_EQ(clicks, (std::vector<TSpinButtonType>{sbUp, sbDown, sbDown}));
    // Read-only refuses the step with one beep, the only beep in this test.
    spin_->setReadOnly(true);
    QTest::keyClick(spin_, Qt::Key_Up);
    EXPECT_EQ(spin_->text(), "9");
    EXPECT_EQ(beeps_, 1);
}

TEST_F(SpinEditForm, ChangeFiresOnlyOnARealChangeOfTheText) {
    int changes = 0;
    spin_->OnChange = [&](QObject*) { ++changes; };
    // Only the first call changes the text; repeating 30, or giving a value that formats to the
    // same text, fires nothing, so the count stays 1.
    spin_->SetValue(30);
    spin_->SetValue(30);
    spin_->SetValue(30.2L); // the same text with no decimals
    EXPECT_EQ(changes, 1);
}

TEST_F(SpinEditForm, HeldButtonStepsAtOnceThenAfterTheInitialDelayThenEveryDelay) {
    spin_->SetValue(0);
    TFrRapidFireButton& up = spin_->Buttons().UpButton();
    // Focus is moved away first, so the check below shows that the press itself gives focus to the
    // edit.
    other_->setFocus();
    // The press steps 0 to 1 at once and starts the repeat timer with the 400 ms initial delay.
    QTest::mousePress(&up, Qt::LeftButton);
    EXPECT_EQ(spin_->text(), "1");
    EXPECT_TRUE(spin_->hasFocus()) << "a click on a spin button focuses the edit";
    ASSERT_TRUE(up.RepeatTimer().isActive());
    EXPECT_EQ(up.RepeatTimer().interval(), 400);
    // RepeatTick is called directly instead of waiting for the timer, so the test does not depend
    // on timing; the first tick steps again and drops the interval to 100 ms for later repeats.
    up.RepeatTick();
    EXPECT_EQ(spin_->text(), "2");
    EXPECT_EQ(up.RepeatTimer().interval(), 100);
    up.RepeatTick();
    EXPECT_EQ(spin_->text(), "3");
    // Release stops the timer without a step, and a stray tick afterwards changes nothing.
    QTest::mouseRelease(&up, Qt::LeftButton);
    EXPECT_FALSE(up.RepeatTimer().isActive());
    EXPECT_EQ(spin_->text(), "3") << "releasing adds no step";
    up.RepeatTick();
    EXPECT_EQ(spin_->text(), "3");
}

TEST_F(SpinEditForm, AFailingRepeatedClickStopsTheTimerAndReachesTheApplication) {
    QString shown;
    auto previous = platform::Application::SetErrorBoxHook([&](const QString& text, const QString&) { shown = text; });
    TFrRapidFireButton& down = spin_->Buttons().DownButton();
    QTest::mousePress(&down, Qt::LeftButton);
    // The throwing handler is set only after the press, so the press's own step goes through and
    // the failure comes from the repeated step.
    spin_->OnButtonClick = [](QObject*, TSpinButtonType) { throw std::runtime_error("spin failed"); };
    // The exception from the tick's step stops the timer and reaches the error box hook with its
    // message.
    down.RepeatTick();
    EXPECT_FALSE(down.RepeatTimer().isActive());
    EXPECT_TRUE(shown.contains("spin failed")) << shown.toStdString();
    QTest::mouseRelease(&down, Qt::LeftButton);
    platform::Application::SetErrorBoxHook(previous);
}

TEST_F(SpinEditForm, ButtonsSitAtTheRightEdgeAndTheEditKeepsItsLineHeight) {
    spin_->resize(60, 25);
    // x = width - 17 - 4, y = 0 inside the 2-pixel border; height = edit height - 3, clipped there.
    EXPECT_EQ(SpinButtonsRect(60, 25, 17), QRect(39, 0, 17, 22));
    // The buttons sit 2 pixels further in than the computed rectangle, 39 + 2 = 41, and are one
    // pixel shorter, 21 instead of 22.
    EXPECT_EQ(spin_->Buttons().geometry(), QRect(41, 2, 17, 21));
    // The right text margin of 19 is the 17-pixel button width plus 2, so text does not run under
    // the buttons.
    EXPECT_EQ(spin_->textMargins().right(), 19);
    spin_->SetOrientation(orHorizontal);
    // Horizontal puts the two buttons side by side, doubling the width to 34.
    EXPECT_EQ(spin_->Buttons().width(), 34);
    spin_->SetButtonWidth(-3);
    // A negative width is stored as 0.
    EXPECT_EQ(spin_->ButtonWidth(), 0);
    spin_->resize(60, 2);
    // The edit does not shrink below one line of its font, so a height of 2 is not kept.
    EXPECT_GE(spin_->height(), GetFontLineHeight(spin_->font()));
}

TEST(SpinButtons, HalvesForEachOrientation) {
    const TSpinButtonRects v = SpinButtonsLayout(orVertical, 17, 21);
    // The vertical halves of a 21-high area are each 10 high, leaving the odd pixel over;
    // horizontally, Down is the left half and Up the right.
    EXPECT_EQ(v.Up, QRect(0, 0, 17, 10));
    EXPECT_EQ(v.Down, QRect(0, 10, 17, 10));
    const TSpinButtonRects h = SpinButtonsLayout(orHorizontal, 34, 21);
    EXPECT_EQ(h.Down, QRect(0, 0, 17, 21));
    EXPECT_EQ(h.Up, QRect(17, 0, 17, 21));
}

// Focused text is left aligned for editing; once focus leaves, the same text shows right aligned.
TEST_F(SpinEditForm, UnfocusedTextShowsRightAligned) {
    EXPECT_TRUE(spin_->hasFocus());
    EXPECT_TRUE(spin_->alignment() & Qt::AlignLeft);
    Leave();
    EXPECT_TRUE(spin_->alignment() & Qt::AlignRight);
}

TEST_F(SpinEditForm, SpaceUpAndDownOnFocusedSpinButtons) {
    // Buttons on their own, outside a spin edit: Space and Up both fire the up click and Down the
    // down click, as the counts 2 and 1 show.
    TFrSpinButtons buttons(&form_);
    int ups = 0, downs = 0;
    buttons.OnUpClick = [&] { ++ups; };
    buttons.OnDownClick = [&] { ++downs; };
    buttons.show();
    buttons.setFocus();
    QTest::keyClick(&buttons, Qt::Key_Space);
    QTest::keyClick(&buttons, Qt::Key_Up);
    QTest::keyClick(&buttons, Qt::Key_Down);
    EXPECT_EQ(ups, 2);
    EXPECT_EQ(downs, 1);
    // Keyboard focus on the buttons draws a focus rectangle on the up button.
    EXPECT_TRUE(buttons.UpButton().FocusRect());
}

} // namespace
