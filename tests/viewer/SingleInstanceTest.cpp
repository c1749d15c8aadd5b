// One viewer per user: the test process plays the first instance (the program's lock and
// activation socket, "qvview", and a frame, offscreen); a real qvview is the second.
#include "../common/TestSupport.h"
#include "../common/XSession.h"
#include "ViewerTestSupport.h"

#include "platform/LockedFile.h"
#include "platform/qt/SingleInstance.h"
#include "viewer/HandOverStore.h"
#include "viewer/ViewerSettings.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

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
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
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

// Leaves COUNT texts "ID:i " in the store one after another, as second starts without an answer do.
const bool leaveRegistered = qvtest::RegisterHelper("leave-hand-overs", [](const std::vector<std::string>& args) {
    const QString id = QString::fromStdString(args.at(0));
    for (int i = 0, n = std::stoi(args.at(1)); i < n; ++i) LeaveHandOver(id + ':' + QString::number(i) + ' ');
    return 0;
});

// Several second starts leave texts while the first keeps taking them: no text is lost between a
// take and the next, none is taken twice, and each start's texts come in the order it left them.
TEST(SingleInstance, TextsLeftInTheStoreAtOnceAreEachTakenOnce) {
    constexpr int kStarts = 4, kTexts = 60;
    std::vector<std::future<qvtest::CommandResult>> starts;
    for (int s = 0; s < kStarts; ++s)
        starts.push_back(std::async(std::launch::async, [s] {
            const std::string id(1, char('A' + s));
            return qvtest::Run(qvtest::HelperCommand("leave-hand-overs", {id, std::to_string(kTexts)}));
        }));
    const auto running = [&] {
        return std::any_of(starts.begin(), starts.end(),
                           [](auto& f) { return f.wait_for(std::chrono::seconds(0)) != std::future_status::ready; });
    };
    QStringList taken;
    while (running()) taken << TakeHandOvers();
    taken << TakeHandOvers();
    for (auto& f : starts) {
        const auto r = f.get();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    for (int s = 0; s < kStarts; ++s) {
        const QString id = QChar('A' + s);
        QStringList expected;
        for (int i = 0; i < kTexts; ++i) expected << id + ':' + QString::number(i) + ' ';
        EXPECT_EQ(taken.filter(QRegularExpression('^' + id + ':')).join('|').toStdString(),
                  expected.join('|').toStdString());
    }
    EXPECT_EQ(taken.size(), kStarts * kTexts);
    EXPECT_EQ(OpenViewerKey().ReadString("ToOpen"), "");
}

} // namespace
