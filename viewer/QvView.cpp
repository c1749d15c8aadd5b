// qvview: the viewer/editor program.
#include "platform/qt/Application.h"
#include "viewer/Startup.h"

#include <QByteArray>

int main(int argc, char** argv) {
    // Screen capture, global hot keys and the root-window wallpaper need X11.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    platform::Application app(argc, argv);
    return RunViewer(app);
}
