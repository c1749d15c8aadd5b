// One instance per program, with real processes: a later start activates the first and ends
// without running its form's handlers; simultaneous starts; a socket left by a killed instance;
// peers that send garbage or too much.
#include "browser/kit/KitApplicationCtrl.h"

#include "platform/Paths.h"
#include "platform/qt/Application.h"
#include "platform/qt/Form.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

void Say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Reports the restore of the minimised main window ("restored") and each activation of it
// ("activated"), after which another window takes the activation back for the next one.
class ActivationWatcher : public QObject {
public:
    explicit ActivationWatcher(QWidget& other) : other_(other) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::WindowStateChange && !event->spontaneous() &&
            !(w->windowState() & Qt::WindowMinimized))
            Say("restored");
        if (event->type() == QEvent::WindowActivate) {
            Say("activated");
            QTimer::singleShot(0, &other_, [this] { other_.activateWindow(); });
        }
        return false;
    }

private:
    QWidget& other_;
};

// A browser-like program: the application, the kit's application object and a main form holding a
// TKitOneInstance in mode args[0] ("activate", "message" or "custom").
const bool registered = qvtest::RegisterHelper("oneinstance", [](const std::vector<std::string>& args) {
    const std::string mode = args.empty() ? "activate" : args[0];
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "oneinstance";
    char* argv[] = {name, nullptr};
    platform::Application app(argc, argv);
    app.SetTitle("QvBrowser");
    TKitApplication kit;
    platform::TForm form;
    form.OnCreate = [](QObject*) { Say("created"); };
    form.OnDestroy = [](QObject*) { Say("destroyed"); };
    auto* one = new TKitOneInstance(&form);
    if (mode == "message") {
        one->SetMode(oiDefaultMessage);
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Say(QStringLiteral("box:%1:%2:%3")
                        .arg(box->icon() == QMessageBox::Information ? "information" : "other", box->windowTitle(),
                             box->text()));
                box->accept();
            }
        });
        poll->start(20);
    } else if (mode == "custom") {
        one->SetMode(oiCustom);
        one->OnCustom = [](QObject*) { Say("custom"); };
    }
    try {
        form.Loaded();
    } catch (const TKitHalt& halt) {
        Say("second");
        return halt.ExitCode;
    }
    app.SetMainForm(&form);
    form.showMinimized();
    QWidget other;
    other.show();
    other.activateWindow();
    while (!other.isActiveWindow()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ActivationWatcher watcher(other);
    form.installEventFilter(&watcher);
    Say("first");
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
});

QStringList Arguments(const std::vector<std::string>& cmd) {
    QStringList out;
    for (std::size_t i = 1; i < cmd.size(); ++i) out << QString::fromStdString(cmd[i]);
    return out;
}

// A helper process whose output is read line by line.
class Instance {
public:
    explicit Instance(const std::string& mode = "activate") {
        const auto cmd = qvtest::HelperCommand("oneinstance", {mode});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QString::fromStdString(cmd[0]), Arguments(cmd));
    }
    ~Instance() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // Its first two lines are those of the instance that runs on.
    void ExpectFirst() {
        ASSERT_EQ(NextLine(), "created");
        ASSERT_EQ(NextLine(), "first");
    }
    // The next line, waiting up to ms; empty when none came.
    QString NextLine(int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (!process_.canReadLine() && t.elapsed() < ms) process_.waitForReadyRead(50);
        return process_.canReadLine() ? QString::fromUtf8(process_.readLine()).trimmed() : QString();
    }
    QProcess& Process() { return process_; }

private:
    QProcess process_;
};

// Runs a later instance to its end; its output and exit code.
qvtest::CommandResult RunSecond(const std::string& mode = "activate") {
    return qvtest::Run(qvtest::HelperCommand("oneinstance", {mode}));
}

class KitOneInstanceTest : public ::testing::Test {
protected:
    QString SocketPath() const {
        return QString::fromStdString((runtime_.Path() / (KitInstanceName().toStdString() + ".socket")).string());
    }

    qvtest::ShortRuntimeDir runtime_;
};

TEST_F(KitOneInstanceTest, LaterStartActivatesTheFirstAndEndsWithoutItsFormHandlers) {
    Instance first;
    ASSERT_NO_FATAL_FAILURE(first.ExpectFirst());
    QElapsedTimer t;
    t.start();
    const auto second = RunSecond();
    EXPECT_LT(t.elapsed(), 30000) << "the second start ends instead of waiting on the first";
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, "second\n") << "no creation or destruction handler runs in the second";
    EXPECT_EQ(first.NextLine(), "restored");
    EXPECT_EQ(first.NextLine(), "activated");
}

TEST_F(KitOneInstanceTest, MessageAndCustomModes) {
    Instance first;
    ASSERT_NO_FATAL_FAILURE(first.ExpectFirst());
    const auto message = RunSecond("message");
    EXPECT_EQ(message.out, "box:information:QvBrowser:\"QvBrowser\" was already started...\nsecond\n");
    EXPECT_EQ(first.NextLine(), "restored");
    EXPECT_EQ(first.NextLine(), "activated");
    // OnCustom takes the place of the activation.
    const auto custom = RunSecond("custom");
    EXPECT_EQ(custom.out, "custom\nsecond\n");
    EXPECT_EQ(custom.exitCode, 0);
    EXPECT_EQ(RunSecond().out, "second\n");
    EXPECT_EQ(first.NextLine(), "activated");
    EXPECT_EQ(first.NextLine(200), "");
}

TEST_F(KitOneInstanceTest, TwoStartsAtTheSameMomentLeaveOneRunning) {
    Instance a, b;
    // The first prints "created" and "first", the other only "second".
    const QString lineA = a.NextLine(), lineB = b.NextLine();
    ASSERT_TRUE((lineA == "created" && lineB == "second") || (lineA == "second" && lineB == "created"))
        << lineA.toStdString() << " / " << lineB.toStdString();
    Instance& first = lineA == "created" ? a : b;
    Instance& second = lineA == "created" ? b : a;
    EXPECT_EQ(first.NextLine(), "first");
    ASSERT_TRUE(second.Process().waitForFinished(5000));
    EXPECT_EQ(second.Process().exitCode(), 0);
    EXPECT_EQ(first.NextLine(), "restored");
    EXPECT_EQ(first.NextLine(), "activated");
    EXPECT_EQ(first.Process().state(), QProcess::Running);
}

TEST_F(KitOneInstanceTest, SocketLeftByAKilledInstanceDoesNotStopTheNext) {
    {
        Instance killed;
        ASSERT_NO_FATAL_FAILURE(killed.ExpectFirst());
    } // SIGKILL: the socket file stays behind
    ASSERT_TRUE(QFile::exists(SocketPath()));
    Instance next;
    ASSERT_NO_FATAL_FAILURE(next.ExpectFirst());
    const auto later = RunSecond();
    EXPECT_EQ(later.out, "second\n");
    EXPECT_EQ(next.NextLine(), "restored");
    EXPECT_EQ(next.NextLine(), "activated");
}

TEST_F(KitOneInstanceTest, PeersSendingGarbageOrTooMuchAreDropped) {
    Instance first;
    ASSERT_NO_FATAL_FAILURE(first.ExpectFirst());
    const auto connect = [this](QLocalSocket& s) {
        s.connectToServer(SocketPath());
        return s.waitForConnected(2000);
    };
    // A length past the limit, with data behind it: dropped at once.
    QLocalSocket tooMuch;
    ASSERT_TRUE(connect(tooMuch));
    const QByteArray header("\x00\x10\x00\x01", 4);
    tooMuch.write(header + QByteArray(256 * 1024, 'x'));
    tooMuch.flush();
    EXPECT_TRUE(tooMuch.state() == QLocalSocket::UnconnectedState || tooMuch.waitForDisconnected(3000));
    // A peer that sends half a length and stays: it blocks nobody.
    QLocalSocket stalled;
    ASSERT_TRUE(connect(stalled));
    stalled.write("\x00\x01", 2);
    stalled.flush();
    // A later instance is still served, and only it activates the first.
    EXPECT_EQ(RunSecond().out, "second\n");
    EXPECT_EQ(first.NextLine(), "restored");
    EXPECT_EQ(first.NextLine(), "activated");
    EXPECT_EQ(first.NextLine(200), "");
    EXPECT_EQ(first.Process().state(), QProcess::Running);
}

TEST(KitOneInstance, OnlyOnePerProgram) {
    QObject owner;
    TKitOneInstance one(&owner);
    try {
        TKitOneInstance another(&owner);
        FAIL() << "a second one was made";
    } catch (const KitEOneInstError& e) {
        EXPECT_EQ(e.Message(), "TKitOneInstance:\rAlready one TKitOneInstance control in this project!");
    }
    EXPECT_EQ(owner.findChildren<TKitOneInstance*>().size(), 1);
}

TEST(KitOneInstance, DestroyedOneMakesRoomForTheNext) {
    { TKitOneInstance one; }
    EXPECT_NO_THROW(TKitOneInstance());
}

} // namespace
