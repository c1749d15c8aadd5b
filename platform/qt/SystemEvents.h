#pragma once
// System broadcasts that Windows sends to every top-level window, from their Linux sources. Each
// watcher runs only while something is connected to its signal.
#include <QObject>
#include <QString>

#include <vector>

class QSocketNotifier;
class QTimer;
class QFileSystemWatcher;

namespace platform {

// Tells the program's windows that a desktop setting changed (WM_WININICHANGE): our own setters
// call it ("" for desktop settings, "intl" for locale items).
void NotifySettingChange(const QString& section);

class SystemEvents : public QObject {
    Q_OBJECT
public:
    static SystemEvents* Instance();
    // The user's active print jobs now (CUPS), -1 when CUPS cannot be asked.
    static int ActiveJobCount();
    // round(avg60 / 100 * 65536) of /proc/pressure/memory "some", 0 when unknown.
    static int MemoryPressure();
    // While any holder asks for it, a logind "delay" inhibitor on sleep is held, so that Sleep(true)
    // reaches its receivers before the system sleeps; it is let go once they have run, and taken
    // again on resume. A holder that goes away counts as letting go.
    void HoldSleepDelay(const QObject* holder, bool hold);
    // True while the inhibitor is held.
    bool SleepDelayHeld() const { return inhibitor_ >= 0; }

signals:
    void SettingChange(const QString& section);       // NotifySettingChange and the desktop theme
    void TimeChange();                                // the system clock was set
    void Sleep(bool suspending);                      // logind PrepareForSleep: true before, false after
    void SpoolerStatus(int jobsLeft);                 // the user's job count changed (polled every 2 s)
    void Compacting(int value);                       // memory pressure at 12.5 % or more (every 5 s)
    void DevModeChange(const QString& printer);       // a printer's options changed (~/.cups/lpoptions)

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private slots:
    void OnPrepareForSleep(bool start);

private:
    SystemEvents();
    void Update();
    void ArmClock();
    void ReadClock();
    void PollJobs();
    void PollPressure();
    void OptionsChanged();
    void WatchOptions();
    void WatchSleep();
    void UpdateSleepDelay();
    void ReleaseSleepDelay();
    QSocketNotifier* clock_ = nullptr;
    int clockFd_ = -1;
    QTimer* jobsTimer_ = nullptr;
    QTimer* pressureTimer_ = nullptr;
    QFileSystemWatcher* options_ = nullptr;
    bool sleepWatched_ = false;
    std::vector<const QObject*> delayHolders_;
    int inhibitor_ = -1;         // the inhibitor's file descriptor
    bool inhibitAsked_ = false;  // a request on its way
    int lastJobs_ = -1;
    QString lastOptions_;
};

} // namespace platform
