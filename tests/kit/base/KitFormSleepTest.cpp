// A form's suspend and resume events against a logind of the test's own on a private bus: the
// delay inhibitor is held exactly while OnAPMSuspendRequest is set, the event runs before it is
// let go, and it is taken again after the resume. Watching the printers makes nothing in the
// user's home folder.
#include "kit/base/KitForm.h"

#include "platform/qt/Application.h"
#include "platform/qt/Form.h"
#include "platform/qt/SystemEvents.h"
#include "tests/common/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Hands out inhibitors as pipes and keeps their read ends: an inhibitor is held until every
// write end is closed.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Inhibitor {
        QString what, mode;
        int readEnd;
    };
    std::vector<Inhibitor> inhibitors;

    ~FakeLogind() override {
        for (const Inhibitor& i : inhibitors) ::close(i.readEnd);
    }

    bool Held(std::size_t i) const {
        pollfd p{inhibitors[i].readEnd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0; // a hang-up once the last write end is gone
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&, const QString& mode) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        inhibitors.push_back({what, mode, ends[0]});
        QDBusUnixFileDescriptor handed(ends[1]); // a copy travels to the caller
        ::close(ends[1]);
        return handed;
    }
    void Ping() {}
};

bool WaitFor(const std::function<bool()>& cond) {
    QDeadlineTimer deadline(10000);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Every request the program sent before this has reached the fake logind.
bool RoundTrip(QDBusConnection& bus) {
    bool answered = false;
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(QDBusMessage::createMethodCall(
        "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Ping")));
    QObject::connect(w, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* self) {
        answered = true;
        self->deleteLater();
    });
    return WaitFor([&] { return answered; });
}

#define CHECK(cond)                                                   \
    do {                                                              \
        if (!(cond)) {                                                \
            std::printf("FAILED at line %d: %s\n", __LINE__, #cond); \
            return 1;                                                 \
        }                                                             \
    } while (false)

// Run under dbus-run-session: its session bus stands in for the system bus.
int SleepHelper(const std::vector<std::string>&) {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    CHECK(!address.isEmpty());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    int argc = 1;
    char name[] = "sleep";
    char* argv[] = {name, nullptr};
    platform::Application app(argc, argv);

    FakeLogind logind;
    QDBusConnection fake = QDBusConnection::connectToBus(QString::fromLatin1(address), "fake-logind");
    CHECK(fake.registerService("org.freedesktop.login1"));
    CHECK(fake.registerObject("/org/freedesktop/login1", &logind, QDBusConnection::ExportAllSlots));
    const auto prepareForSleep = [&](bool start) {
        QDBusMessage signal =
            QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << start;
        fake.send(signal);
    };
    QDBusConnection system = QDBusConnection::systemBus();

    platform::TForm form;
    auto* kit = new TKitForm(&form);
    bool heldWhileAsked = false, resumed = false;
    int asked = 0;
    form.Loaded();
    form.show();
    CHECK(RoundTrip(system));
    CHECK(logind.inhibitors.empty()); // nobody listens yet

    kit->OnAPMSuspendRequest = [&](QObject*, bool&) {
        ++asked;
        heldWhileAsked = logind.Held(0);
    };
    CHECK(WaitFor([&] { return logind.inhibitors.size() == 1 && platform::SystemEvents::Instance()->SleepDelayHeld(); }));
    CHECK(logind.inhibitors[0].what == "sleep" && logind.inhibitors[0].mode == "delay");
    CHECK(logind.Held(0));

    kit->OnAPMResume = [&](QObject*) { resumed = true; };
    prepareForSleep(true);
    CHECK(WaitFor([&] { return !logind.Held(0); }));
    CHECK(asked == 1 && heldWhileAsked); // the event ran before the system could sleep

    prepareForSleep(false);
    CHECK(WaitFor([&] { return resumed && logind.inhibitors.size() == 2; }));
    CHECK(WaitFor([&] { return platform::SystemEvents::Instance()->SleepDelayHeld(); }));
    CHECK(logind.Held(1));

    kit->OnAPMSuspendRequest = nullptr;
    CHECK(WaitFor([&] { return !logind.Held(1); }));
    CHECK(RoundTrip(system));
    CHECK(logind.inhibitors.size() == 2);
    std::printf("sleep delay ok\n");
    return 0;
}

const bool registered = qvtest::RegisterHelper("sleep-delay", SleepHelper);

TEST(KitFormSleep, DelayInhibitorIsHeldWhileTheSuspendEventIsSet) {
    ASSERT_TRUE(registered);
    if (!qvtest::HaveTool("/usr/bin/dbus-run-session")) GTEST_SKIP() << "dbus-run-session is missing";
    std::vector<std::string> command = {"/usr/bin/dbus-run-session", "--"};
    for (const std::string& arg : qvtest::HelperCommand("sleep-delay")) command.push_back(arg);
    const qvtest::CommandResult r = qvtest::Run(command);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("sleep delay ok"), std::string::npos) << r.out << r.err;
}

TEST(KitFormSleep, PrinterWatchesMakeNothingInTheHomeFolderAndSeeItsOptionsCome) {
    platform::TForm form;
    auto* kit = new TKitForm(&form);
    QStringList changed;
    kit->OnDevModeChange = [&](QObject*, const QString& printer) { changed << printer; };
    kit->OnSpoolerStatus = [](QObject*, int) {};
    form.Loaded();
    QCoreApplication::processEvents(); // the watchers start from the event loop
    const QString cups = QDir::homePath() + "/.cups";
    EXPECT_FALSE(QFileInfo::exists(cups));
    ASSERT_TRUE(QDir().mkpath(cups));
    QFile options(cups + "/lpoptions");
    ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    options.write("Dest office Duplex=DuplexNoTumble\n");
    options.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.contains("office"); }, 5000)) << changed.join(",").toStdString();
}

} // namespace

#include "KitFormSleepTest.moc"
