#include "platform/qt/SystemEvents.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QTimer>

#include <cups/cups.h>

#include <cerrno>
#include <cmath>
#include <sys/timerfd.h>
#include <unistd.h>

namespace platform {

void NotifySettingChange(const QString& section) { emit SystemEvents::Instance()->SettingChange(section); }

SystemEvents* SystemEvents::Instance() {
    static SystemEvents* instance = [] {
        auto* e = new SystemEvents;
        // Lives as long as the application object.
        if (QCoreApplication::instance()) e->setParent(QCoreApplication::instance());
        return e;
    }();
    return instance;
}

SystemEvents::SystemEvents() = default;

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
        const QString file = QDir::homePath() + QStringLiteral("/.cups/lpoptions");
        options_ = new QFileSystemWatcher(this);
        QDir().mkpath(QDir::homePath() + QStringLiteral("/.cups"));
        options_->addPath(QDir::homePath() + QStringLiteral("/.cups"));
        if (QFile::exists(file)) options_->addPath(file);
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) lastOptions_ = QString::fromUtf8(f.readAll());
        connect(options_, &QFileSystemWatcher::fileChanged, this, &SystemEvents::OptionsChanged);
        connect(options_, &QFileSystemWatcher::directoryChanged, this, &SystemEvents::OptionsChanged);
    } else if (!devmode && options_) {
        delete options_;
        options_ = nullptr;
    }

    const bool sleep = isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::Sleep));
    if (sleep && !sleepWatched_) {
        // Asked once: without a system bus (or logind) there is nothing to hear.
        sleepWatched_ = true;
        QDBusConnection::systemBus().connect(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this, SLOT(OnPrepareForSleep(bool)));
    }
}

void SystemEvents::ArmClock() {
    // A far-future absolute timer on the real-time clock is cancelled whenever the clock is set.
    clockFd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clockFd_ < 0) return;
    itimerspec spec {};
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
    if (::read(clockFd_, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
        itimerspec spec {};
        spec.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
        ::timerfd_settime(clockFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
        emit TimeChange();
    }
}

int SystemEvents::ActiveJobCount() {
    cups_job_t* jobs = nullptr;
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
    const double avg60 = some.mid(at + 6).section(' ', 0, 0).toDouble();
    return static_cast<int>(std::lround(avg60 / 100.0 * 65536.0));
}

void SystemEvents::PollPressure() {
    // Windows sends WM_COMPACTING at 1/8 of the time spent compacting.
    const int value = MemoryPressure();
    if (value >= 65536 / 8) emit Compacting(value);
}

void SystemEvents::OptionsChanged() {
    const QString file = QDir::homePath() + QStringLiteral("/.cups/lpoptions");
    if (options_ && QFile::exists(file) && !options_->files().contains(file)) options_->addPath(file);
    QFile f(file);
    const QString now = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    if (now == lastOptions_) return;
    // Each printer whose line changed ("Dest NAME …" / "Default NAME …").
    const QStringList before = lastOptions_.split('\n'), after = now.split('\n');
    lastOptions_ = now;
    QStringList printers;
    for (const QString& line : after + before) {
        if ((before.contains(line) && after.contains(line)) || line.trimmed().isEmpty()) continue;
        const QString name = line.section(' ', 1, 1).section('/', 0, 0);
        if (!name.isEmpty() && !printers.contains(name)) printers << name;
    }
    for (const QString& p : printers) emit DevModeChange(p);
}

void SystemEvents::OnPrepareForSleep(bool start) { emit Sleep(start); }

} // namespace platform
