#pragma once
// Frame drawing shared by the framed controls (edits, spin edits, dialog buttons, panels,
// status panes, combo box): lines on chosen sides of a rectangle, nested rings, and the ten
// frame looks, each returning the rectangle left inside the frame.
// The colour meta-type is declared there: every Q_PROPERTY of a TColor must see it.
#include "platform/qt/SysColors.h"

#include <QFlags>
#include <QObject>

class QFont;
class QPainter;

namespace Fr {
Q_NAMESPACE

enum TFrameStyle {
    fsNone, fsFlat, fsGroove, fsBump, fsLowered, fsButtonDown, fsRaised, fsButtonUp, fsStatus, fsPopup
};
Q_ENUM_NS(TFrameStyle)

// Member bit = 1 << ordinal: 1 left, 2 top, 4 right, 8 bottom.
enum TSide { sdLeft = 1, sdTop = 2, sdRight = 4, sdBottom = 8 };
Q_DECLARE_FLAGS(TSides, TSide)
Q_FLAG_NS(TSides)

enum TOrientation { orHorizontal, orVertical };
Q_ENUM_NS(TOrientation)

// Horizontal text alignment of the framed controls (an edit takes the first two).
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)

} // namespace Fr

Q_DECLARE_OPERATORS_FOR_FLAGS(Fr::TSides)

using Fr::TAlignment;
using Fr::TFrameStyle;
using Fr::TOrientation;
using Fr::TSide;
using Fr::TSides;
using enum Fr::TAlignment;
using enum Fr::TFrameStyle;
using enum Fr::TSide;
using enum Fr::TOrientation;

constexpr TSides AllSides() { return TSides(sdLeft | sdTop | sdRight | sdBottom); }

// The two colours of the one-ring and groove styles: top-left, bottom-right.
struct TFrameColors {
    TColor TopLeft;
    TColor BottomRight;
};
TFrameColors FrameStyleColors(TFrameStyle style);
// The rings of the two-ring styles: outer, then inner.
struct TFrameRings {
    TFrameColors Outer;
    TFrameColors Inner;
};
TFrameRings FrameStyleRings(TFrameStyle style);

// How far DrawFrameStyle moves each listed side in: 0, 1 or 2.
int FrameStyleWidth(TFrameStyle style);
// The rectangle with each listed side moved in by n.
TRect InsetSides(const TRect& rect, TSides sides, int n);

// Colour 1 on the left and top, colour 2 on the right and bottom, listed sides only.
TRect DrawSides(QPainter& canvas, const TRect& rect, TColor color1, TSides sides, TColor color2);
// count rings of DrawSides, each inside the one before.
TRect DrawRings(QPainter& canvas, const TRect& rect, TColor color1, TSides sides, int count, TColor color2);
TRect DrawFrameStyle(QPainter& canvas, const TRect& rect, TFrameStyle style, TSides sides);
// The border of an edit: two rings in the band colour round (0, 0, width, height), then the
// frame on the same outer rectangle (fsFlat in frameColor).
void DrawControlFrame(QPainter& canvas, int width, int height, TSides sides, TColor frameColor, TColor bandColor,
                      TFrameStyle style);
// Text height of the font + 2.
int GetFontLineHeight(const QFont& font);
