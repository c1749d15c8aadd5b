// The single-instance lock and hand-over between real processes.
#include "platform/qt/SingleInstance.h"

#include "tests/common/Confinement.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace {

// The first instance: prints "first" or "second"; a first one then prints each message received.
// With "hold", acting on a message lasts until a line comes on standard input (as an error box
// waits for the user).
const bool registered = qvtest::RegisterHelper("serve", [](const std::vector<std::string>& args) {
    const bool hold = !args.empty() && args.front() == "hold";
    int argc = 1;
    char name[] = "serve";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    platform::SingleInstance instance("qvtest");
    std::printf("%s\n", instance.IsFirst() ? "first" : "second");
    std::fflush(stdout);
    if (!instance.IsFirst()) return 0;
    instance.OnMessage = [hold](const QString& text) {
        std::printf("got:%s\n", text.toUtf8().constData());
        std::fflush(stdout);
        char line[8];
        if (hold && !std::fgets(line, sizeof line, stdin)) std::exit(1);
    };
    return app.exec();
});

// Starts the helper and waits for its first line.
QString StartFirst(QProcess& p, const std::vector<std::string>& helperArgs = {}) {
    const auto cmd = qvtest::HelperCommand("serve", helperArgs);
    QStringList args;
    for (std::size_t i = 1; i < cmd.size(); ++i) args << QString::fromStdString(cmd[i]);
    p.start(QString::fromStdString(cmd[0]), args);
    if (!p.waitForStarted(5000) || !p.waitForReadyRead(10000)) return {};
    return QString::fromUtf8(p.readLine()).trimmed();
}

TEST(SingleInstance, SecondInstanceHandsItsTextToTheFirstWhichAnswers) {
    QProcess first;
    ASSERT_EQ(StartFirst(first), "first");
    {
        platform::SingleInstance second("qvtest");
        EXPECT_FALSE(second.IsFirst());
        EXPECT_TRUE(second.HandOver("/tmp/a b.png \xc3\xa9"));
    }
    ASSERT_TRUE(first.waitForReadyRead(5000));
    EXPECT_EQ(QString::fromUtf8(first.readLine()).trimmed(), QString::fromUtf8("got:/tmp/a b.png \xc3\xa9"));
    // Another name is another program.
    EXPECT_TRUE(platform::SingleInstance("qvother").IsFirst());
    first.kill(); // SIGKILL: no clean-up runs, the kernel frees the lock
    first.waitForFinished(5000);
    platform::SingleInstance after("qvtest");
    EXPECT_TRUE(after.IsFirst());
    QProcess third;
    EXPECT_EQ(StartFirst(third), "second");
    third.waitForFinished(5000);
}

QString NextLine(QProcess& p) {
    if (!p.canReadLine() && !p.waitForReadyRead(10000)) return {};
    return QString::fromUtf8(p.readLine()).trimmed();
}

// The answer settles who acts on a text: the first once it answered, however long acting takes;
// the sender alone once it stopped waiting. Never both, never neither.
TEST(SingleInstance, ATextHandedOverIsActedOnByExactlyOneSide) {
    QProcess first;
    ASSERT_EQ(StartFirst(first, {"hold"}), "first");
    platform::SingleInstance second("qvtest");
    // Acting has not ended (it waits for our line), yet the sender knows the text is taken.
    EXPECT_TRUE(second.HandOver("slow"));
    EXPECT_EQ(NextLine(first), "got:slow");
    first.write("\n");
    first.waitForBytesWritten(5000);

    // A first instance that cannot answer in time: the sender gives up, and the text it keeps is
    // never acted on by the first, even once the first runs again.
    ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);
    EXPECT_FALSE(second.HandOver("given up"));
    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
    EXPECT_TRUE(second.HandOver("next"));
    EXPECT_EQ(NextLine(first), "got:next");
    first.write("\n");
    first.waitForBytesWritten(5000);
    first.kill();
    first.waitForFinished(5000);
}

TEST(SingleInstance, OneLockPerNameWithinAProcess) {
    auto a = platform::AcquireInstanceLock("same");
    auto b = platform::AcquireInstanceLock("same");
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a->Held());
}

// Takes the lock twice over, as a program's application object and its instance guard do, and
// says whether it is the first.
const bool probeRegistered = qvtest::RegisterHelper("probe", [](const std::vector<std::string>&) {
    int argc = 1;
    char name[] = "probe";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const auto lock = platform::AcquireInstanceLock("qvtest");
    platform::SingleInstance instance("qvtest");
    std::printf("%s %s\n", instance.IsFirst() ? "first" : "second", lock ? "locked" : "unlocked");
    return 0;
});

TEST(SingleInstance, WithoutASafeRuntimeFolderTheProgramRunsUncheckedAndSaysWhyOnce) {
    namespace fs = std::filesystem;
    const fs::path file = qvtest::TestDir() / "file";
    qvtest::WriteFileBytes(file, {'x'});
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0 && std::string(*e).rfind("TMPDIR=", 0) != 0)
            env.emplace_back(*e);
    // Neither XDG_RUNTIME_DIR nor the fallback under TMPDIR can be a folder, and the one under
    // /tmp (a /tmp of the test's own) was made first by another user.
    if (::getuid() != 0) GTEST_SKIP() << "a /tmp of the test's own is needed: run as root to make one";
    env.push_back("XDG_RUNTIME_DIR=" + (file / "run").string());
    env.push_back("TMPDIR=" + file.string());
    qvtest::Confinement confined;
    confined.privateTmp = true;
    confined.folders.push_back({"/tmp/qvviewer-0", 65534, 65534, 0700});
    const auto r = qvtest::Run(qvtest::ConfinedCommand(confined, qvtest::HelperCommand("probe")), env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "first unlocked\n");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("qvtest: running without the single-instance check: XDG_RUNTIME_DIR"), std::string::npos) << r.err;
}

} // namespace
