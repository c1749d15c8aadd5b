#pragma once
// GetWindowPlacement/SetWindowPlacement for top-level widgets. The normal rectangle is the frame
// position plus the client size (right = left + width): frame margins are unknown before the first
// map, so client sizes keep a restored window from creeping by its title bar each run. The normal
// rectangle is tracked while the window is in normal state, since Qt keeps it only for states it
// set itself.
#include "platform/Types.h"

#include <QMargins>

class QWidget;

namespace platform {

enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3 };
enum : unsigned { WPF_SETMINPOSITION = 1, WPF_RESTORETOMAXIMIZED = 2 };

struct TWindowPlacement {
    unsigned flags = 0;
    int showCmd = SW_SHOWNORMAL;
    TPoint ptMinPosition{-1, -1};
    TPoint ptMaxPosition{-1, -1};
    TRect rcNormalPosition;
};

// Starts tracking window's normal rectangle (call it when the window is made; Get/Set do it too).
void TrackWindowPlacement(QWidget* window);
// showCmd from the state (1 normal, 2 minimized, 3 maximized); flags WPF_RESTORETOMAXIMIZED when
// minimized from maximized; the normal rectangle.
TWindowPlacement GetWindowPlacement(QWidget* window);
// Applies the normal rectangle, then the state. A rectangle wholly off every screen is moved onto
// the primary screen's work area; one touching any screen is kept (negative coordinates too).
// It never shows a hidden window; SW_HIDE hides a shown one (queued, after a pending show).
void SetWindowPlacement(QWidget* window, const TWindowPlacement& placement);
// The rectangle moved onto the primary screen's work area when it lies wholly off every screen
// (the frame's margins, when known, kept inside too).
TRect KeepOnScreen(const TRect& rect, const QMargins& frame = QMargins());

} // namespace platform
