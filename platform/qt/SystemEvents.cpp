/*
 * Turns Linux system sources into Qt signals through one shared object: a cancel-on-set timerfd
 * for clock changes, CUPS polled every 2 s for the job count, /proc/pressure/memory polled every 5
 * s, a file watcher on ~/.cups/lpoptions, and logind's PrepareForSleep on the system bus. Each
 * connect or disconnect on the object queues Update, which starts or tears down each watcher
 * according to whether its signal has receivers. The sleep delay works beside this: while any
 * holder is registered, a logind delay inhibitor descriptor is kept open; it is closed when sleep
 * begins so the system can go on, and asked for again after resume.
 */
#include "platform/qt/SystemEvents.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QTimer>

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace platform {

namespace {

// These logind names serve both the PrepareForSleep subscription and the Inhibit call.
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");

// The folder is only read and watched here, never created.
QString CupsFolder() { return QDir::homePath() + QStringLiteral("/.cups"); }

} // namespace

// Emitting through Instance creates the object on the first call if nothing has yet.
void NotifySettingChange(const QString& section) { emit SystemEvents::Instance()->SettingChange(section); }

SystemEvents* SystemEvents::Instance() {
    // The lambda runs once, on the first call; whether the object gets a parent depends on an
    // application object existing at that moment.
    static SystemEvents* instance = [] {
        auto* e = new SystemEvents;
        // Lives as long as the application object.
        if (QCoreApplication::instance()) e->setParent(QCoreApplication::instance());
        return e;
    }();
    return instance;
}

SystemEvents::SystemEvents() = default;

// Queued so that Update runs after the connection change has finished and sees the receivers it
// leaves; several changes in a row each queue an Update, and the later ones find nothing left to
// do.
void SystemEvents::connectNotify(const QMetaMethod&) { QMetaObject::invokeMethod(this, &SystemEvents::Update, Qt::QueuedConnection); }

void SystemEvents::disconnectNotify(const QMetaMethod&) { QMetaObject::invokeMethod(this, &SystemEvents::Update, Qt::QueuedConnection); }

// Starts the watchers whose signals have receivers and stops the others.
void SystemEvents::Update() {
    const bool clock = isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::TimeChange));
    if (clock && !clock_) ArmClock();
    if (!clock && clock_) {
        delete clock_;
        clock_ = nullptr;
        ::close(clockFd_);
        clockFd_ = -1;
    }

    const bool jobs = isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::SpoolerStatus));
    if (jobs && !jobsTimer_) {
        jobsTimer_ = new QTimer(this);
        connect(jobsTimer_, &QTimer::timeout, this, &SystemEvents::PollJobs);
        // Primed so that the first poll emits only on a real change; if CUPS fails here the value
        // is -1, and the first successful poll then emits.
        lastJobs_ = ActiveJobCount();
        jobsTimer_->start(2000);
    } else if (!jobs && jobsTimer_) {
        delete jobsTimer_;
        jobsTimer_ = nullptr;
    }

    const bool pressure = isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::Compacting));
    if (pressure && !pressureTimer_) {
        pressureTimer_ = new QTimer(this);
        connect(pressureTimer_, &QTimer::timeout, this, &SystemEvents::PollPressure);
        pressureTimer_->start(5000);
    } else if (!pressure && pressureTimer_) {
        delete pressureTimer_;
        pressureTimer_ = nullptr;
    }

    const bool devmode = isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::DevModeChange));
    if (devmode && !options_) {
        options_ = new QFileSystemWatcher(this);
        WatchOptions();
        QFile f(CupsFolder() + QStringLiteral("/lpoptions"));
        // Read now, so the first change is compared against the file's current text rather than an
        // empty one.
        if (f.open(QIODevice::ReadOnly)) lastOptions_ = QString::fromUtf8(f.readAll());
        connect(options_, &QFileSystemWatcher::fileChanged, this, &SystemEvents::OptionsChanged);
        connect(options_, &QFileSystemWatcher::directoryChanged, this, &SystemEvents::OptionsChanged);
    } else if (!devmode && options_) {
        delete options_;
        options_ = nullptr;
    }

    // Once started, the sleep subscription stays even when Sleep loses its receivers.
    if (isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::Sleep))) WatchSleep();
}

void SystemEvents::WatchSleep() {
    if (sleepWatched_) return;
    // Asked once: without a system bus (or logind) there is nothing to hear.
    sleepWatched_ = true;
    QDBusConnection::systemBus().connect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                                         SLOT(OnPrepareForSleep(bool)));
}

// The options file, its folder, or while that folder is missing the home folder it will come in:
// the user's folders are only watched, never made.
void SystemEvents::WatchOptions() {
    const QString folder = CupsFolder(), file = folder + QStringLiteral("/lpoptions");
    // For example, with ~/.cups absent the home folder is watched; when ~/.cups appears,
    // directoryChanged reaches OptionsChanged, which calls this again and moves the watch onto the
    // new folder and its file.
    QStringList wanted{QFileInfo(folder).isDir() ? folder : QDir::homePath()};
    if (QFileInfo::exists(file)) wanted << file;
    const QStringList watched = options_->files() + options_->directories();
    for (const QString& path : watched)
        if (!wanted.contains(path)) options_->removePath(path);
    for (const QString& path : wanted)
        if (!watched.contains(path)) options_->addPath(path);
}

void SystemEvents::HoldSleepDelay(const QObject* holder, bool hold) {
    // Registering a holder twice keeps one entry, and a single release removes it.
    const auto it = std::find(delayHolders_.begin(), delayHolders_.end(), holder);
    if (hold && it == delayHolders_.end()) {
        delayHolders_.push_back(holder);
        connect(holder, &QObject::destroyed, this, [this, holder] { HoldSleepDelay(holder, false); });
    } else if (!hold && it != delayHolders_.end()) {
        delayHolders_.erase(it);
        // Drops every connection from this holder's destroyed signal to this object, including the
        // lambda made above.
        disconnect(holder, &QObject::destroyed, this, nullptr);
    }
    UpdateSleepDelay();
}

void SystemEvents::UpdateSleepDelay() {
    if (delayHolders_.empty()) {
        ReleaseSleepDelay();
        return;
    }
    WatchSleep();
    // Nothing is asked while a descriptor is held or a request is still pending.
    if (inhibitor_ >= 0 || inhibitAsked_) return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QCoreApplication::applicationName()
         << QStringLiteral("Telling its windows that the system is about to sleep") << QStringLiteral("delay");
    // Asked without waiting: a bus without logind must not hold up the program.
    inhibitAsked_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        inhibitAsked_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        // Let go of while it was asked for: the reply's descriptor closes with the reply.
        if (reply.isError() || !reply.value().isValid() || delayHolders_.empty() || inhibitor_ >= 0) return;
        // Duplicated because the reply's own descriptor closes with the reply; if fcntl fails it
        // returns -1 and the inhibitor counts as not held.
        inhibitor_ = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    });
}

void SystemEvents::ReleaseSleepDelay() {
    if (inhibitor_ < 0) return;
    ::close(inhibitor_);
    inhibitor_ = -1;
}

void SystemEvents::ArmClock() {
    // A far-future absolute timer on the real-time clock is cancelled whenever the clock is set.
    clockFd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clockFd_ < 0) return;
    itimerspec spec {};
    // A time far in the future, so the timer never expires by itself; only a clock set wakes the
    // descriptor.
    spec.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
    if (::timerfd_settime(clockFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0) {
        ::close(clockFd_);
        clockFd_ = -1;
        return;
    }
    clock_ = new QSocketNotifier(clockFd_, QSocketNotifier::Read, this);
    connect(clock_, &QSocketNotifier::activated, this, &SystemEvents::ReadClock);
}

void SystemEvents::ReadClock() {
    std::uint64_t expirations = 0;
    // The read fails with ECANCELED when the clock has been set, and that cancellation disarms the
    // timer, so it is armed again before emitting. Other failures, such as EAGAIN on a spurious
    // wake, are ignored.
    if (::read(clockFd_, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
        itimerspec spec {};
        spec.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
        ::timerfd_settime(clockFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
        emit TimeChange();
    }
}

int SystemEvents::ActiveJobCount() {
    cups_job_t* jobs = nullptr;
    // A null destination asks about all printers, and 1 limits the result to the user's own jobs;
    // the return value is the count, or -1 on error.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 1, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(n > 0 ? n : 0, jobs);
    return n < 0 ? -1 : n;
}

void SystemEvents::PollJobs() {
    const int n = ActiveJobCount();
    if (n >= 0 && n != lastJobs_) {
        lastJobs_ = n;
        emit SpoolerStatus(n);
    }
}

int SystemEvents::MemoryPressure() {
    QFile f(QStringLiteral("/proc/pressure/memory"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QString some = QString::fromLatin1(f.readLine());
    const int at = some.indexOf(QLatin1String("avg60="));
    if (at < 0) return 0;
    // For example, "some avg10=0.00 avg60=12.50 avg300=3.00" gives 12.5, and 12.5 / 100 * 65536 =
    // 8192.
    const double avg60 = some.mid(at + 6).section(' ', 0, 0).toDouble();
    return static_cast<int>(std::lround(avg60 / 100.0 * 65536.0));
}

void SystemEvents::PollPressure() {
    // Windows sends WM_COMPACTING at 1/8 of the time spent compacting.
    const int value = MemoryPressure();
    // The threshold is 8192, so the example avg60 of 12.50 just reaches it.
    if (value >= 65536 / 8) emit Compacting(value);
}

void SystemEvents::OptionsChanged() {
    if (options_) WatchOptions();
    QFile f(CupsFolder() + QStringLiteral("/lpoptions"));
    const QString now = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    if (now == lastOptions_) return;
    // Each printer whose line changed ("Dest NAME …" / "Default NAME …").
    const QStringList before = lastOptions_.split('\n'), after = now.split('\n');
    lastOptions_ = now;
    QStringList printers;
    // New lines come first, so printers are reported in the new file's order, then those found
    // only in removed lines.
    for (const QString& line : after + before) {
        if ((before.contains(line) && after.contains(line)) || line.trimmed().isEmpty()) continue;
        const QString name = line.section(' ', 1, 1).section('/', 0, 0);
        if (!name.isEmpty() && !printers.contains(name)) printers << name;
    }
    for (const QString& p : printers) emit DevModeChange(p);
}

// The receivers run first; then the system may sleep, and after it the delay is asked for again.
void SystemEvents::OnPrepareForSleep(bool start) {
    // Directly connected receivers run inside this emit, before the inhibitor is closed and the
    // system is let go to sleep.
    emit Sleep(start);
    if (start)
        ReleaseSleepDelay();
    else
        UpdateSleepDelay();
}

} // namespace platform
