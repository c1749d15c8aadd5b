/*
 * Draws one-pixel frame rings in system colours onto a QPainter. Rectangles are TRect with
 * exclusive right and bottom edges. Each ring paints the chosen sides along the rectangle's
 * outermost pixels, left and top in one colour and right and bottom in another, and returns the
 * rectangle shrunk by one on those sides, so rings nest by feeding each result into the next call.
 * Frame styles pick one ring, two rings in different colours, or the offset pair used for groove
 * and bump.
 */
#include "kit/framed/FrameDraw.h"

#include "platform/qt/SysColors.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace {

QColor Resolve(QPainter& canvas, TColor color) {
    // Passes null when the painter draws on something other than a widget, such as a pixmap.
    return platform::ToQColor(color, dynamic_cast<const QWidget*>(canvas.device()));
}

// Pixels (x, y0)..(x, y1) and (x0, y)..(x1, y), both ends included; nothing when empty.
void VLine(QPainter& canvas, int x, int y0, int y1, const QColor& c) {
    if (y1 >= y0) canvas.fillRect(QRect(x, y0, 1, y1 - y0 + 1), c);
}
void HLine(QPainter& canvas, int x0, int x1, int y, const QColor& c) {
    if (x1 >= x0) canvas.fillRect(QRect(x0, y, x1 - x0 + 1, 1), c);
}
void Pixel(QPainter& canvas, int x, int y, const QColor& c) { canvas.fillRect(QRect(x, y, 1, 1), c); }

// Relies on the enum's declaration order: every style declared from fsLowered through fsButtonUp
// counts.
bool IsTwoRing(TFrameStyle style) { return style >= fsLowered && style <= fsButtonUp; }

// Groove and bump: two offset rings whose corners meet cleanly on partial side sets.
void DrawOffsetRings(QPainter& canvas, const TRect& r, TSides sides, TColor color1, TColor color2) {
    const QColor c1 = Resolve(canvas, color1);
    const QColor c2 = Resolve(canvas, color2);
    const bool left = sides & sdLeft, top = sides & sdTop, right = sides & sdRight, bottom = sides & sdBottom;
    if (r.Width() > 0 && r.Height() > 0) {
        // (Right-1, Top) and (Left, Bottom-1) lie on neither ring, so they are set here: the
        // second colour when the right or bottom side is drawn, else the first when the top or
        // left is.
        if (right) Pixel(canvas, r.Right - 1, r.Top, c2);
        else if (top) Pixel(canvas, r.Right - 1, r.Top, c1);
        if (bottom) Pixel(canvas, r.Left, r.Bottom - 1, c2);
        else if (left) Pixel(canvas, r.Left, r.Bottom - 1, c1);
        // The other two corner pixels are preset when exactly one of their two sides is drawn; the
        // rings drawn next overwrite them wherever they reach.
        if (top != left) Pixel(canvas, r.Left + 1, r.Top + 1, c2);
        if (right != bottom) Pixel(canvas, r.Right - 2, r.Bottom - 2, c1);
    }
    DrawSides(canvas, Rect(r.Left + 1, r.Top + 1, r.Right, r.Bottom), color2, sides, color2);
    // The outer ring goes last, so color1 wins where its right and bottom lines cross the inner
    // ring's top and left lines.
    DrawSides(canvas, Rect(r.Left, r.Top, r.Right - 1, r.Bottom - 1), color1, sides, color1);
}

} // namespace

TFrameColors FrameStyleColors(TFrameStyle style) {
    switch (style) {
    case fsFlat: return {clWindowFrame, clWindowFrame};
    case fsGroove:
    case fsStatus: return {clBtnShadow, clBtnHighlight};
    case fsBump:
    case fsPopup: return {clBtnHighlight, clBtnShadow};
    default: return {clWindow, clWindow};
    }
}

TFrameRings FrameStyleRings(TFrameStyle style) {
    switch (style) {
    case fsRaised: return {{clBtnFace, clBtnText}, {clBtnHighlight, clBtnShadow}};
    case fsLowered: return {{clBtnShadow, clBtnHighlight}, {clBtnText, clBtnFace}};
    case fsButtonUp: return {{clBtnHighlight, clBtnText}, {clBtnFace, clBtnShadow}};
    case fsButtonDown: return {{clBtnText, clBtnText}, {clBtnShadow, clBtnShadow}};
    default: {
        const TFrameColors c = FrameStyleColors(style);
        return {c, c};
    }
    }
}

int FrameStyleWidth(TFrameStyle style) {
    if (style == fsNone) return 0;
    if (style == fsFlat || style == fsStatus || style == fsPopup) return 1;
    return 2;
}

TRect InsetSides(const TRect& rect, TSides sides, int n) {
    TRect r = rect;
    if (sides & sdLeft) r.Left += n;
    if (sides & sdTop) r.Top += n;
    if (sides & sdRight) r.Right -= n;
    if (sides & sdBottom) r.Bottom -= n;
    return r;
}

TRect DrawSides(QPainter& canvas, const TRect& rect, TColor color1, TSides sides, TColor color2) {
    const QColor c1 = Resolve(canvas, color1);
    const QColor c2 = Resolve(canvas, color2);
    const TRect& r = rect;
    if (r.Width() > 0 && r.Height() > 0) {
        if (sides & sdLeft) VLine(canvas, r.Left, r.Top, r.Bottom - 1, c1);
        if (sides & sdTop) HLine(canvas, r.Left, r.Right - 1, r.Top, c1);
        // Right and bottom are drawn second, so they take the shared corners: in a 4×4 rectangle,
        // (3, 0) and (0, 3) end up color2.
        if (sides & sdRight) VLine(canvas, r.Right - 1, r.Top, r.Bottom - 1, c2);
        if (sides & sdBottom) HLine(canvas, r.Left, r.Right - 1, r.Bottom - 1, c2);
    }
    // The inset applies even when the rectangle was too small to draw.
    return InsetSides(rect, sides, 1);
}

TRect DrawRings(QPainter& canvas, const TRect& rect, TColor color1, TSides sides, int count, TColor color2) {
    TRect r = rect;
    for (int i = 0; i < count; ++i) r = DrawSides(canvas, r, color1, sides, color2);
    return r;
}

TRect DrawFrameStyle(QPainter& canvas, const TRect& rect, TFrameStyle style, TSides sides) {
    if (style == fsNone || !sides) return rect;
    if (IsTwoRing(style)) {
        const TFrameRings rings = FrameStyleRings(style);
        const TRect inner = DrawSides(canvas, rect, rings.Outer.TopLeft, sides, rings.Outer.BottomRight);
        return DrawSides(canvas, inner, rings.Inner.TopLeft, sides, rings.Inner.BottomRight);
    }
    const TFrameColors c = FrameStyleColors(style);
    if (style == fsGroove || style == fsBump) {
        DrawOffsetRings(canvas, rect, sides, c.TopLeft, c.BottomRight);
        return InsetSides(rect, sides, 2);
    }
    return DrawSides(canvas, rect, c.TopLeft, sides, c.BottomRight);
}

void DrawControlFrame(QPainter& canvas, int width, int height, TSides sides, TColor frameColor, TColor bandColor,
                      TFrameStyle style) {
    const TRect outer = Rect(0, 0, width, height);
    // Both outer rings are first painted in the band colour; the frame is then drawn over them
    // from the outer edge on the chosen sides, so band colour stays wherever the frame leaves a
    // pixel unpainted.
    DrawRings(canvas, outer, bandColor, AllSides(), 2, bandColor);
    if (style == fsFlat) DrawSides(canvas, outer, frameColor, sides, frameColor);
    else DrawFrameStyle(canvas, outer, style, sides);
}

int GetFontLineHeight(const QFont& font) { return QFontMetrics(font).height() + 2; }
