#pragma once
// The base of the kit's families: change notification under an update lock, the window-procedure
// hook on the owner form (a Qt event filter), and the one-per-form check.
#include "platform/Exception.h"
#include "platform/qt/Component.h"
#include "platform/qt/Form.h"

#include <QPointer>

#include <functional>

class QEvent;

// A persistent object that announces changes through OnChange unless its update lock is set.
class TKitObject : public platform::TPersistent {
public:
    TKitObject() = default;
    std::function<void(TKitObject* Sender)> OnChange;
    // BeginUpdate sets the lock; EndUpdate clears it and, with notify, calls Change. The lock is a
    // flag, not a count: pairs do not nest.
    void BeginUpdate() { updating_ = true; }
    void EndUpdate(bool notify);
    bool IsUpdating() const { return updating_; }
    // Fires OnChange unless the lock is set.
    virtual void Change();
    // A change inside a property object (a font, a caption) changes this owner.
    void DoChange(void* Sender);

protected:
    // The setters' rule: a changed value is stored and announced.
    template <class T>
    void SetChanged(T& field, T value) {
        if (field == value) return;
        field = value;
        Change();
    }

private:
    bool updating_ = false;
};

// A non-visual component with the same change protocol (Sender is the component).
class TKitCustomComponent : public platform::TComponent {
    Q_OBJECT
public:
    explicit TKitCustomComponent(QObject* owner = nullptr) : TComponent(owner) {}
    platform::TNotifyEvent OnChange;
    void BeginUpdate() { updating_ = true; }
    void EndUpdate(bool notify);
    bool IsUpdating() const { return updating_; }
    virtual void Change();
    void DoChange(void* Sender);

private:
    bool updating_ = false;
};

// The base every kit component names.
class TKitComponent : public TKitCustomComponent {
    Q_OBJECT
public:
    explicit TKitComponent(QObject* owner = nullptr) : TKitCustomComponent(owner) {}
};

// Owner kinds of a window-procedure component.
enum : int { kitOwnerNormal = 0, kitOwnerMDIChild = 1, kitOwnerMDIFrame = 2 };

// A component that watches its owner form's window through an event filter, installed once the
// component is loaded (or enabled). WndProc sees every event of the hooked window first: true
// means "handled" (the window never sees it), false passes it on.
class TKitWndProcComponent : public TKitComponent {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
public:
    explicit TKitWndProcComponent(QObject* owner = nullptr);
    ~TKitWndProcComponent() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on); // calls HookInstalled / HookRemoved on a change
    // The owner, as a form (null when it is none).
    platform::TForm* GetOwnerForm() const;
    // The window to hook: the frame's client window for a component on a multiple-document frame
    // whose hook-the-frame-itself flag is off, else the owner form; null without an owner form.
    QWidget* GetHookHandle() const;
    // Installs the filter; false without a window or when already hooked.
    bool Hook();
    // Removes the filter (and the application hook); always true.
    bool Unhook();
    bool IsHooked() const { return hooked_ != nullptr; }
    QWidget* HookedWindow() const { return hooked_; }
    // 0 normal form, 1 multiple-document child, 2 multiple-document frame (from the owner's style).
    int OwnerKind() const;
    bool HookFrameItself() const { return hookFrameItself_; }
    void SetHookFrameItself(bool on) { hookFrameItself_ = on; }
    bool HookAppWindow() const { return hookAppWindow_; }
    void SetHookAppWindow(bool on) { hookAppWindow_ = on; }
    bool AppWindowHooked() const { return appHooked_; }
    // The hooked window has been destroyed.
    bool WindowDestroyed() const { return windowDestroyed_; }
    // The owner's window exists and the component is neither loading nor being destroyed.
    bool CanPaint() const;
    void Loaded() override; // hooks (through HookInstalled) once the form is built

protected:
    // Events addressed to the application object, when the application hook is on; the base
    // reports every event as handled, so a descendant that sets the flag supplies its own.
    virtual bool AppWndProc(QEvent* event);
    // Base: Hook when Enabled and not hooked.
    virtual void HookInstalled();
    // Base: nothing.
    virtual void HookRemoved() {}
    // The hooked window's events; the base passes everything on.
    virtual bool WndProc(QObject* window, QEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WindowGone();
    bool enabled_ = true;
    bool hookFrameItself_ = false;
    bool hookAppWindow_ = false;
    bool appHooked_ = false;
    bool windowDestroyed_ = false;
    QPointer<QWidget> hooked_;
    QMetaObject::Connection destroyedConnection_;
};

// A misplaced one-per-form component. Mode 0: NAME + ":" + CR + "Invalid owner (<>TForm) or second
// instance on a form"; mode 1: NAME + ":" + CR + "Already one " + NAME + " control in this project!".
class KitEOneInstError : public platform::Exception {
public:
    KitEOneInstError(const QString& name, int mode);
};

// True (a violation) when owner is null or not a form, or holds more than one component of cls;
// false when cls is null or at most one exists. No data modules exist here, so allowDataModule
// changes nothing.
bool KitCheckOneInstance(QObject* owner, const QMetaObject* cls, bool allowDataModule);
