// qvview: the viewer/editor program.
#include "imageui/PGImagePrefetch.h"
#include "platform/qt/Application.h"
#include "shell/ShellStartup.h"
#include "viewer/Startup.h"

#include <QByteArray>

int main(int argc, char** argv) {
    // The image named on the command line is read while Qt and the windows start.
    const TPGImagePrefetch prefetch(ReadAheadFile(argc, argv));
    // Screen capture, global hot keys and the root-window wallpaper need X11.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    platform::Application app(argc, argv);
    // The shell modules start with the program, as in the browser, though it shows no shell control.
    ShellStartup shell;
    return RunViewer(app);
}
