#pragma once
// Process-wide behaviour set from the main form: the application control pushes its settings into
// the application object and the kit's TKitApplication (log, exception hook, hints, events); the
// one-instance component ends a second copy of the program after activating the first.
#include "browser/kit/KitAppLog.h"
#include "kit/base/KitApplication.h"

#include <QObject>
#include <QString>

class QWidget;
namespace platform {
class SingleInstance;
}

namespace KitApp {
Q_NAMESPACE
enum TKitOneInstanceMode { oiActivateOnly, oiDefaultMessage, oiCustom };
Q_ENUM_NS(TKitOneInstanceMode)
} // namespace KitApp
using KitApp::TKitOneInstanceMode;
using enum KitApp::TKitOneInstanceMode;

// Thrown by TKitOneInstance to end a second instance: main catches it and returns ExitCode. It is
// no std::exception, so no handler on the way swallows it.
struct TKitHalt {
    int ExitCode = 0;
};

// One per program. In the first instance it answers activation requests of later ones; in a later
// instance its Loaded activates the first (after the message or OnCustom of its Mode) and throws
// TKitHalt, so the main form's creation and destruction handlers never run.
class TKitOneInstance : public TKitComponent {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(KitApp::TKitOneInstanceMode Mode READ Mode WRITE SetMode)
public:
    // Raises KitEOneInstError (mode 1) while another one exists in this process.
    explicit TKitOneInstance(QObject* owner = nullptr);
    ~TKitOneInstance() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }
    TKitOneInstanceMode Mode() const { return mode_; }
    void SetMode(TKitOneInstanceMode mode) { mode_ = mode; }
    platform::TNotifyEvent OnCustom;

    void Loaded() override;

private:
    void Listen();
    void Halt();
    bool enabled_ = true;
    TKitOneInstanceMode mode_ = oiActivateOnly;
    platform::SingleInstance* instance_ = nullptr;
};

// Asks the first instance of this program to bring its window forward (only in a later instance);
// returns when it answered or after its time-outs.
void ActivatePreviousInstance();
// In the first instance: the open modal window, else the main form, else fallback, un-minimised,
// raised and activated.
void ActivateThisInstance(QWidget* fallback);
// The name of this program's instance lock and activation socket: the program file's name.
QString KitInstanceName();
