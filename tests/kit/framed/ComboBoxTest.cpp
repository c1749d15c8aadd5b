// The filter combo box as a user types into it: completion from its list, the buffer rules,
// clipboard gating, the drop-down-list mode and which events fire.
#include "kit/framed/FrComboBox.h"
#include "platform/qt/MessageBeep.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <functional>

namespace {

// The list's first item; typing "*" completes to it, and afterStar is this text without its
// leading asterisk, which is what stays selected after that completion.
const QString kDefaultFilter = QStringLiteral("*.bmp;*.jpg;*.pcx;*.png;*.tga;*.tif;*.pgm;*.dib;*.ppm;*.pbm;*.rle");

// Tallies of each event handler and of beeps; the defaulted == lets a whole case be checked at
// once, and PrintTo makes gtest show a failing Counts as readable fields.
struct Counts {
    int clicks = 0, changes = 0, matches = 0, beeps = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
};

void PrintTo(const Counts& c, std::ostream* os) {
    *os << "clicks " << c.clicks << ", changes " << c.changes << ", matches " << c.matches << ", beeps " << c.beeps;
}

class ComboForm : public ::testing::Test {
protected:
    void SetUp() override {
        // The beep hook is swapped for a counter so beeps are counted without sound; the hook it
        // replaces is kept and put back in TearDown.
        previousBeep_ = platform::SetMessageBeepHook([this] { ++counts_.beeps; });
        form_.resize(300, 100);
        // A second focusable widget on the form, so a test can move focus out of the box.
        other_ = new QLineEdit(&form_);
        other_->setGeometry(10, 50, 100, 22);
        form_.show();
        form_.activateWindow();
        // Simulated keys and clicks need the form active; the assertion stops the test here if the
        // window never activates.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
    }
    void TearDown() override { platform::SetMessageBeepHook(previousBeep_); }

    // A fresh box with the browser's list and settings, focused.
    TFrComboBox& NewBox(TComboBoxStyle style = csDropDown) {
        // Each call replaces the previous box; on the first call box_ is null and the delete does
        // nothing.
        delete box_;
        box_ = new TFrComboBox(&form_);
        box_->setGeometry(10, 10, 200, 22);
        box_->SetStyle(style);
        box_->SetItems({kDefaultFilter, "*.png", "Photos", "photo album"});
        // The sender must be the box itself, not its inner line edit.
        box_->OnClick = [this](QObject* s) {
            EXPECT_EQ(s, box_);
            ++counts_.clicks;
        };
        box_->OnChange = [this](QObject*) { ++counts_.changes; };
        box_->OnMatch = [this](QObject*) { ++counts_.matches; };
        box_->show();
        box_->setFocus();
        // Zeroed last, so events raised while building, filling and focusing the box do not count
        // toward a case.
        counts_ = {};
        return *box_;
    }

    QWidget form_;
    TFrComboBox* box_ = nullptr;
    QLineEdit* other_ = nullptr;
    Counts counts_;
    platform::MessageBeepHook previousBeep_;
};

// setup runs before keys; text, selected, buffer and counts are what the box must show afterwards.
struct TypingCase {
    const char* name;
    std::function<void(TFrComboBox&)> setup;
    std::function<void(TFrComboBox&)> keys;
    QString text, selected, buffer;
    Counts counts;
};

TEST_F(ComboForm, TypingCompletesFromTheList) {
    // keyClicks sends one key event per character, so each character can fire its own events:
    // "*.p" gives three clicks, changes and matches.
    auto type = [](const char* s) { return [s](TFrComboBox& b) { QTest::keyClicks(&b, QString::fromLatin1(s)); }; };
    auto then = [](std::function<void(TFrComboBox&)> a, std::function<void(TFrComboBox&)> b) {
        return [a, b](TFrComboBox& box) {
            a(box);
            b(box);
        };
    };
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) { return [=](TFrComboBox& b) { QTest::keyClick(&b, k, m); }; };
    auto none = [](TFrComboBox&) {};
    auto noEdit = [](TFrComboBox& b) { b.SetAllowEdit(false); };
    auto clip = [](const char* s) { return [s](TFrComboBox&) { QApplication::clipboard()->setText(QString::fromLatin1(s)); }; };
    const QString afterStar = kDefaultFilter.mid(1);
    // Example: after "*.p" the buffer is "*.p", the text completes to "*.png" and the part beyond
    // the buffer, "ng", is left selected.
    const TypingCase cases[] = {
        {"an asterisk completes to the default filter", none, type("*"), kDefaultFilter, afterStar, "*", {1, 1, 1, 0}},
        {"each character re-matches", none, type("*.p"), "*.png", "ng", "*.p", {3, 3, 3, 0}},
        {"the match takes the item's case", none, type("PH"), "Photos", "otos", "PH", {2, 2, 2, 0}},
        {"no match keeps the text as typed", none, type("xyz"), "xyz", "", "xyz", {0, 3, 0, 0}},
        {"no match without AllowEdit beeps and drops", noEdit, type("xyz"), "", "", "", {0, 0, 0, 3}},
        {"Backspace in completed text re-matches the shorter prefix", none, then(type("photo "), key(Qt::Key_Backspace)),
         "Photos", "s", "photo", {7, 7, 7, 0}},
        {"Backspace on an empty buffer beeps", none, key(Qt::Key_Backspace), "", "", "", {0, 0, 0, 1}},
        {"Backspace emptying the buffer clears the box", none, then(type("P"), key(Qt::Key_Backspace)), "", "", "",
         {1, 2, 1, 0}},
        {"Escape clears the buffer", none, then(type("*"), key(Qt::Key_Escape)), kDefaultFilter, afterStar, "",
         {1, 1, 1, 0}},
        {"Home takes the text into the buffer", none, then(type("*.p"), key(Qt::Key_Home)), "*.png", "", "*.png",
         {3, 3, 3, 0}},
        {"paste is ignored without AllowEdit", [](TFrComboBox& b) { b.SetAllowEdit(false); QApplication::clipboard()->setText("*.png"); },
         key(Qt::Key_V, Qt::ControlModifier), "", "", "", {0, 0, 0, 0}},
        {"Shift+Insert is ignored without AllowEdit", [](TFrComboBox& b) { b.SetAllowEdit(false); QApplication::clipboard()->setText("*.png"); },
         key(Qt::Key_Insert, Qt::ShiftModifier), "", "", "", {0, 0, 0, 0}},
        {"pasted text is matched", clip("Pho"), key(Qt::Key_V, Qt::ControlModifier), "Photos", "tos", "Pho", {1, 2, 1, 0}},
        {"MaxLength reached beeps and drops", [](TFrComboBox& b) { b.SetMaxLength(3); }, type("abcd"), "abc", "", "abc",
         {0, 3, 0, 1}},
    };
    for (const TypingCase& c : cases) {
        TFrComboBox& box = NewBox();
        c.setup(box);
        // Only beeps are zeroed again after setup, so a beep caused by setup is not counted; the
        // other counts still include whatever setup fired.
        counts_.beeps = 0;
        c.keys(box);
        EXPECT_EQ(box.Text(), c.text) << c.name;
        EXPECT_EQ(box.lineEdit()->selectedText(), c.selected) << c.name;
        EXPECT_EQ(box.Buffer(), c.buffer) << c.name;
        EXPECT_EQ(counts_, c.counts) << c.name;
    }
}

// Typing "zz" matches nothing; clicking into the text keeps "zz" as the buffer, and a text set
// directly on the line edit is matched as a whole.
TEST_F(ComboForm, ClickingIntoTheTextMatchesFromTheWholeText) {
    TFrComboBox& box = NewBox();
    QTest::keyClicks(&box, "zz");
    QTest::mouseClick(box.lineEdit(), Qt::LeftButton, {}, QPoint(3, 5));
    EXPECT_EQ(box.Buffer(), "zz");
    box.lineEdit()->setText("Phot");
    EXPECT_EQ(box.Text(), "Photos") << "a text set from outside is matched as a whole";
    EXPECT_EQ(counts_.matches, 1);
}

// The box is given a text that names an item without choosing it, so Return and losing focus must
// not raise a click on their own.
TEST_F(ComboForm, EnterAndLeavingFireNoClickOfTheirOwn) {
    TFrComboBox& box = NewBox();
    int enterKeys = 0;
    // Adds one for each Return key seen by OnKeyDown, since the bool converts to 0 or 1.
    box.OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) { enterKeys += key == Qt::Key_Return; };
    QTest::keyClicks(&box, "zz");
    box.AddItem("zz"); // the text now names an item that is not chosen
    EXPECT_EQ(box.ItemIndex(), -1);
    EXPECT_EQ(box.Text(), "zz");
    const Counts before = counts_;
    QTest::keyClick(&box, Qt::Key_Return);
    other_->setFocus();
    EXPECT_EQ(enterKeys, 1);
    EXPECT_EQ(counts_.clicks, before.clicks);
}

// Down steps from item 0 to 1 and one wheel notch down steps to 2; each step counts as one click,
// giving 2.
TEST_F(ComboForm, ClosedBoxStepsWithKeysAndWheelAsClicks) {
    TFrComboBox& box = NewBox();
    box.SetItemIndex(0);
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.ItemIndex(), 1);
    // An angle delta of (0, -120) is one standard wheel notch toward the user.
    QWheelEvent wheel(QPointF(5, 5), box.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&box, &wheel);
    EXPECT_EQ(box.ItemIndex(), 2);
    EXPECT_EQ(counts_.clicks, 2);
}

// Drop-down-list mode: the seven keys of "photo a" each click and build the buffer that picks
// "photo album"; an unmatched "q" beeps and leaves the text.
TEST_F(ComboForm, DropDownListCollectsTypedCharactersForAWhile) {
    TFrComboBox& box = NewBox(csDropDownList);
    QTest::keyClicks(&box, "photo a");
    EXPECT_EQ(box.Text(), "photo album");
    EXPECT_EQ(box.Buffer(), "photo a");
    EXPECT_EQ(counts_.clicks, 7);
    EXPECT_EQ(counts_.beeps, 0);
    QTest::keyClick(&box, Qt::Key_Q);
    EXPECT_EQ(counts_.beeps, 1);
    EXPECT_EQ(box.Text(), "photo album");
    ASSERT_TRUE(box.BufferTimer().isActive());
    EXPECT_EQ(box.BufferTimer().interval(), 1500);
    // The buffer timer is 1500 ms; waiting up to 5000 ms leaves room for a slow event loop before
    // the buffer must be empty.
    QTRY_VERIFY_WITH_TIMEOUT(box.Buffer().isEmpty(), 5000);
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(counts_.beeps, 2) << "Backspace on an empty buffer beeps";
}

// Typing into an empty list, then setting new items, must leave "abc" as the text and no item
// chosen (-1).
TEST_F(ComboForm, SettingItemsKeepsTheTextAndChoosesNothing) {
    TFrComboBox& box = NewBox();
    box.SetItems({});
    QTest::keyClicks(&box, "abc");
    box.SetItems({"one", "two"});
    EXPECT_EQ(box.Text(), "abc");
    EXPECT_EQ(box.ItemIndex(), -1);
}

} // namespace
