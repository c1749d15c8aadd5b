#pragma once
// Screen capture: the whole primary screen as the display server shows it.
#include <QImage>

namespace platform {

// Lets windows that were just hidden or closed (a menu, the main window) leave the screen before
// a grab: pending events are processed, then a short wait in which user input stays queued.
void LetScreenRepaint();

// The primary screen at its device-pixel size; a null image when there is no screen.
QImage GrabScreen();

} // namespace platform
