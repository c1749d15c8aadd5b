/*
 * Implements the application control and the one-instance component. The control's hint settings
 * start from the platform application object. Loaded pushes all settings first into the kit's
 * TKitApplication, its log and its settings store, then into the platform application. Events are
 * copied only when assigned, so unassigned ones leave earlier handlers in place. TKitOneInstance,
 * limited to one per process by a counter, decides in Loaded whether this process listens for
 * later copies or hands over to the first and ends by throwing TKitHalt.
 */
#include "browser/kit/KitApplicationCtrl.h"

#include "kit/base/KitUtils.h"
#include "platform/Paths.h"
#include "platform/qt/Form.h"
#include "platform/qt/SingleInstance.h"
#include "platform/qt/SysColors.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

#include <atomic>

namespace {
// Counts the live TKitOneInstance objects of this process.
std::atomic<int> g_oneInstanceCount {0};
} // namespace

// --- application control -------------------------------------------------------------------------

TKitApplicationCtrl::TKitApplicationCtrl(QObject* owner) : TKitComponent(owner) {
    const platform::Application* app = platform::Application::Instance();
    // Without an application object, fixed defaults are used instead.
    hintColor_ = app ? app->HintColor() : clInfoBk;
    hintPause_ = app ? app->HintPause() : 500;
    hintHidePause_ = app ? app->HintHidePause() : -1;
    hintShortPause_ = app ? app->HintShortPause() : 50;
    showHint_ = app ? app->ShowHint() : true;
    updateFormatSettings_ = app ? app->UpdateFormatSettings() : true;
}

void TKitApplicationCtrl::SetLogName(const QString& name) {
    logName_ = name;
    // "trace" becomes "trace.LOG"; "trace.txt" and blank names stay as given.
    if (!KitIsBlank(name) && platform::ExtractFileExt(name.toStdString()).empty()) logName_ += QStringLiteral(".LOG");
}

void TKitApplicationCtrl::Loaded() {
    TKitComponent::Loaded();
    // The kit is configured before the platform application; either step is skipped when its
    // object is missing.
    if (TKitApplication* kit = KitApplication()) ApplyToKit(*kit);
    if (platform::Application* app = platform::Application::Instance()) ApplyToApplication(*app);
}

void TKitApplicationCtrl::ApplyToKit(TKitApplication& kit) {
    kit.SetOptions(options_);
    kit.SetCompanyName(company_);
    kit.SetVersionText(version_);
    kit.SetEffectDelay(dlgEffectDelay_);
    kit.SetLogPathMode(static_cast<int>(logPrefix_));
    kit.SetLogFile(logName_);
    TKitApplicationLog* log = KitApplicationLog();
    log->SetLogMaxsize(logMaxsize_);
    log->SetLogMaxAction(logMaxAction_);
    TKitIniCtrl* ini = kit.IniCtrl();
    ini->SetIniFile(iniFile_);
    ini->SetRegPath(regPath_);
    ini->SetIniPrefix(iniPrefix_);
    ini->SetRegRoot(regRoot_);
    ini->SetTarget(iniTarget_);
    // The hook is installed only with aoLogException or an assigned OnException; otherwise the
    // application's own handler stays.
    if ((options_ & aoLogException) || OnException) log->HookApplication();
    if (OnException) log->OnException = OnException;
    if (OnMaxLogSize) log->OnMaxLogSize = OnMaxLogSize;
    if (OnHeaderWrite) log->OnHeaderWrite = OnHeaderWrite;
}

void TKitApplicationCtrl::ApplyToApplication(platform::Application& app) {
    // A help file that is not there leaves only its bare name.
    if (QFileInfo::exists(helpFile_)) app.SetHelpFile(helpFile_);
    else app.SetHelpFile(QString::fromStdString(platform::ExtractFileName(app.HelpFile().toStdString())));
    if (!icon_.isNull()) {
        QApplication::setWindowIcon(icon_);
        // The icon is handed to Qt once and then released, so a later Loaded does not set it
        // again.
        icon_ = QIcon();
    }
    app.SetShowHint(showHint_);
    // An empty title keeps the application's current one.
    if (!title_.isEmpty()) app.SetTitle(title_);
    app.SetHintPause(hintPause_);
    app.SetHintColor(hintColor_);
    app.SetHintShortPause(hintShortPause_);
    app.SetHintHidePause(hintHidePause_);
    app.SetUpdateFormatSettings(updateFormatSettings_);
    if (OnActivate) app.OnActivate = OnActivate;
    if (OnDeactivate) app.OnDeactivate = OnDeactivate;
    if (OnHelp) app.OnHelp = OnHelp;
    if (OnIdle) app.OnIdle = OnIdle;
    if (OnMessage) app.OnMessage = OnMessage;
    if (OnMinimize) app.OnMinimize = OnMinimize;
    if (OnHint) app.OnHint = OnHint;
    if (OnRestore) app.OnRestore = OnRestore;
    if (OnShowHint) app.OnShowHint = OnShowHint;
}

// --- one instance --------------------------------------------------------------------------------

QString KitInstanceName() { return QString::fromStdString(platform::ExtractFileName(platform::ProgramFileName())); }

void ActivatePreviousInstance() {
    const TKitApplication* kit = KitApplication();
    // Nothing happens in the first instance or without a kit application object.
    if (!kit || !kit->PrevInstance()) return;
    // The first instance listens; this one only knocks. The browser hands over no text.
    platform::SingleInstance(KitInstanceName()).HandOver(QString());
}

void ActivateThisInstance(QWidget* fallback) {
    QWidget* window = QApplication::activeModalWidget();
    if (!window && platform::Application::Instance()) window = platform::Application::Instance()->MainForm();
    if (!window) window = fallback;
    if (!window) return;
    // A maximised window comes back maximised.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

TKitOneInstance::TKitOneInstance(QObject* owner) : TKitComponent(owner) {
    // The check comes before the increment, so a throw leaves the count unchanged; no destructor
    // runs for the refused object.
    if (g_oneInstanceCount > 0) throw KitEOneInstError(QStringLiteral("TKitOneInstance"), 1);
    ++g_oneInstanceCount;
}

TKitOneInstance::~TKitOneInstance() { --g_oneInstanceCount; }

void TKitOneInstance::Loaded() {
    TKitComponent::Loaded();
    const TKitApplication* kit = KitApplication();
    // A disabled component or a missing kit neither listens nor ends the process.
    if (!enabled_ || !kit) return;
    if (!kit->PrevInstance()) {
        // The first instance keeps starting normally and only answers later copies.
        Listen();
        return;
    }
    switch (mode_) {
    case oiActivateOnly:
        ActivatePreviousInstance();
        break;
    case oiDefaultMessage: {
        const QString title = platform::Application::Instance() ? platform::Application::Instance()->Title() : QString();
        QMessageBox::information(nullptr, title, '"' + title + QStringLiteral("\" was already started..."));
        ActivatePreviousInstance();
        break;
    }
    case oiCustom:
        if (OnCustom) OnCustom(this);
        else ActivatePreviousInstance();
        break;
    }
    // Every mode ends here, oiCustom included.
    Halt();
}

void TKitOneInstance::Listen() {
    instance_ = new platform::SingleInstance(KitInstanceName(), this);
    // The handed-over text is ignored; the owner's form is the fallback window.
    instance_->OnMessage = [this](const QString&) { ActivateThisInstance(platform::GetParentForm(Owner())); };
}

void TKitOneInstance::Halt() {
    // The form being built must not run its handlers on the way out: a second instance stores nothing.
    if (platform::TForm* form = platform::GetParentForm(Owner())) {
        // The handlers are cleared before the throw, since the form's creation is cut short.
        form->OnCreate = nullptr;
        form->OnDestroy = nullptr;
    }
    throw TKitHalt {0};
}
