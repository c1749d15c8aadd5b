#pragma once
// Process-wide behaviour set from the main form: the application control pushes its settings into
// the application object and the kit's TKitApplication (log, exception hook, hints, events); the
// one-instance component ends a second copy of the program after activating the first.
#include "browser/kit/KitAppLog.h"
#include "kit/base/KitApplication.h"
#include "kit/base/KitIniCtrl.h"
#include "platform/qt/Application.h"

#include <QIcon>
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

// Pushes its settings into the application object and the kit's application object once the form
// is loaded: options, company, version, effect delay, the log and its limit, the global settings
// store, the exception hook (with aoLogException or OnException), help file, icon, hints, title and
// the application events that are assigned.
class TKitApplicationCtrl : public TKitComponent {
    Q_OBJECT
    Q_PROPERTY(QString Company READ Company WRITE SetCompany)
    Q_PROPERTY(QString Version READ Version WRITE SetVersion)
    Q_PROPERTY(uint Options READ Options WRITE SetOptions)
    Q_PROPERTY(QString LogName READ LogName WRITE SetLogName)
    Q_PROPERTY(int LogMaxsize READ LogMaxsize WRITE SetLogMaxsize)
    Q_PROPERTY(KitLog::TKitLogAction LogMaxAction READ LogMaxAction WRITE SetLogMaxAction)
    Q_PROPERTY(int DlgEffectDelay READ DlgEffectDelay WRITE SetDlgEffectDelay)
    Q_PROPERTY(QString IniFile READ IniFile WRITE SetIniFile)
    Q_PROPERTY(QString RegPath READ RegPath WRITE SetRegPath)
    Q_PROPERTY(int HintPause READ HintPause WRITE SetHintPause)
    Q_PROPERTY(int HintHidePause READ HintHidePause WRITE SetHintHidePause)
    Q_PROPERTY(int HintShortPause READ HintShortPause WRITE SetHintShortPause)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(bool UpdateFormatSettings READ UpdateFormatSettings WRITE SetUpdateFormatSettings)
    Q_PROPERTY(QString HelpFile READ HelpFile WRITE SetHelpFile)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
public:
    // The hint settings start as the application's.
    explicit TKitApplicationCtrl(QObject* owner = nullptr);

    QString Company() const { return company_; }
    void SetCompany(const QString& s) { company_ = s; }
    QString Version() const { return version_; }
    void SetVersion(const QString& s) { version_ = s; }
    unsigned Options() const { return options_; }
    void SetOptions(unsigned options) { options_ = options; }
    QString LogName() const { return logName_; }
    // A non-blank name without extension gets ".LOG".
    void SetLogName(const QString& name);
    TKitPathPrefix LogPrefix() const { return logPrefix_; }
    void SetLogPrefix(TKitPathPrefix prefix) { logPrefix_ = prefix; }
    int LogMaxsize() const { return logMaxsize_; }
    void SetLogMaxsize(int bytes) { logMaxsize_ = bytes; }
    TKitLogAction LogMaxAction() const { return logMaxAction_; }
    void SetLogMaxAction(TKitLogAction action) { logMaxAction_ = action; }
    int DlgEffectDelay() const { return dlgEffectDelay_; }
    void SetDlgEffectDelay(int delay) { dlgEffectDelay_ = delay; }
    QString IniFile() const { return iniFile_; }
    void SetIniFile(const QString& s) { iniFile_ = s; }
    QString RegPath() const { return regPath_; }
    void SetRegPath(const QString& s) { regPath_ = s; }
    TKitPathPrefix IniPrefix() const { return iniPrefix_; }
    void SetIniPrefix(TKitPathPrefix prefix) { iniPrefix_ = prefix; }
    TKitRegRootKey RegRoot() const { return regRoot_; }
    void SetRegRoot(TKitRegRootKey root) { regRoot_ = root; }
    TKitIniTarget IniTarget() const { return iniTarget_; }
    void SetIniTarget(TKitIniTarget target) { iniTarget_ = target; }
    TColor HintColor() const { return hintColor_; }
    void SetHintColor(TColor color) { hintColor_ = color; }
    int HintPause() const { return hintPause_; }
    void SetHintPause(int ms) { hintPause_ = ms; }
    int HintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(int ms) { hintHidePause_ = ms; }
    int HintShortPause() const { return hintShortPause_; }
    void SetHintShortPause(int ms) { hintShortPause_ = ms; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool on) { showHint_ = on; }
    bool UpdateFormatSettings() const { return updateFormatSettings_; }
    void SetUpdateFormatSettings(bool on) { updateFormatSettings_ = on; }
    QIcon Icon() const { return icon_; }
    void SetIcon(const QIcon& icon) { icon_ = icon; }
    QString HelpFile() const { return helpFile_; }
    void SetHelpFile(const QString& file) { helpFile_ = file; }
    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    TKitExceptionEvent OnException;
    TKitMaxLogSizeEvent OnMaxLogSize;
    TKitOnHeaderWrite OnHeaderWrite;
    decltype(platform::Application::OnActivate) OnActivate, OnDeactivate, OnHint, OnMinimize, OnRestore;
    decltype(platform::Application::OnHelp) OnHelp;
    decltype(platform::Application::OnIdle) OnIdle;
    decltype(platform::Application::OnMessage) OnMessage;
    decltype(platform::Application::OnShowHint) OnShowHint;
    // Kept for the application object's edit mode, which this system does not have: never called.
    platform::TNotifyEvent OnEditModeChange;

    void Loaded() override;

private:
    void ApplyToKit(TKitApplication& kit);
    void ApplyToApplication(platform::Application& app);
    QString company_, version_, logName_, iniFile_, regPath_, helpFile_, title_;
    unsigned options_ = aoMouseCtrlActive | aoLogAlwaysClear | aoLogHeader | aoLogNr;
    TKitPathPrefix logPrefix_ = TKitPathPrefix::ppProgram;
    int logMaxsize_ = -1;
    TKitLogAction logMaxAction_ = laNone;
    int dlgEffectDelay_ = 3;
    TKitPathPrefix iniPrefix_ = TKitPathPrefix::ppWindows;
    TKitRegRootKey regRoot_ = TKitRegRootKey::rpCurrentUser;
    TKitIniTarget iniTarget_ = TKitIniTarget::itAuto;
    TColor hintColor_;
    int hintPause_, hintHidePause_, hintShortPause_;
    bool showHint_, updateFormatSettings_;
    QIcon icon_;
};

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
