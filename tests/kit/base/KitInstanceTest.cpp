// The application object's previous-instance flag, with real processes.
#include "kit/base/KitApplication.h"

#include "platform/qt/Application.h"
#include "platform/qt/ProcessStart.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// Prints its previous-instance flag; with "hold" it then starts a long-lived detached child,
// prints its pid and waits to be killed.
const bool registered = qvtest::RegisterHelper("instance", [](const std::vector<std::string>& args) {
    // Runs offscreen so the helper needs no display. The flag is read from a TKitApplication
    // created in this process.
    int argc = 1;
    char name[] = "instance";
    char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::Application app(argc, argv);
    TKitApplication kit;
    std::printf("prev=%d\n", kit.PrevInstance() ? 1 : 0);
    std::fflush(stdout);
    // With "hold", the helper starts a detached sleep, prints its pid, and then loops forever, so
    // its instance stays alive until the test kills it.
    if (!args.empty() && args[0] == "hold") {
        qint64 pid = 0;
        QProcess::startDetached("sleep", {"30"}, QString(), &pid);
        std::printf("child=%lld\n", static_cast<long long>(pid));
        std::fflush(stdout);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return 0;
});

// Drops cmd[0], which QProcess takes separately as the program.
QStringList Args(const std::vector<std::string>& cmd) {
    QStringList out;
    for (std::size_t i = 1; i < cmd.size(); ++i) out << QString::fromStdString(cmd[i]);
    return out;
}

// A helper run without "hold": it prints its flag and exits, so the output is exactly one line.
std::string RunOnce() {
    const auto r = qvtest::Run(qvtest::HelperCommand("instance"));
    return r.out;
}

// The first helper holds the instance while a second reports prev=1. Once the first is killed, a
// new run reports prev=0 even though its detached child is still alive. The child is killed at the
// end.
TEST(KitInstance, SecondInstanceSeesTheFlagAndAKilledFirstFreesIt) {
    const auto cmd = qvtest::HelperCommand("instance", {"hold"});
    QProcess first;
    first.start(QString::fromStdString(cmd[0]), Args(cmd));
    ASSERT_TRUE(first.waitForStarted(5000));
    QString out;
    while (!out.contains("child=") && first.waitForReadyRead(10000)) out += QString::fromUtf8(first.readAll());
    ASSERT_TRUE(out.startsWith("prev=0")) << out.toStdString();
    // The child's pid follows "child=" in the first helper's output; 0 if it could not be parsed.
    const qint64 child = out.section("child=", 1).trimmed().toLongLong();
    EXPECT_EQ(RunOnce(), "prev=1\n");
    first.kill();
    first.waitForFinished(5000);
    // The program the first started does not inherit its lock.
    EXPECT_EQ(RunOnce(), "prev=0\n");
    if (child > 0) ::kill(static_cast<pid_t>(child), SIGKILL);
}

} // namespace
