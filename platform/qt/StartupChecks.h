#pragma once
// What a program settles in main before Qt starts, since Qt would act on it first: the window
// system it is to use, the home folder, and the runtime folder of its locks and sockets.
#include <string>

namespace platform {

// The X server (Qt's xcb platform: capture, global hot keys and the root-window wallpaper need X11)
// unless QT_QPA_PLATFORM or "-platform" names another platform. Without an X server to reach, Qt's
// xcb platform aborts the program; when only xcb is to be used, its display ("-display", else
// DISPLAY) is checked here first. Returns the reason when it cannot be reached ("no display
// found ..."), empty when the program can start.
std::string PrepareDisplay(int argc, char** argv);

// Without HOME (or with one that is no absolute path), sets it to the user database's home folder
// (HomeFolder()), so that Qt's standard places and the programs started from here agree with ours.
void SettleHomeFolder();

// Decides the runtime folder (RuntimeFolder()) before Qt looks for one: the checked folder is what
// Qt and the programs started from here see as XDG_RUNTIME_DIR. Without any safe folder the program
// runs without its single-instance check, which says why in one line; Qt's own warnings about the
// runtime folder would only repeat that, and are not shown.
void SettleRuntimeFolder();

} // namespace platform
