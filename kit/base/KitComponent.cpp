/*
 * Implements the change-notification lock, the owner-form event-filter hook, the error for a
 * misplaced one-per-form component and the check that finds one. A window-procedure component
 * hooks once it is loaded or enabled. It sends the hooked window's events to WndProc and the
 * application object's events to AppWndProc, and it unhooks on destruction or when the window is
 * destroyed.
 */
#include "kit/base/KitComponent.h"

#include "platform/qt/Application.h"

#include <QCoreApplication>
#include <QEvent>

// Clears the lock no matter how many BeginUpdate calls came before; with notify false, changes
// made under the lock are never announced.
void TKitObject::EndUpdate(bool notify) {
    updating_ = false;
    if (notify) Change();
}

void TKitObject::Change() {
    if (!updating_ && OnChange) OnChange(this);
}

// Sender is ignored, so the change is reported as this object's own.
void TKitObject::DoChange(void*) { Change(); }

void TKitCustomComponent::EndUpdate(bool notify) {
    updating_ = false;
    if (notify) Change();
}

void TKitCustomComponent::Change() {
    if (!updating_ && OnChange) OnChange(this);
}

void TKitCustomComponent::DoChange(void*) { Change(); }

TKitWndProcComponent::TKitWndProcComponent(QObject* owner) : TKitComponent(owner) {}

TKitWndProcComponent::~TKitWndProcComponent() { Unhook(); }

void TKitWndProcComponent::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // Enabling hooks through HookInstalled unless already hooked; what disabling does is left to
    // HookRemoved, which does nothing in the base.
    if (on) HookInstalled();
    else HookRemoved();
}

platform::TForm* TKitWndProcComponent::GetOwnerForm() const { return qobject_cast<platform::TForm*>(Owner()); }

int TKitWndProcComponent::OwnerKind() const {
    const platform::TForm* form = GetOwnerForm();
    if (!form) return kitOwnerNormal;
    switch (form->FormStyle()) {
    case platform::TFormStyle::fsMDIChild: return kitOwnerMDIChild;
    case platform::TFormStyle::fsMDIForm: return kitOwnerMDIFrame;
    default: return kitOwnerNormal;
    }
}

QWidget* TKitWndProcComponent::GetHookHandle() const {
    platform::TForm* form = GetOwnerForm();
    if (!form) return nullptr;
    // On a multiple-document frame, the client window is hooked unless HookFrameItself is on.
    if (OwnerKind() == kitOwnerMDIFrame && !hookFrameItself_) return form->ClientWindow();
    return form;
}

bool TKitWndProcComponent::Hook() {
    QWidget* window = GetHookHandle();
    // A second Hook while hooked is refused, so the filter is never installed twice.
    if (!window || hooked_) return false;
    if (hookAppWindow_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        appHooked_ = true;
    }
    hooked_ = window;
    windowDestroyed_ = false;
    window->installEventFilter(this);
    // Destruction ends the hook for every owner kind; nothing is passed on after it.
    destroyedConnection_ = connect(window, &QObject::destroyed, this, [this] { WindowGone(); });
    return true;
}

bool TKitWndProcComponent::Unhook() {
    // Every step is guarded, so calling this when not hooked, twice, or from the destructor does
    // nothing further.
    if (hooked_) hooked_->removeEventFilter(this);
    disconnect(destroyedConnection_);
    hooked_ = nullptr;
    if (appHooked_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    appHooked_ = false;
    return true;
}

void TKitWndProcComponent::WindowGone() {
    // The flag is set first so eventFilter stops forwarding, and hooked_ is cleared before Unhook
    // so no filter removal is tried on the dying window.
    windowDestroyed_ = true;
    hooked_ = nullptr;
    Unhook();
}

bool TKitWndProcComponent::CanPaint() const {
    const platform::TForm* form = GetOwnerForm();
    return form && form->testAttribute(Qt::WA_WState_Created) && !IsLoading() && !IsDestroying();
}

void TKitWndProcComponent::Loaded() {
    TKitComponent::Loaded();
    HookInstalled();
}

bool TKitWndProcComponent::AppWndProc(QEvent*) { return true; }

void TKitWndProcComponent::HookInstalled() {
    if (enabled_ && !hooked_) Hook();
}

bool TKitWndProcComponent::WndProc(QObject*, QEvent*) { return false; }

bool TKitWndProcComponent::eventFilter(QObject* watched, QEvent* event) {
    try {
        // Application events are checked first; events for any other watched object are passed on
        // untouched.
        if (appHooked_ && watched == QCoreApplication::instance()) return AppWndProc(event);
        if (watched == hooked_ && !windowDestroyed_) return WndProc(watched, event);
    } catch (const std::exception& e) {
        // A handler's exception is reported, and the event is then passed on.
        if (auto* app = platform::Application::Instance()) app->HandleException(this, e);
    }
    return false;
}

KitEOneInstError::KitEOneInstError(const QString& name, int mode)
    : Exception((mode == 0 ? name + QStringLiteral(":\rInvalid owner (<>TForm) or second instance on a form")
                           : name + QStringLiteral(":\rAlready one ") + name + QStringLiteral(" control in this project!"))
                    .toStdString()) {}

bool KitCheckOneInstance(QObject* owner, const QMetaObject* cls, bool) {
    if (!owner || !qobject_cast<platform::TForm*>(owner)) return true;
    if (!cls) return false;
    int count = 0;
    for (platform::TComponentBase* c : platform::OwnedComponents(owner)) {
        // Classes derived from cls count too; one instance is allowed, and a count of two is a
        // violation.
        if (c->AsObject()->metaObject()->inherits(cls)) ++count;
    }
    return count > 1;
}
