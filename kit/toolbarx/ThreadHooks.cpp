// Shared event hooks: a callback list with registration counts, slot use counts, and one
// application event filter that turns Qt events into the hook kinds.
#include "kit/toolbarx/ThreadHooks.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace toolbarx {

namespace {

// One registered callback. Count is how many times InstallThreadHooks added it, and Kinds are the
// kinds of its first registration. Removed is set just before the entry leaves the list, so a
// dispatch already under way skips it.
struct Entry {
    THookProc Proc;
    int Count;
    THookKinds Kinds;
    bool Removed = false;
};

// The callbacks, in registration order; entries are shared so that a fan-out walking a
// snapshot sees removals made meanwhile.
std::vector<std::shared_ptr<Entry>>& Callbacks() {
    static std::vector<std::shared_ptr<Entry>> list;
    return list;
}

// How many registrations currently need each slot. A slot is installed when its count goes from 0
// to 1 and removed when it returns to 0.
std::array<int, kHookSlots> slotUse{};

// The widget whose native window is `window`, without making a native window for anything.
QWidget* WidgetOfWindow(QWindow* window) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) return w;
    return nullptr;
}

bool IsMoveKind(QEvent::Type t) {
    return t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide ||
           t == QEvent::WindowStateChange;
}

// The default installer: one filter on the application while any slot is in use.
class HookFilter : public QObject, public THookInstaller {
public:
    // Only the first slot to come into use installs the filter on the application. Later slots
    // just set their flag, because one filter serves them all.
    void Install(int slot) override {
        const bool wasIdle = !Any();
        installed_[slot] = true;
        if (wasIdle && qApp) qApp->installEventFilter(this);
    }
    void Remove(int slot) override {
        installed_[slot] = false;
        if (!Any() && qApp) qApp->removeEventFilter(this);
    }

protected:
    // Returns false in every case, so the hooks only watch events and every event still reaches
    // its target. Each branch also checks its slot flag, so kinds whose slot is not installed are
    // never dispatched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (installed_[0] && t == QEvent::ApplicationStateChange && watched == qApp) {
            const bool active = static_cast<QApplicationStateChangeEvent*>(event)->applicationState() ==
                                Qt::ApplicationActive;
            DispatchThreadHook(hkActivateApp, QApplication::activeWindow(), active ? 1 : 0);
        } else if (installed_[0] && IsMoveKind(t) && watched->isWidgetType()) {
            DispatchThreadHook(hkWindowMoved, static_cast<QWidget*>(watched), t);
        } else if (installed_[1] && t == QEvent::PlatformSurface && watched->isWindowType()) {
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                if (QWidget* w = WidgetOfWindow(static_cast<QWindow*>(watched)))
                    DispatchThreadHook(hkWindowGone, w, 0);
        } else if (installed_[2] && t == QEvent::MouseMove && watched->isWindowType()) {
            // Mouse moves are taken from window objects and turned into the widget under the
            // global pointer position, which may be null.
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            DispatchThreadHook(hkMouseMove, QApplication::widgetAt(global), 0);
        }
        return false;
    }

private:
    bool Any() const { return std::any_of(installed_.begin(), installed_.end(), [](bool b) { return b; }); }
    std::array<bool, kHookSlots> installed_{};
};

THookInstaller* currentInstaller = nullptr;

// A replacement set by SetHookInstaller wins. Otherwise one default filter is made on first use
// and never deleted.
THookInstaller& Installer() {
    if (currentInstaller) return *currentInstaller;
    static HookFilter* filter = new HookFilter; // lives as long as the program
    return *filter;
}

// The distinct slots the kinds need, in slot order. Example:
// hkActivateApp|hkWindowMoved|hkWindowGone gives {0, 1}, because activation and moves share slot 0
// and count it once.
std::vector<int> SlotsOf(THookKinds kinds) {
    std::vector<int> used;
    for (int k = hkActivateApp; k <= hkMouseMove; ++k) {
        const int slot = HookSlotOf(THookKind(k));
        if ((kinds & HookKind(THookKind(k))) && std::find(used.begin(), used.end(), slot) == used.end())
            used.push_back(slot);
    }
    return used;
}

} // namespace

// Kinds 0 and 1 share slot 0, kind 2 uses slot 1 and kind 3 uses slot 2. The kind must be one of
// the four.
int HookSlotOf(THookKind kind) {
    static constexpr std::array<int, 4> map{0, 0, 1, 2};
    return map[kind];
}

// Each call raises each slot's use count once, a repeat registration included, so every later
// RemoveThreadHooks lowers the same slots by the same amount.
void InstallThreadHooks(THookProc proc, THookKinds kinds) {
    auto& list = Callbacks();
    const auto it = std::find_if(list.begin(), list.end(), [proc](const auto& e) { return e->Proc == proc; });
    if (it != list.end()) {
        ++(*it)->Count;
        kinds = (*it)->Kinds; // the counts always follow the entry's kinds
    } else {
        list.push_back(std::make_shared<Entry>(Entry{proc, 1, kinds}));
    }
    for (int slot : SlotsOf(kinds))
        if (slotUse[slot]++ == 0) Installer().Install(slot);
}

void RemoveThreadHooks(THookProc proc) {
    auto& list = Callbacks();
    const auto it = std::find_if(list.begin(), list.end(), [proc](const auto& e) { return e->Proc == proc; });
    if (it == list.end()) return;
    const THookKinds kinds = (*it)->Kinds;
    if (--(*it)->Count == 0) {
        (*it)->Removed = true;
        list.erase(it);
    }
    for (int slot : SlotsOf(kinds)) {
        // A count already at 0 is left alone rather than going negative.
        if (slotUse[slot] == 0) continue;
        if (--slotUse[slot] == 0) Installer().Remove(slot);
    }
}

void DispatchThreadHook(THookKind kind, QWidget* window, std::intptr_t wParam) {
    // Walks a copy, so callbacks may install or remove hooks during the fan-out without breaking
    // the loop.
    const auto snapshot = Callbacks();
    QPointer<QWidget> guard(window);
    for (const auto& e : snapshot) {
        if (e->Removed || !(e->Kinds & HookKind(kind))) continue;
        try {
            // The guard notices a window destroyed by an earlier callback, and later callbacks
            // then get null instead of the old pointer. A window passed in as null stays null.
            e->Proc(kind, guard.isNull() && window ? nullptr : window, wParam);
        } catch (...) {
            // a failing listener must not stop the others or the event itself
        }
    }
}

THookInstaller* SetHookInstaller(THookInstaller* installer) {
    return std::exchange(currentInstaller, installer);
}

int HookSlotUseCount(int slot) { return slotUse[slot]; }

bool AppActive() {
    return QGuiApplication::applicationState() == Qt::ApplicationActive || QApplication::activeWindow() != nullptr;
}

} // namespace toolbarx
