// Boxes raised while Qt is in the middle of something it goes on with: a focus change, an item
// view keeping an edited text. A box that only tells comes once that code has returned (and no
// popup menu is open), in the order the boxes were raised, one at a time; a question is asked at
// once. Each box here is a real QMessageBox, answered as it comes.
#include "platform/Exception.h"
#include "platform/MessageBox.h"
#include "platform/qt/Application.h"
#include "platform/qt/TreeView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Answers each message box as it comes (Cancel where it has one), noting its text and what
// `state` says at that moment.
class Answerer {
public:
    explicit Answerer(std::function<std::string()> state) : state_(std::move(state)) {
        previous_ = platform::SetMessageBoxHook(platform::QtMessageBox);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->property("answered").toBool()) return;
            box->setProperty("answered", true);
            seen.push_back(box->text().toStdString() + " " + state_());
            // Out of the timer's slot, so that the timer answers a box that comes meanwhile.
            QMetaObject::invokeMethod(
                box,
                [this, box] {
                    if (beforeAnswer) beforeAnswer(box->text().toStdString());
                    box->button(box->standardButtons() & QMessageBox::Cancel ? QMessageBox::Cancel : QMessageBox::Ok)->click();
                },
                Qt::QueuedConnection);
        });
        timer_.start(5);
    }
    ~Answerer() { platform::SetMessageBoxHook(previous_); }

    std::vector<std::string> seen;
    // Runs in the box's own event loop, before the box is answered.
    std::function<void(const std::string& text)> beforeAnswer;

private:
    std::function<std::string()> state_;
    platform::MessageBoxHook previous_;
    QTimer timer_;
};

// A field that raises boxes when it loses the focus, and says whether it is still doing so.
class Telling : public QLineEdit {
public:
    std::function<void()> onFocusOut;
    bool inside = false;

protected:
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        inside = true;
        if (onFocusOut) onFocusOut();
        inside = false;
    }
};

struct Window {
    QWidget window;
    Telling* field = new Telling;
    QLineEdit* other = new QLineEdit;
    Window() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }
};

std::string Warn(const std::string& text) {
    platform::ShowMessageBox(text, "Rename", platform::MsgBoxButtons::OK);
    return "OK";
}
std::string Ask(const std::string& text) {
    return platform::ShowMessageBox(text, "Rename", platform::MsgBoxButtons::OKCancel) == platform::MsgBoxResult::OK ? "OK" : "Cancel";
}

} // namespace

TEST(HeldBoxes, ABoxRaisedInAFocusChangeComesOnceTheChangeIsDoneAndAQuestionIsAskedAtOnce) {
    Window w;
    Answerer boxes([&] { return w.field->inside ? std::string("inside") : std::string("after"); });
    std::vector<std::string> answers;
    w.field->onFocusOut = [&] {
        answers.push_back(Warn("first"));
        answers.push_back(Ask("sure?"));
        answers.push_back(Warn("second"));
    };
    w.other->setFocus();
    EXPECT_EQ(boxes.seen, std::vector<std::string>{"sure? inside"});
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.seen, (std::vector<std::string>{"sure? inside", "first after", "second after"}));
    // The warnings answered OK at once, the question as the user did.
    EXPECT_EQ(answers, (std::vector<std::string>{"OK", "Cancel", "OK"}));
}

// A box raised by a focus change while a held box is up follows it, not on top of it.
TEST(HeldBoxes, ABoxRaisedWhileAHeldOneIsUpFollowsIt) {
    Window w;
    const auto boxesUp = [] {
        int up = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) up += qobject_cast<QMessageBox*>(top) && top->isVisible() ? 1 : 0;
        return std::to_string(up) + " up";
    };
    Answerer boxes(boxesUp);
    int raised = 0;
    w.field->onFocusOut = [&] { Warn(++raised == 1 ? "first" : "second"); };
    boxes.beforeAnswer = [&](const std::string& text) {
        if (text != "first") return;
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(w.field, &out);
        QCoreApplication::processEvents();
    };
    w.other->setFocus();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.seen, (std::vector<std::string>{"first 1 up", "second 1 up"}));
}

// A popup menu opening takes the keys from the field, which loses the focus: the box waits while
// the menu is open, whether it closes or goes.
TEST(HeldBoxes, ABoxDueWhileAPopupMenuIsOpenComesWhenTheMenuCloses) {
    for (const bool destroy : {false, true}) {
        Window w;
        auto menu = std::make_unique<QMenu>();
        menu->addAction("Cut");
        Answerer boxes([&] { return menu && menu->isVisible() ? std::string("over the menu") : std::string("after"); });
        // Once: a box coming takes the focus again.
        w.field->onFocusOut = [&] {
            Warn(destroy ? "gone" : "closed");
            w.field->onFocusOut = nullptr;
        };
        menu->popup(w.window.mapToGlobal(QPoint(10, 10)));
        ASSERT_EQ(QApplication::activePopupWidget(), menu.get());
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(boxes.seen.empty()) << destroy;
        if (destroy) menu.reset();
        else menu->hide();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.seen, std::vector<std::string>{(destroy ? "gone" : "closed") + std::string(" after")});
    }
}

// Alt+E on menus that never had the keys: the menu's opening sends the editor a loss of focus,
// then the menu bar takes the focus, a second loss. Keeping the name (refused in a box) ran the
// box inside Qt's commit, whose loop closed and destroyed the editor on the second loss before Qt
// put its filter back on it.
TEST(HeldBoxes, ANameRefusedAfterTwoLossesOfFocusIsToldAfterQtsCommit) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new platform::TTreeView;
    auto* other = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(other);
    platform::TTreeNode* node = view->Items().AddChild(nullptr, "work");
    bool committing = false, destroyedInside = false;
    view->OnEdited = [&](platform::TTreeNode* n, QString& text) {
        committing = true;
        Warn("Cannot rename “work” to “" + text.toStdString() + "”");
        text = n->Text();
        committing = false;
    };
    std::vector<std::string> complaints;
    static std::vector<std::string>* s_complaints = &complaints;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        s_complaints->push_back(m.toStdString());
    });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    view->edit(view->Model()->IndexOf(node));
    auto* editor = view->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QObject::connect(editor, &QObject::destroyed, [&] { destroyedInside = destroyedInside || committing; });
    editor->setText("bad/name");
    Answerer boxes([&] {
        return std::string(committing ? "in the commit" : "after it") + (view->IsEditing() ? ", editing" : ", closed");
    });
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(editor, &popup);
    other->setFocus(Qt::MenuBarFocusReason);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_EQ(boxes.seen, std::vector<std::string>{"Cannot rename “work” to “bad/name” after it, closed"});
    EXPECT_FALSE(destroyedInside);
    EXPECT_EQ(node->Text(), "work");
    EXPECT_FALSE(view->IsEditing());
    for (const std::string& c : complaints) EXPECT_EQ(c.find("editor"), std::string::npos) << c;
}

// An exception while the text is kept unwinds no Qt frame: it is reported, and the editor closes.
TEST(HeldBoxes, AnExceptionWhileAnEditIsKeptIsReportedAndTheEditorCloses) {
    std::vector<QString> reported;
    const auto previous = platform::Application::SetErrorBoxHook([&](const QString& text, const QString&) { reported.push_back(text); });
    platform::TTreeView view;
    platform::TTreeNode* node = view.Items().AddChild(nullptr, "work");
    view.OnEdited = [](platform::TTreeNode*, QString&) { throw platform::Exception("The folder is gone"); };
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.edit(view.Model()->IndexOf(node));
    auto* editor = view.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("renamed");
    QTest::keyClick(editor, Qt::Key_Return);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    platform::Application::SetErrorBoxHook(previous);
    EXPECT_EQ(reported, std::vector<QString>{"The folder is gone."});
    EXPECT_FALSE(view.IsEditing());
    EXPECT_EQ(node->Text(), "work");
}
