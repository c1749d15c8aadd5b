#include "browser/kit/KitApplicationCtrl.h"

#include "platform/Paths.h"
#include "platform/qt/Application.h"
#include "platform/qt/Form.h"
#include "platform/qt/SingleInstance.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <atomic>

namespace {
std::atomic<int> g_oneInstanceCount {0};
} // namespace

QString KitInstanceName() { return QString::fromStdString(platform::ExtractFileName(platform::ProgramFileName())); }

void ActivatePreviousInstance() {
    const TKitApplication* kit = KitApplication();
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
    if (g_oneInstanceCount > 0) throw KitEOneInstError(QStringLiteral("TKitOneInstance"), 1);
    ++g_oneInstanceCount;
}

TKitOneInstance::~TKitOneInstance() { --g_oneInstanceCount; }

void TKitOneInstance::Loaded() {
    TKitComponent::Loaded();
    const TKitApplication* kit = KitApplication();
    if (!enabled_ || !kit) return;
    if (!kit->PrevInstance()) {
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
    Halt();
}

void TKitOneInstance::Listen() {
    instance_ = new platform::SingleInstance(KitInstanceName(), this);
    instance_->OnMessage = [this](const QString&) { ActivateThisInstance(platform::GetParentForm(Owner())); };
}

void TKitOneInstance::Halt() {
    // The form being built must not run its handlers on the way out: a second instance stores nothing.
    if (platform::TForm* form = platform::GetParentForm(Owner())) {
        form->OnCreate = nullptr;
        form->OnDestroy = nullptr;
    }
    throw TKitHalt {0};
}
