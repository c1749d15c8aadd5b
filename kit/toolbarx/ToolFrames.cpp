// Tool-window frames: hit areas, the floating visibility rule, and the drawing of docked and
// floating frames in the system colours.
#include "kit/toolbarx/ToolFrames.h"

#include "platform/qt/GdiDraw.h"
#include "platform/qt/SysColors.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace toolbarx {

// Tests run in a fixed order: the close box, then the resize bands, then the client, and anything
// else is htNowhere. Example with w 100, h 50, frame 4: the right band is x >= 95 and the bottom
// band y >= 45. The client is x 4..95, y 4..45, and it includes the caption.
THitTest FloatingHitTest(int w, int h, TPoint p, int frame, bool resizable, bool cornerResizing, bool closeButton) {
    // The close box reaches into the wider right band: its pixels are its own.
    const TRect close = CloseButtonRect(w, frame);
    // In that example the box is x 81..95, y 4..18. Because it is tested before the bands, the
    // point x 95, y 10 is htClose, not htRight.
    if (closeButton && p.X >= close.Left && p.X < close.Right && p.Y >= close.Top && p.Y < close.Bottom)
        return htClose;
    if (resizable) {
        // the right and bottom bands are a pixel wider than the frame
        const bool left = p.X < frame;
        const bool right = p.X >= w - frame - 1;
        const bool top = p.Y < frame;
        const bool bottom = p.Y >= h - frame - 1;
        if (left || right || top || bottom) {
            if (cornerResizing) {
                // The reach is 18 pixels with frame 4. A left-band point with y < 18 is htTopLeft,
                // and a top-band point with x < 18 is too, so corners stretch along both edges.
                const int reach = kSmallCaption + frame - 1;
                if ((left && p.Y < reach) || (top && p.X < reach)) return htTopLeft;
                if ((right && p.Y < reach) || (top && p.X >= w - reach)) return htTopRight;
                if ((left && p.Y >= h - reach) || (bottom && p.X < reach)) return htBottomLeft;
                if ((right && p.Y >= h - reach) || (bottom && p.X >= w - reach)) return htBottomRight;
            }
            if (left) return htLeft;
            if (right) return htRight;
            if (top) return htTop;
            return htBottom;
        }
    }
    // Without resizing, a point in the frame gives htNowhere, which the press handler ignores.
    if (p.X >= frame && p.X < w - frame && p.Y >= frame && p.Y < h - frame) return htClient;
    return htNowhere;
}

// Chops one character per step and measures the stem with "..." appended, so width is called once
// per candidate. A caption that already fits comes back unchanged.
QString ShortenCaption(const QString& caption, int maxWidth, const std::function<int(const QString&)>& width) {
    if (width(caption) <= maxWidth) return caption;
    QString s = caption;
    for (;;) {
        const QString shortened = s + QStringLiteral("...");
        // A one-character stem with "..." is returned even if it is still too wide.
        if (s.size() <= 1 || width(shortened) <= maxWidth) return shortened;
        s.chop(1);
    }
}

// Every fact must allow showing. HideWhenInactive hides the window only when the program is also
// inactive.
bool FloatingShouldShow(const FloatingFacts& f) {
    return f.Showing && !f.HeldHidden && f.FormHasWindow && f.FormVisible && !f.FormMinimized && !f.AppMinimized &&
           (!f.HideWhenInactive || f.AppActive);
}

// The handle widens the leading side: the top of a vertical bar, the left of a horizontal one.
// Example: horizontal with a handle gives margins 11, 2, 2, 2.
QMargins DockedFrame(bool vertical, bool dragHandle) {
    const int handle = dragHandle ? kDragHandle : 0;
    return vertical ? QMargins(kDockedBorder, kDockedBorder + handle, kDockedBorder, kDockedBorder)
                    : QMargins(kDockedBorder + handle, kDockedBorder, kDockedBorder, kDockedBorder);
}

// The caption sits under the top frame, so frame 3 gives margins 3, 18, 3, 3.
QMargins FloatingFrame(int frame) { return QMargins(frame, frame + kSmallCaption, frame, frame); }

// A kSmallCaption square inside the right and top frame lines.
TRect CloseButtonRect(int w, int frame) {
    return Rect(w - frame - kSmallCaption, frame, w - frame, frame + kSmallCaption);
}

namespace {

QColor Sys(TColor c, const QWidget* w) { return platform::ToQColor(c, w); }

// One raised bar of the drag handle, 3 pixels wide, with a highlight pixel at its far end.
void PaintHandleBar(QPainter& p, const QWidget* w, TRect bar, bool vertical) {
    platform::DrawEdge(p, bar, platform::BDR_RAISEDINNER, platform::BF_RECT | platform::BF_MIDDLE, w);
    p.setPen(Sys(clBtnHighlight, w));
    if (vertical)
        p.drawPoint(bar.Right - 1, bar.Top);
    else
        p.drawPoint(bar.Left, bar.Bottom - 1);
}

QFont CaptionFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(11);
    f.setBold(true);
    return f;
}

} // namespace

void PaintDockedFrame(QPainter& p, const QWidget* w, TRect r, bool vertical, bool dragHandle, TColor color,
                      const std::function<void(TRect)>& background) {
    platform::DrawEdge(p, r, platform::BDR_RAISEDINNER, platform::BF_RECT | platform::BF_ADJUST, w);
    platform::FrameRect(p, r, Sys(color, w));
    // Shrinks r by one pixel on each side so that the handle strip starts inside the frame lines
    // just drawn.
    r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    if (!dragHandle) return;
    // the strip at the leading edge that holds the handle
    const TRect strip = vertical ? Rect(r.Left, r.Top, r.Right, r.Top + kDragHandle)
                                 : Rect(r.Left, r.Top, r.Left + kDragHandle, r.Bottom);
    if (background)
        background(strip);
    else
        p.fillRect(QRect(strip.Left, strip.Top, strip.Width(), strip.Height()), Sys(color, w));
    // Two touching 3-pixel bars start at 4 and 7 in the widget's coordinates and run across the
    // whole strip.
    for (int at : {4, 7}) {
        const TRect bar = vertical ? Rect(r.Left, at, r.Right, at + 3) : Rect(at, r.Top, at + 3, r.Bottom);
        PaintHandleBar(p, w, bar, vertical);
    }
}

void PaintFloatingFrame(QPainter& p, const QWidget* w, TRect r, int frame, const QString& caption, bool active,
                        bool closeButton, bool closePushed) {
    platform::DrawEdge(p, r, platform::EDGE_RAISED, platform::BF_RECT | platform::BF_MIDDLE, w);
    const int width = r.Width();
    const TColor captionColor = active ? clActiveCaption : clInactiveCaption;
    // the caption, with a button-face line under it
    const int right = closeButton ? width - frame - kSmallCaption : width - frame;
    // One pixel shorter than the caption, so the raised face shows as a line beneath it.
    const QRect bar(frame, frame, width - 2 * frame, kSmallCaption - 1);
    p.fillRect(bar, Sys(captionColor, w));
    p.setFont(CaptionFont());
    const QFontMetrics fm(p.font());
    const QString text =
        ShortenCaption(caption, right - frame - 2, [&fm](const QString& s) { return fm.horizontalAdvance(s); });
    p.setPen(Sys(active ? clCaptionText : clInactiveCaptionText, w));
    p.drawText(QRect(frame + 1, frame, right - frame - 2, kSmallCaption - 1), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (!closeButton) return;
    // the close box, framed in the caption colour
    const TRect box = CloseButtonRect(width, frame);
    // The box's bottom row is dropped to match the caption bar's height before it is framed.
    TRect inner = Rect(box.Left, box.Top, box.Right, box.Bottom - 1);
    platform::FrameRect(p, inner, Sys(captionColor, w));
    inner = Rect(inner.Left + 1, inner.Top + 1, inner.Right - 1, inner.Bottom - 1);
    p.fillRect(QRect(inner.Left, inner.Top, inner.Width(), inner.Height()), Sys(clBtnFace, w));
    TRect edge = inner;
    platform::DrawEdge(p, edge, closePushed ? platform::EDGE_SUNKEN : platform::EDGE_RAISED, platform::BF_RECT, w);
    // When pushed, the cross moves one pixel right and down along with the sunken edge.
    const int shift = closePushed ? 1 : 0;
    const int cx = (inner.Left + inner.Right) / 2 + shift;
    const int cy = (inner.Top + inner.Bottom) / 2 + shift;
    p.setPen(QPen(Sys(clBtnText, w), 1));
    // Each diagonal is two adjacent lines, so the cross is two pixels thick.
    p.drawLine(cx - 3, cy - 3, cx + 2, cy + 2);
    p.drawLine(cx - 2, cy - 3, cx + 3, cy + 2);
    p.drawLine(cx + 2, cy - 3, cx - 3, cy + 2);
    p.drawLine(cx + 3, cy - 3, cx - 2, cy + 2);
}

} // namespace toolbarx
