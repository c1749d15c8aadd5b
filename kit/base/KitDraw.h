#pragma once
// The kit's drawing routines: the canvas-area copier (plain, centred, stretched, fitted, tiled,
// transparent by colour, by brush copy or by mask), gradients, bitmap-to-DIB conversion, window
// placement and the explode animations. A bitmap is a QImage (its colour table is its palette and
// its own transparent colour is its bottom-left pixel); a target canvas is any QPainter.
#include "platform/Stream.h"
#include "platform/Types.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <vector>

class QIcon;
class QPainter;
class QWidget;

// Drawing flags.
enum : unsigned {
    kdClip = 0x1, kdOffscreen = 0x4, kdCenter = 0x8, kdStretch = 0x10, kdTile = 0x20, kdTransparentColor = 0x40,
    kdBrushCopy = 0x80, kdMask = 0x100, kdFitHeight = 0x200, kdFitWidth = 0x400, kdFitInside = 0x600, kdPalette = 0x1000,
};

// Copies sourceRect of source into targetRect of target as flags say; drawn is the rectangle
// drawn (the destination; the target rectangle when the destination is empty, empty when
// nothing is drawn). mask is the mask for kdMask (white = transparent); color the transparent
// colour for kdTransparentColor or the brush colour for kdBrushCopy. Nothing is clipped here:
// tiles and large sources draw past the target.
void KitDrawCanvasArea(QPainter& target, const TRect& targetRect, const QImage& source, TRect& drawn, const QImage* mask,
                       TColor color, unsigned flags, const TRect& sourceRect);
// The whole bitmap into targetRect; kdClip clips to targetRect moved by clipOffset (low word x,
// high word y, each signed).
void KitDrawBitmapArea(QPainter& target, const TRect& targetRect, const QImage& bitmap, TColor color, int clipOffset,
                       unsigned flags);
void KitDrawBitmapAreaPal(QPainter& target, const TRect& targetRect, const QImage& bitmap, TRect& drawn, TColor color,
                          unsigned flags);
// image := the area; mask := white where the area has the transparent colour, black elsewhere;
// the image's transparent pixels are made black.
void KitMakeMaskPair(const QImage& source, const TRect& sourceRect, QImage& mask, TColor transparent, QImage& image);
// bitmap := the rectangle's size, filled with color.
void KitFillBitmap(QImage& bitmap, const TRect& rect, TColor color);
// bitmap := the icon's size (its first size), filled with color, the icon drawn at (0, 0).
void KitIconToBitmap(QImage& bitmap, const QIcon& icon, TColor color);

// count colours from a to b: component = a + MulDiv(i, b - a, count - 1); count 1 gives [a].
void KitGradientColors(TColor a, TColor b, int count, std::vector<TColor>& list);
// The palette of a gradient as data (palettes do nothing on true-colour screens); empty for an empty list.
std::vector<TColor> KitCreateGradientPalette(const std::vector<TColor>& list);
// Fills rect with the list's colours in equal bands; styles: 0 vertical strips left to right,
// 1 horizontal bands top to bottom, 2 rectangles around the centre, 3 ellipses around the centre,
// 4-7 rectangles growing from the top-left, top-right, bottom-left, bottom-right corner (the
// first colour largest). Flags kdClip (with clipOffset) and kdOffscreen.
void KitFillGradient(QPainter& canvas, const TRect& rect, int style, int clipOffset, unsigned flags,
                     const std::vector<TColor>& list);
void KitGradientFill(QPainter& canvas, const TRect& rect, TColor a, int clipOffset, unsigned flags, int style, int count,
                     TColor b);

// A Windows bitmap file of the bitmap. colorCode: 0 its own depth (16 and 32 bits give 24),
// 2 one bit, 16 four bits, 256 eight bits; palette (optional) for 8 bits. Raises
// platform::Exception "Bitmap image is not valid" for a null bitmap.
QByteArray KitBitmapToDIB(const QImage& bitmap, const std::vector<TColor>* palette, int colorCode);
// Writes KitBitmapToDIB's block, preceded by its int32 size when withSize.
void KitWriteDIB(platform::Stream& stream, const QImage& bitmap, const std::vector<TColor>* palette, int colorCode,
                 bool withSize);

// Centres the form on the primary screen (outer size kept).
void KitCenterForm(QWidget* form);
// 1 the work area, 2 the main form, 3 the active form, others the whole (primary) screen.
TRect KitGetReferenceRect(int kind);
// Places window (outer frame) in ref by position 0-9 (2 top centre … 9 bottom right, others top
// left), kept from passing the screen's right and bottom, never at negative coordinates.
void KitPlaceWindow(QWidget* window, const TRect& ref, int position);
// Where KitPlaceWindow puts a size x size window (pure geometry, for tests and callers).
QPoint KitPlacePosition(const QSize& size, const TRect& ref, int position, const QSize& screen);
// out := the source size scaled to fit target (the smaller ratio), at target's top-left.
void KitFitRect(const TRect& sourceSize, const TRect& target, TRect& out);

// The explode animations from the mouse to the window, drawn as focus rectangles on the screen
// overlay; each sequence is drawn twice, the second erasing the first.
void KitExplode(QWidget* window);
void KitExplodeExt(QWidget* window);
// The rectangles of one pass (pure geometry): from point p to window w in steps (below 4: 40).
std::vector<TRect> KitExplodeRects(const TPoint& p, const TRect& w, int steps);
std::vector<TRect> KitExplodeExtRects(const TPoint& p, const TRect& w, int steps);
