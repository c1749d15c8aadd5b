#pragma once
// The viewer's start-up, after the application object exists: one instance per user, the
// frame and its dialogs, the message loop.
#include <QString>

namespace platform {
class Application;
}

// Runs the viewer until its frame closes; returns the exit code.
int RunViewer(platform::Application& app);
// The viewer's version block, which the about box reads with UseResInfo.
void RegisterViewerVersionInfo();
// The file the frame will open, as far as the raw arguments tell before Qt has taken its own
// options out of them; empty when none.
QString ReadAheadFile(int argc, char** argv);
