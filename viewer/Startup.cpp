#include "viewer/Startup.h"

#include "kit/base/KitApplication.h"
#include "platform/ExeVersion.h"
#include "platform/Paths.h"
#include "platform/qt/Application.h"
#include "platform/qt/SettingsNotice.h"
#include "platform/qt/SingleInstance.h"
#include "viewer/HandOverStore.h"
#include "viewer/InstanceGuard.h"
#include "viewer/ViewerFrame.h"
#include "viewer/ToolbarGlyphs.h"
#include "viewer/ViewerRules.h"

#include <QDir>

#include <cstdio>

void KitOneInstance1Custom(TLimitMe& limitMe, const QStringList& args, const QString& workingFolder) {
    const bool names = !args.isEmpty() && !args.front().isEmpty();
    // A name typed in another folder than the first instance's is taken from where it was typed.
    const QString text = names ? AbsoluteFrom(JoinHandOver(args), workingFolder) : QString();
    if (limitMe.Instance()->HandOver(text) || !names) return;
    // No answer from the first instance: the value it polls, behind any text still waiting there.
    LeaveHandOver(text);
}

#ifndef QV_VERSION
#define QV_VERSION ""
#endif

void RegisterViewerVersionInfo() {
    platform::SetExeVersionInfo({{"CompanyName", "The QvViewer developers"},
                                 {"ProductName", "QvViewer"},
                                 {"ProductVersion", QV_VERSION},
                                 {"FileVersion", QV_VERSION},
                                 {"FileDescription", "Raster image viewer and light image editor"},
                                 {"LegalCopyright", "Copyright (c) the QvViewer developers"},
                                 {"OriginalFilename", "qvview"}});
}

int RunViewer(platform::Application& app) {
    RegisterViewerVersionInfo();
    app.SetTitle("QvViewer");
    app.setWindowIcon(ToolbarGlyph("viewer"));
    TKitApplication kitApplication;
    const QStringList args = app.arguments().mid(1);
    const QString workingFolder = QDir::currentPath();

    TLimitMe limitMe;
    limitMe.SetWymd("QvViewer");
    bool handedOver = true;
    limitMe.BeforeTerminate = [&](QObject*) {
        try {
            KitOneInstance1Custom(limitMe, args, workingFolder);
        } catch (const std::exception& e) {
            handedOver = false;
            // Said on stderr too, for a start from a terminal or a script.
            std::fprintf(stderr, "qvview: %s\n", qUtf8Printable(platform::Application::ExceptionText(e)));
            app.HandleException(nullptr, e);
        }
    };
    // A second instance ends here, before it has any window. One whose file reached no one has
    // said why in an error box and fails: a frame of its own would be a second instance beside
    // the first, which still holds the lock and comes back.
    if (limitMe.DoIExist() == 1) return handedOver ? 0 : 1;

    // Working bitmaps of a viewer that crashed are of no use to anyone.
    platform::RemoveStalePrivateTempFolders();
    TFrameForm frame;
    limitMe.Instance()->OnMessage = [&frame](const QString& text) { frame.OpenHandedOver(text); };
    frame.SetCommandLine(args, workingFolder);
    frame.show();
    platform::TellWhenSettingsDoNotLast();
    return app.exec();
}

QString ReadAheadFile(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return CommandLineFile(args, QDir::currentPath()).value_or(QString());
}
