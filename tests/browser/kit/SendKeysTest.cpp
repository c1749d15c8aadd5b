// Keystroke synthesis: the key events a text becomes, Caps Lock around it, and the keys arriving
// in a focused line edit only once the event loop runs.
#include "browser/kit/SendKeys.h"

#include "platform/qt/Keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace {

// Records the key events it receives, one line each: "+" press or "-" release, the Qt key in hex,
// "S"/"C"/"A" for held modifiers, the text.
class KeyRecorder : public QWidget {
public:
    // Strong focus lets the recorder take keyboard focus, and posted key events go to the focus
    // widget.
    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
    std::vector<std::string> events;

protected:
    void keyPressEvent(QKeyEvent* e) override { Record('+', e); }
    void keyReleaseEvent(QKeyEvent* e) override { Record('-', e); }

private:
    // A Shift-held B press, for example, becomes "+42 S 'B'": the kind, the key in lower-case hex,
    // the held modifiers, then the text in quotes when there is any.
    void Record(char kind, const QKeyEvent* e) {
        std::string line(1, kind);
        line += QString::number(e->key(), 16).toStdString();
        if (e->modifiers() & Qt::ShiftModifier) line += " S";
        if (e->modifiers() & Qt::ControlModifier) line += " C";
        if (!e->text().isEmpty()) line += " '" + e->text().toStdString() + "'";
        events.push_back(line);
    }
};

// Answers the Caps Lock query with a fixed state, so each case decides whether the lock is on
// instead of the machine's keyboard deciding.
class FakeCapsLock : public TCBSendKeys {
public:
    explicit FakeCapsLock(bool on) : on_(on) {}

protected:
    bool CapsLockOn() const override { return on_; }

private:
    bool on_;
};

// Shows and activates the window, then focuses target. Both steps are asserted, so a platform that
// will not give focus fails the test here rather than as missing key events later.
void FocusAndWait(QWidget& window, QWidget& target) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    target.setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), &target);
}

TEST(CBSendKeys, TextBecomesKeyEvents) {
    // The press and release lines of Caps Lock and of Shift, shared by the cases below.
    const std::string caps = "+1000024", capsUp = "-1000024", shift = "+1000020 S", shiftUp = "-1000020";
    // Each case pairs a text and a faked Caps Lock state with the exact lines the recorder should
    // get. With the lock on, a Caps Lock press and release comes before the text and again after
    // it, even for empty text. A capital or shifted character is wrapped in Shift, and characters
    // with no key, or control characters, give no events at all.
    struct Case {
        const char* name;
        QString text;
        bool capsLock;
        std::vector<std::string> events;
    } cases[] = {
        {"lower case", "a", false, {"+41 'a'", "-41 'a'"}},
        {"capital with Shift held", "B", false, {shift, "+42 S 'B'", "-42 S 'B'", shiftUp}},
        {"shifted digit", "!", false, {shift, "+21 S '!'", "-21 S '!'", shiftUp}},
        {"punctuation", ";", false, {"+3b ';'", "-3b ';'"}},
        {"characters without a key are skipped", QString::fromUtf8("a\xc3\xa9\xe2\x82\xac" "b"), false,
         {"+41 'a'", "-41 'a'", "+42 'b'", "-42 'b'"}},
        {"empty text with Caps Lock on", "", true, {caps, capsUp, caps, capsUp}},
        {"Caps Lock switched off around the text", "A", true,
         {caps, capsUp, shift, "+41 S 'A'", "-41 S 'A'", shiftUp, caps, capsUp}},
        {"a control character is skipped, not typed as its letter", "a" + QString(QChar(1)) + "b", false,
         {"+41 'a'", "-41 'a'", "+42 'b'", "-42 'b'"}},
    };
    QWidget window;
    auto* recorder = new KeyRecorder;
    (new QVBoxLayout(&window))->addWidget(recorder);
    FocusAndWait(window, *recorder);
    // The recorder is cleared for each case, and the event loop runs before comparing, because
    // SendKeys only posts events.
    for (const Case& c : cases) {
        recorder->events.clear();
        FakeCapsLock(c.capsLock).SendKeys(c.text);
        QApplication::processEvents();
        EXPECT_EQ(recorder->events, c.events) << c.name;
    }
}

// SimulateKeystroke keeps only the low byte of its virtual key, so the 0x100 bit above VK_DOWN is
// dropped. Its second argument becomes the event's native scan code.
TEST(CBSendKeys, KeystrokesUseTheLowByteAndTheScanCode) {
    QWidget window;
    auto* recorder = new KeyRecorder;
    (new QVBoxLayout(&window))->addWidget(recorder);
    FocusAndWait(window, *recorder);
    std::vector<quint32> scans;
    // Sees each key press before the recorder does and notes its native scan code; returning false
    // lets the event go on to the recorder.
    struct ScanFilter : QObject {
        std::vector<quint32>* scans;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) scans->push_back(static_cast<QKeyEvent*>(e)->nativeScanCode());
            return false;
        }
    } filter;
    filter.scans = &scans;
    recorder->installEventFilter(&filter);
    TCBSendKeys keys;
    keys.SimulateKeystroke(0x100 | platform::VK_DOWN, 80);
    // Ctrl is held from key-down to key-up, so the 'C' press and release carry the C modifier,
    // while the Ctrl key's own release line does not.
    keys.SimulateKeyDown(platform::VK_CONTROL);
    keys.SimulateKeystroke('C', 0);
    keys.SimulateKeyUp(platform::VK_CONTROL);
    QApplication::processEvents();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"+1000015", "-1000015", "+1000021 C", "+43 C", "-43 C",
                                                           "-1000021"}));
    // The first press is the down-arrow stroke, so its scan code is the 80 passed with it.
    EXPECT_EQ(scans.front(), 80u);
}

TEST(CBSendKeys, TypedTextArrivesInTheFocusedLineEditAfterTheEventLoop) {
    QWidget window;
    auto* edit = new QLineEdit;
    auto* other = new QLineEdit;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    FocusAndWait(window, *edit);
    FakeCapsLock keys(false);
    keys.SendKeys("Hello, World! [x_y] \"q\" ~/a.png");
    // Right after SendKeys nothing has been typed, since the keys are only posted.
    EXPECT_EQ(edit->text(), "") << "posted keys arrive only through the event loop";
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), "Hello, World! [x_y] \"q\" ~/a.png");
    EXPECT_EQ(other->text(), "");

    // Editing keys and Ctrl: Home, Delete, End, Backspace, then select all and type over it.
    keys.SimulateKeystroke(platform::VK_HOME, 0);
    keys.SimulateKeystroke(platform::VK_DELETE, 0);
    keys.SimulateKeystroke(platform::VK_END, 0);
    keys.SimulateKeystroke(platform::VK_BACK, 0);
    QApplication::processEvents();
    // Home then Delete removes the first character, and End then Backspace removes the last,
    // leaving the text without its leading H and its final g.
    EXPECT_EQ(edit->text(), "ello, World! [x_y] \"q\" ~/a.pn");
    keys.SimulateKeyDown(platform::VK_CONTROL);
    // Ctrl+A selects the whole line, so the text sent next replaces it.
    keys.SimulateKeystroke('A', 0);
    keys.SimulateKeyUp(platform::VK_CONTROL);
    keys.SendKeys("new");
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), "new");
}

// With no focus widget SendKeys has no target, so the line edit stays empty even after the event
// loop runs.
TEST(CBSendKeys, NothingIsSentWithoutAFocusWidget) {
    QWidget window;
    auto* edit = new QLineEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit->clearFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    FakeCapsLock(false).SendKeys("abc");
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), "");
}

} // namespace
