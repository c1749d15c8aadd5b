/*
 * Keeps the kit's single application object and a pool that runs many timed entries from one
 * QTimer. Add, Remove and SetActive start the timer when an active entry appears and stop it when
 * none is left. Each timeout goes through DoTick, which blocks re-entry, then Tick, which picks
 * the due entries, then Fire, which counts them and calls their handlers. The application
 * constructor builds the settings store and the pool, sets the previous-instance flag from an
 * instance lock and sets the default log path.
 */
#include "kit/base/KitApplication.h"

#include "kit/base/KitIniCtrl.h"
#include "kit/base/KitUtils.h"
#include "platform/Exception.h"
#include "platform/FolderPrivacy.h"
#include "platform/Paths.h"
#include "platform/qt/Application.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/SingleInstance.h"

#include <QTimer>

#include <climits>

namespace {
// Set by the first TKitApplication constructed and cleared only by that object's destructor, so a
// later instance never replaces it.
TKitApplication* g_kitApplication = nullptr;

// Wraps to 0 instead of overflowing a signed int: NextCount(INT_MAX) is 0.
int NextCount(int n) { return n == INT_MAX ? 0 : n + 1; }
} // namespace

TKitApplication* KitApplication() { return g_kitApplication; }

TKitTimerPool::TKitTimerPool(QObject* owner) : TKitComponent(owner) {}

TKitTimerPool::~TKitTimerPool() { Start(false); }

void TKitTimerPool::SetMinInterval(int ms) {
    if (IsLoading()) minInterval_ = ms;
}

TKitTimerPool::Entry* TKitTimerPool::Find(std::uint16_t ident) {
    for (auto& e : entries_) {
        if (e.ident == ident) return &e;
    }
    return nullptr;
}

const TKitTimerPool::Entry* TKitTimerPool::Find(std::uint16_t ident) const {
    return const_cast<TKitTimerPool*>(this)->Find(ident);
}

void TKitTimerPool::Add(std::uint16_t Ident, int Multiple, int Limit, QObject* Client, std::function<void(QObject*)> Event) {
    // Idents are unique: adding an ident again replaces the old entry, along with its counter.
    Remove(Ident);
    Entry e;
    e.ident = Ident;
    e.multiple = std::max(1, Multiple); // a multiple of 0 would divide by zero
    e.limit = Limit;
    e.client = Client;
    e.hasClient = Client != nullptr;
    e.event = std::move(Event);
    entries_.push_back(std::move(e));
    // A pool that is already running keeps its tick count; only a stopped pool restarts at 1.
    if (!Running()) Start(true);
}

void TKitTimerPool::Remove(std::uint16_t Ident) {
    std::erase_if(entries_, [&](const Entry& e) { return e.ident == Ident; });
    if (ActiveCount() == 0) Start(false);
}

void TKitTimerPool::SetActive(std::uint16_t Ident, bool active) {
    Entry* e = Find(Ident);
    if (!e || e->active == active) return;
    e->active = active;
    if (active && !Running()) Start(true);
    else if (!active && ActiveCount() == 0) Start(false);
}

bool TKitTimerPool::IsActive(std::uint16_t Ident) const {
    const Entry* e = Find(Ident);
    return e && e->active;
}

int TKitTimerPool::ActiveCount() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.active; }));
}

bool TKitTimerPool::Running() const { return timer_ && timer_->isActive(); }

void TKitTimerPool::Start(bool start) {
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &TKitTimerPool::DoTick);
    }
    timer_->stop();
    if (start && ActiveCount() > 0) timer_->start(std::max(1, minInterval_));
    tick_ = 1;
}

void TKitTimerPool::DoTick() {
    if (inTick_ || suspended_) return;
    inTick_ = true;
    try {
        Tick();
    } catch (const std::exception& e) {
        if (auto* app = platform::Application::Instance()) app->HandleException(this, e);
    }
    inTick_ = false;
}

void TKitTimerPool::Tick() {
    std::vector<std::uint16_t> due;
    for (const Entry& e : entries_) {
        // An entry is due when the tick count divides by its multiple. With multiple 3 it fires on
        // ticks 3, 6 and 9; once the count wraps to 0, every active entry is due.
        if (e.active && tick_ % e.multiple == 0) due.push_back(e.ident);
    }
    // Handlers may add or remove entries: each due one is looked up again before it fires.
    for (std::uint16_t ident : due) {
        if (Entry* e = Find(ident); e && e->active) Fire(*e);
    }
    tick_ = NextCount(tick_);
    if (ActiveCount() == 0 && Running()) timer_->stop();
}

void TKitTimerPool::Fire(Entry& e) {
    e.counter = NextCount(e.counter);
    // The entry is deactivated before its handler runs, so with limit 2 it fires on its first two
    // due ticks and then rests.
    if (e.counter == e.limit) e.active = false;
    // Copied out first because a handler that adds or removes entries can move or free the vector
    // element that e refers to.
    const std::uint16_t ident = e.ident;
    const int counter = e.counter;
    QObject* client = e.client;
    if (e.event) {
        auto event = e.event; // the handler may remove its own entry
        event(client);
    } else if (auto* c = dynamic_cast<TKitTimerClient*>(client)) {
        c->Timer(ident, counter);
    }
}

void TKitTimerPool::Timer(std::uint16_t Ident, int Counter) {
    if (OnTimer) OnTimer(this, Ident, Counter);
}

TKitApplication::TKitApplication() : TKitComponent(nullptr) {
    iniCtrl_ = new TKitIniCtrl(this);
    // An instance lock named after the program file: a crashed instance frees it. Without one
    // (no safe runtime folder) the program runs as the first.
    instanceLock_ = platform::AcquireInstanceLock(QString::fromStdString(platform::ExtractFileName(platform::ProgramFileName())));
    // The lock exists but is not held, so another running instance holds it.
    prevInstance_ = instanceLock_ && !instanceLock_->Held();
    // SetMinInterval only stores a value while the pool reports IsLoading, so the 50 ms interval
    // is set before the pool's Loaded call.
    SetLoading(true);
    timerPool_ = new TKitTimerPool(this);
    timerPool_->SetMinInterval(50);
    timerPool_->Loaded();
    SetLoading(false);
    SetLogFile(QString());
    platform::SetScreenCursor(TCursor(-255), QCursor(Qt::PointingHandCursor));
    if (!g_kitApplication) g_kitApplication = this;
}

TKitApplication::~TKitApplication() {
    if (g_kitApplication == this) g_kitApplication = nullptr;
}

QString TKitApplication::RegistryPathFor(const QString& company, const QString& version) {
    QString path = QStringLiteral("Software\\");
    // Company "Co", version "2" and title "Tool" give "Software\Co\Tool\2\"; a blank company and
    // version give "Software\Tool\".
    if (!KitIsBlank(company)) path += company + '\\';
    QString title = platform::Application::Instance() ? platform::Application::Instance()->Title() : QString();
    if (KitIsBlank(title)) title = QString::fromStdString(platform::ProgramFileName());
    path += title + '\\';
    if (!KitIsBlank(version)) path += version + '\\';
    return path;
}

QString TKitApplication::DefaultRegistryPath() const { return RegistryPathFor(companyName_, versionText_); }

void TKitApplication::SetLogFile(const QString& name) {
    // A name with no extension gets ".LOG" added, so "trace" becomes "trace.LOG".
    std::string file = name.trimmed().isEmpty() ? platform::ChangeFileExt(platform::ProgramFileName(), ".LOG") : name.toStdString();
    if (platform::ExtractFileExt(file).empty()) file += ".LOG";
    if (logPathMode_ == 3) logFile_ = QString::fromStdString(file);
    // Logs never go to the program's or the system's folders: every other mode writes in the log
    // folder. Without one no log is kept, and the program says so once.
    else try {
        // Only the file part survives: "/tmp/x/trace.LOG" becomes the log folder plus
        // "/trace.LOG".
        logFile_ = QString::fromStdString(platform::LogFolder() + "/" + platform::ExtractFileName(file));
    } catch (const platform::Exception& e) {
        logFile_.clear();
        platform::SayOnce("no log is kept: " + e.Message());
    }
}
