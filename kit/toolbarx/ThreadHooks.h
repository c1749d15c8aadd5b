#pragma once
// Shared hooks on the GUI thread's events: tool windows and toolbar buttons hear of application
// activation, window moves, windows going away and mouse moves anywhere in the program without
// filtering every widget themselves. One application event filter serves all callers; each
// callback is registered with reference counts and hears only the kinds it asked for.
#include <cstdint>

class QWidget;

namespace toolbarx {

enum THookKind : int {
    hkActivateApp = 0,  // window: the active window (may be null); wParam 1 active, 0 inactive
    hkWindowMoved = 1,  // a widget moved, resized, was shown or hidden or changed state; wParam: the QEvent type
    hkWindowGone = 2,   // a top-level window is being destroyed
    hkMouseMove = 3     // the pointer moved over a window of the program; window: the widget under it
};
using THookKinds = unsigned;
constexpr THookKinds HookKind(THookKind k) { return 1u << k; }

using THookProc = void (*)(THookKind kind, QWidget* window, std::intptr_t wParam);

// Adds proc, or raises its registration count (the kinds of the first registration stay).
void InstallThreadHooks(THookProc proc, THookKinds kinds);
// Lowers proc's registration count and drops it at 0.
void RemoveThreadHooks(THookProc proc);

// The three hook slots: 0 activation and moves, 1 destruction, 2 mouse moves.
constexpr int kHookSlots = 3;
int HookSlotOf(THookKind kind);

// What installs and removes a hook slot; the default filters the application's events.
class THookInstaller {
public:
    virtual ~THookInstaller() = default;
    virtual void Install(int slot) = 0;
    virtual void Remove(int slot) = 0;
};
// Replaces the installer (null: the default); returns the previous one. For tests.
THookInstaller* SetHookInstaller(THookInstaller* installer);
// Calls every callback registered for kind; an exception from one is swallowed and the
// others still run.
void DispatchThreadHook(THookKind kind, QWidget* window, std::intptr_t wParam);
// Whether the program is the active one: its state says so, or one of its windows is active.
bool AppActive();
// The use count of a slot (for tests).
int HookSlotUseCount(int slot);

} // namespace toolbarx
