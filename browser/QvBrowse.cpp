// qvbrowse: the image browser program.
#include "browser/BrowserForm.h"

#include "browser/kit/KitApplicationCtrl.h"
#include "kit/base/KitApplication.h"
#include "platform/Paths.h"
#include "platform/qt/Application.h"
#include "platform/qt/SettingsNotice.h"
#include "platform/qt/StartupChecks.h"
#include "shell/ShellStartup.h"

#include <cstdio>

int main(int argc, char** argv) {
    // Activation of a first instance and the size grip's resize speak to the X window manager.
    if (const std::string missing = platform::PrepareDisplay(argc, argv); !missing.empty()) {
        std::fprintf(stderr, "qvbrowse: %s\n", missing.c_str());
        return 1;
    }
    platform::SettleHomeFolder();
    platform::SettleRuntimeFolder();
    platform::Application app(argc, argv);
    RegisterBrowserVersionInfo();
    app.SetTitle(QStringLiteral("QvBrowser"));
    // Takes the instance lock: a second copy learns here that one already runs.
    TKitApplication kit;
    ShellStartup shell;
    try {
        TQvBrowser form;
        // Only the instance that lives gets here. The working folders of our processes that
        // crashed, and the unfinished files they recorded, are of no use to anyone.
        platform::RemoveStalePrivateTempFolders();
        app.SetMainForm(&form);
        form.show();
        platform::TellWhenSettingsDoNotLast();
        return app.exec();
    } catch (const TKitHalt& halt) {
        // A second copy: the first one has been activated.
        return halt.ExitCode;
    }
}
