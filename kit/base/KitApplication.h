#pragma once
// The kit's one application-level object (settings store, timer pool, previous-instance flag, log
// path) and the timer pool that multiplexes timed clients onto one timer. main creates the
// TKitApplication right after platform::Application and destroys it before; KitApplication()
// returns it (null when none exists).
#include "kit/base/KitComponent.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TKitIniCtrl;
namespace platform {
class InstanceLock;
}

// A client of the timer pool that has its own handler.
class TKitTimerClient {
public:
    virtual ~TKitTimerClient() = default;
    virtual void Timer(std::uint16_t Ident, int Counter) = 0;
};

class TKitTimerPool : public TKitComponent, public TKitTimerClient {
    Q_OBJECT
    Q_PROPERTY(int MinInterval READ MinInterval WRITE SetMinInterval)
public:
    explicit TKitTimerPool(QObject* owner = nullptr);
    ~TKitTimerPool() override;

    // The pool interval in ms (default 1000); settable only while loading.
    int MinInterval() const { return minInterval_; }
    void SetMinInterval(int ms);
    std::function<void(QObject* Sender, std::uint16_t Ident, int Counter)> OnTimer;

    // Adds an active entry that fires every multiple ticks (below 1 counts as 1) until it has fired
    // limit times (0: never stops); event (Sender = client) is called when set, else the client's
    // own Timer handler (the pool itself: OnTimer). Starts a stopped pool with the counter at 1.
    void Add(std::uint16_t Ident, int Multiple, int Limit, QObject* Client, std::function<void(QObject* Sender)> Event = {});
    void Remove(std::uint16_t Ident);
    void SetActive(std::uint16_t Ident, bool active);
    bool IsActive(std::uint16_t Ident) const;
    int ActiveCount() const;
    // Starts (when an entry is active) or stops the timer; the tick counter restarts at 1.
    void Start(bool start);
    bool Running() const;
    // Ticks do nothing while suspended.
    bool Suspended() const { return suspended_; }
    void SetSuspended(bool on) { suspended_ = on; }
    int TickCounter() const { return tick_; }
    // One timer tick as the timer delivers it: skipped while a tick runs (a nested event loop) or
    // while suspended; exceptions go to the application's handler.
    void DoTick();
    void Timer(std::uint16_t Ident, int Counter) override; // fires OnTimer

private:
    struct Entry {
        bool active = true;
        std::uint16_t ident = 0;
        int multiple = 1;
        int counter = 0;
        int limit = 0;
        std::function<void(QObject*)> event;
        QPointer<QObject> client;
        bool hasClient = false;
    };
    Entry* Find(std::uint16_t ident);
    const Entry* Find(std::uint16_t ident) const;
    void Tick();
    void Fire(Entry& e);
    int minInterval_ = 1000;
    std::vector<Entry> entries_;
    QTimer* timer_ = nullptr;
    int tick_ = 1;
    bool suspended_ = false;
    bool inTick_ = false;
};

// TKitApplicationOptions members (bits).
enum TKitApplicationOption : unsigned {
    aoAutoRealizePalette = 1u << 0, aoMouseCtrlActive = 1u << 1, aoLogAlwaysClear = 1u << 2, aoLogException = 1u << 3,
    aoLogHeader = 1u << 4, aoLogNr = 1u << 5, aoLogTime = 1u << 6, aoLogDate = 1u << 7,
};

class TKitApplication : public TKitComponent {
    Q_OBJECT
public:
    TKitApplication();
    ~TKitApplication() override;

    // The global settings store (registry, current user, blank RegPath).
    TKitIniCtrl* IniCtrl() const { return iniCtrl_; }
    QString CompanyName() const { return companyName_; }
    void SetCompanyName(const QString& s) { companyName_ = s; }
    QString VersionText() const { return versionText_; }
    void SetVersionText(const QString& s) { versionText_ = s; }
    unsigned Options() const { return options_; }          // initially 0x36
    void SetOptions(unsigned options) { options_ = options; }
    int EffectDelay() const { return effectDelay_; }        // initially 3
    void SetEffectDelay(int delay) { effectDelay_ = delay; }
    // Another instance of this program held the instance lock when this one started.
    bool PrevInstance() const { return prevInstance_; }
    TKitTimerPool* TimerPool() const { return timerPool_; }
    // "Software\" + company + "\" (when not blank) + title (the program path when blank) + "\" +
    // version + "\" (when not blank); the title is the application's at the time of the call.
    QString DefaultRegistryPath() const;
    static QString RegistryPathFor(const QString& company, const QString& version);
    // Log path: a blank name means the program's path with ".LOG"; a name without extension gets
    // ".LOG"; mode 3 keeps the name as it stands, every other mode puts its file part in the log folder.
    void SetLogFile(const QString& name);
    QString LogFile() const { return logFile_; }
    int LogPathMode() const { return logPathMode_; }        // initially 2
    void SetLogPathMode(int mode) { logPathMode_ = mode; }
    // Ticks per second of the performance counter (steady_clock: nanoseconds).
    std::int64_t PerformanceFrequency() const { return 1000000000; }
    // The program's message-box settings: the component that registered itself, while it lives.
    TKitComponent* MessageBoxDlg() const { return messageBoxDlg_; }
    void SetMessageBoxDlg(TKitComponent* dlg) { messageBoxDlg_ = dlg; }

private:
    TKitIniCtrl* iniCtrl_;
    TKitTimerPool* timerPool_;
    QString companyName_, versionText_, logFile_;
    unsigned options_ = 0x36;
    int effectDelay_ = 3;
    int logPathMode_ = 2;
    bool prevInstance_ = false;
    std::shared_ptr<platform::InstanceLock> instanceLock_;
    QPointer<TKitComponent> messageBoxDlg_;
};

// The global application object; null when main made none.
TKitApplication* KitApplication();
