// One viewer per user: the test process plays the first instance (the program's lock and
// activation socket, "qvview", and a frame, offscreen); a real qvview is the second.
#include "../common/TestSupport.h"
#include "../common/XSession.h"
#include "ViewerTestSupport.h"

#include "platform/LockedFile.h"
#include "platform/qt/SingleInstance.h"
#include "viewer/ViewerSettings.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace viewertest;

namespace {

fs::path Dir() { return qvtest::TestDir(); }

// Runs qvview with args in the test folder as a second instance; its exit code.
int StartSecond(const QStringList& args) {
    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(Dir().string()));
    second.start(QString::fromStdString(qvtest::ProgramPath("qvview").string()), args);
    // The first instance answers from this event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 15000));
    return second.exitCode();
}

QStringList Opened(TFrameForm& frame) {
    QStringList titles;
    for (TEditForm* c : frame.Children()) titles << c->windowTitle();
    return titles;
}

TEST(SingleInstance, ASecondStartHandsItsCommandLineToTheFirst) {
    WriteImage(Dir() / "a b.bmp", Pattern(4, 4));
    fs::copy_file(Dir() / "a b.bmp", Dir() / "a");
    const QString dir = QString::fromStdString(Dir().string());
    platform::SingleInstance first("qvview");
    ASSERT_TRUE(first.IsFirst());
    Frame frame;
    first.OnMessage = [&](const QString& text) { frame->OpenHandedOver(text); };
    const struct {
        QStringList args;
        QStringList opened; // relative names are taken from the second's folder
    } cases[] = {
        {{}, {}},
        {{""}, {}},
        {{"a", "b.bmp"}, {dir + "/a b.bmp"}},
        {{"a", "", "b"}, {dir + "/a"}},
        {{dir + "/a b.bmp"}, {dir + "/a b.bmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join('|').toStdString());
        qDeleteAll(frame->ClientArea()->subWindowList());
        EXPECT_EQ(StartSecond(c.args), 0);
        EXPECT_EQ(Opened(*frame), c.opened);
        EXPECT_FALSE(OpenViewerKey().ValueExists("ToOpen")) << "the socket carried it";
    }
}

TEST(SingleInstance, WithoutAnAnswerTheSecondLeavesTheNameInTheStore) {
    WriteImage(Dir() / "a b.bmp", Pattern(4, 4));
    // The lock is held, but nobody listens (a first instance that hangs).
    const auto lock = platform::AcquireInstanceLock("qvview");
    ASSERT_TRUE(lock->Held());
    EXPECT_EQ(StartSecond({"a", "b.bmp"}), 0);
    EXPECT_EQ(OpenViewerKey().ReadString("ToOpen").toStdString(), (Dir() / "a b.bmp").string() + " ");
    Frame frame;
    frame->Timer2Timer();
    EXPECT_EQ(Opened(*frame), QStringList{QString::fromStdString((Dir() / "a b.bmp").string())});
    EXPECT_EQ(OpenViewerKey().ReadString("ToOpen"), "");
    // Without a name nothing is written.
    OpenViewerKey().DeleteValue("ToOpen");
    EXPECT_EQ(StartSecond({}), 0);
    EXPECT_FALSE(OpenViewerKey().ValueExists("ToOpen"));
}

} // namespace
