#pragma once
// GDI-style drawing on a QPainter for the kit's controls: DrawText with its DT_ flags, DrawEdge
// rings in the system colours, FrameRect and focus rectangles. Rectangles are TRect (right and
// bottom exclusive), as GDI's.
#include "platform/Types.h"

#include <QColor>
#include <QString>

class QPainter;
class QWidget;

namespace platform {

enum : unsigned {
    DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_TABSTOP = 0x80, DT_NOCLIP = 0x100,
    DT_EXTERNALLEADING = 0x200, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_INTERNAL = 0x1000,
    DT_EDITCONTROL = 0x2000, DT_PATH_ELLIPSIS = 0x4000, DT_END_ELLIPSIS = 0x8000, DT_MODIFYSTRING = 0x10000,
    DT_RTLREADING = 0x20000, DT_WORD_ELLIPSIS = 0x40000,
};

// Draws text into rect in the painter's font and pen, as DrawText does: "&" marks the mnemonic
// (underlined; "&&" draws "&") unless DT_NOPREFIX; CR LF, LF and a lone CR break lines unless
// DT_SINGLELINE; DT_VCENTER and DT_BOTTOM act only with DT_SINGLELINE; DT_WORDBREAK wraps;
// DT_END_ELLIPSIS and DT_PATH_ELLIPSIS shorten lines that do not fit (the path form keeps the part
// after the last "/"); DT_EDITCONTROL drops a partly visible last line; text is clipped to rect
// unless DT_NOCLIP. DT_CALCRECT draws nothing and sets rect's right and bottom to the text's
// extent (width limited to rect's with DT_WORDBREAK). Returns the height of the text.
int DrawText(QPainter& painter, const QString& text, TRect& rect, unsigned flags);
// The text as DrawText would show it, without mnemonic marks ("&&" -> "&", "&x" -> "x").
QString StripMnemonics(const QString& text);

enum : unsigned {
    BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8,
    EDGE_RAISED = 0x5, EDGE_SUNKEN = 0xA, EDGE_ETCHED = 0x6, EDGE_BUMP = 0x9,
    BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF,
    BF_MIDDLE = 0x800, BF_SOFT = 0x1000, BF_ADJUST = 0x2000, BF_FLAT = 0x4000, BF_MONO = 0x8000,
};

// DrawEdge: up to two one-pixel rings (outer, then inner) on the sides flags names, in the system
// colours of widget's palette (the application's when null); BF_MIDDLE fills the inside with
// clBtnFace; BF_ADJUST shrinks rect by the rings drawn.
void DrawEdge(QPainter& painter, TRect& rect, unsigned edge, unsigned flags, const QWidget* widget = nullptr);
// A one-pixel frame just inside rect.
void FrameRect(QPainter& painter, const TRect& rect, const QColor& color);
// The dotted focus rectangle (every other pixel), drawn by inverting, so drawing twice erases it.
void DrawFocusRect(QPainter& painter, const TRect& rect);

} // namespace platform
