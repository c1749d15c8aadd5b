#pragma once
// The frames tool windows draw around their controls: sizes, hit areas of a floating frame,
// when a floating window shows, and the drawing of docked and floating frames.
#include "platform/Types.h"

#include <QMargins>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

namespace toolbarx {

// Frame metrics in logical pixels: sizing frame, dialog frame, small caption.
constexpr int kSizingFrame = 4;
constexpr int kDialogFrame = 3;
constexpr int kSmallCaption = 15;
// A docked bar's border on each side and the drag handle at its leading edge.
constexpr int kDockedBorder = 2;
constexpr int kDragHandle = 9;

// Hit-test answers, as the window system numbers them.
enum THitTest : int {
    htNowhere = 0, htClient = 1, htLeft = 10, htRight = 11, htTop = 12, htTopLeft = 13, htTopRight = 14,
    htBottom = 15, htBottomLeft = 16, htBottomRight = 17, htClose = 20
};

// Where point p falls in a floating frame of size w x h.
THitTest FloatingHitTest(int w, int h, TPoint p, int frame, bool resizable, bool cornerResizing, bool closeButton);

// The caption text shortened to fit maxWidth: characters before a trailing "..." go until it
// fits or the text is 4 characters long.
QString ShortenCaption(const QString& caption, int maxWidth, const std::function<int(const QString&)>& width);

// What decides whether a floating window shows.
struct FloatingFacts {
    bool Showing = false;     // the window's own wish
    bool HeldHidden = false;  // hidden while something holds it
    bool FormHasWindow = false;
    bool FormVisible = false; // the form (and the MDI frame of an MDI child)
    bool FormMinimized = false;
    bool AppMinimized = false; // the program's main form is minimised
    bool HideWhenInactive = true;
    bool AppActive = false;
};
bool FloatingShouldShow(const FloatingFacts& f);

// The frame around a docked bar: its border on every side and the drag handle at the leading edge.
QMargins DockedFrame(bool vertical, bool dragHandle);
QMargins FloatingFrame(int frame);

// Drawing. colour is the bar's; background, when given, paints the dock's tiles in a rectangle.
void PaintDockedFrame(QPainter& p, const QWidget* w, TRect r, bool vertical, bool dragHandle, TColor color,
                      const std::function<void(TRect)>& background);
void PaintFloatingFrame(QPainter& p, const QWidget* w, TRect r, int frame, const QString& caption, bool active,
                        bool closeButton, bool closePushed);
// The close square at the right end of the caption.
TRect CloseButtonRect(int w, int frame);

} // namespace toolbarx
