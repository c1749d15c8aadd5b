/*
 * Checks how platform::Application turns exceptions thrown from event handlers and timers into
 * error boxes, and how message boxes are shown from the GUI thread and from a worker thread.
 * Throwing raises exceptions from custom events. CapturedBoxes swaps in an error-box hook that
 * records each box's text and caption instead of showing it. BoxAnswerer clicks a chosen button on
 * the next modal QMessageBox. The tests need the live Application instance and the Qt event loop,
 * and they restore the hooks they replace.
 */
#include "platform/Exception.h"
#include "platform/qt/Application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <thread>

namespace {

// QEvent::User raises a platform::Exception and User + 1 a std::runtime_error, so both exception
// kinds reach the application's handling; other events go to QObject as usual.
class Throwing : public QObject {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw platform::Exception("Cannot open file x.bmp");
        if (e->type() == QEvent::User + 1) throw std::runtime_error("plain");
        return QObject::event(e);
    }
};

struct CapturedBoxes {
    CapturedBoxes() {
        // The previous hook is kept so the destructor can put it back once the test's scope ends.
        previous = platform::Application::SetErrorBoxHook(
            [this](const QString& text, const QString& caption) { boxes.push_back({text, caption}); });
    }
    ~CapturedBoxes() { platform::Application::SetErrorBoxHook(previous); }
    std::vector<std::pair<QString, QString>> boxes;
    platform::Application::ErrorBoxHook previous;
};

TEST(Application, ExceptionsInEventHandlersAreShownNotPropagated) {
    auto* app = platform::Application::Instance();
    ASSERT_NE(app, nullptr);
    app->SetTitle("QvViewer");
    CapturedBoxes captured;
    Throwing target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&target, new QEvent(QEvent::Type(QEvent::User + 1)));
    QTimer::singleShot(0, &target, [] { throw platform::Exception("Timer failed!"); });
    // Posted events reach target only here, in posting order, then processEvents fires the
    // zero-delay timer, so the boxes arrive as User, User + 1, timer.
    QCoreApplication::sendPostedEvents(&target);
    QCoreApplication::processEvents();
    ASSERT_EQ(captured.boxes.size(), 3u);
    // A period is added because the message has no closing punctuation.
    EXPECT_EQ(captured.boxes[0].first, "Cannot open file x.bmp.");
    EXPECT_EQ(captured.boxes[0].second, "QvViewer");
    EXPECT_EQ(captured.boxes[1].first, "plain.");
    EXPECT_EQ(captured.boxes[2].first, "Timer failed!");
}

TEST(Application, OnExceptionReplacesTheBox) {
    auto* app = platform::Application::Instance();
    CapturedBoxes captured;
    std::string seen;
    // The handler captures the local seen by reference, which is why it is cleared before the test
    // returns.
    app->OnException = [&](QObject*, const std::exception& e) { seen = e.what(); };
    Throwing target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&target);
    app->OnException = nullptr;
    EXPECT_EQ(seen, "Cannot open file x.bmp");
    EXPECT_TRUE(captured.boxes.empty());
}

TEST(Application, ExceptionTextEndsLikeTheClassLibrary) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {{"Done.", "Done."}, {"Oops!", "Oops!"}, {"Bad value 5", "Bad value 5."}, {"", ""},
                 {"(x)", "(x)"},     {"Grün", "Grün."}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::Application::ExceptionText(platform::Exception(c.message)).toStdString(), c.shown);
}

// Answers the next modal message box with the given button, remembering what it showed.
struct BoxAnswerer {
    BoxAnswerer(QMessageBox::StandardButton answer) {
        // Polls every 5 ms and does nothing until a modal box is active, so the answer waits for
        // the box to appear.
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            text = box->text();
            caption = box->windowTitle();
            buttons = box->standardButtons();
            box->button(answer)->click();
        });
        timer.start(5);
    }
    QTimer timer;
    QString text, caption;
    QMessageBox::StandardButtons buttons;
};

TEST(Application, WorkerMessageBoxIsShownOnTheGuiThread) {
    platform::MessageBoxHook previous = platform::SetMessageBoxHook(platform::QtMessageBox);
    BoxAnswerer answerer(QMessageBox::Cancel);
    QEventLoop loop;
    platform::MsgBoxResult result = platform::MsgBoxResult::OK;
    std::thread worker([&] {
        result = platform::ShowMessageBox("Palette reduced", "PNG Warning", platform::MsgBoxButtons::OKCancel);
        // The worker's ShowMessageBox returns only after the box is answered; the queued quit then
        // ends loop.exec, which kept dispatching the answerer's timer.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    platform::SetMessageBoxHook(previous);
    EXPECT_EQ(result, platform::MsgBoxResult::Cancel);
    EXPECT_EQ(answerer.text, "Palette reduced");
    EXPECT_EQ(answerer.caption, "PNG Warning");
    EXPECT_EQ(answerer.buttons, QMessageBox::Ok | QMessageBox::Cancel);
}

TEST(Application, GuiThreadMessageBoxAnswersOK) {
    BoxAnswerer answerer(QMessageBox::Ok);
    // Here the modal box runs its own event loop, and the answerer's timer fires inside it.
    EXPECT_EQ(platform::QtMessageBox("TIFF", "TIFF-Warning", platform::MsgBoxButtons::OK), platform::MsgBoxResult::OK);
    EXPECT_EQ(answerer.buttons, QMessageBox::Ok);
}

} // namespace
