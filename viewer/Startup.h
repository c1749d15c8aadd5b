#pragma once
// The viewer's start-up, after the application object exists: one instance per user, the
// frame and its dialogs, the message loop.
namespace platform {
class Application;
}

// Runs the viewer until its frame closes; returns the exit code.
int RunViewer(platform::Application& app);
