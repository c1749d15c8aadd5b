#include "viewer/Startup.h"

#include "platform/Paths.h"
#include "platform/qt/Application.h"
#include "viewer/MDIFrame.h"
#include "viewer/ToolbarGlyphs.h"

#include <QDir>

int RunViewer(platform::Application& app) {
    app.SetTitle("QvViewer");
    app.setWindowIcon(ToolbarGlyph("viewer"));
    // Working bitmaps of a viewer that crashed are of no use to anyone.
    platform::RemoveStalePrivateTempFolders();
    TFrameForm frame;
    frame.SetCommandLine(app.arguments().mid(1), QDir::currentPath());
    frame.show();
    return app.exec();
}
