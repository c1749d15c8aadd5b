#pragma once
// Drawing GIF frames on off-screen 24-bit canvases (nearest-neighbour scaling, masks).
#include "image/gif/GIFBitmap.h"

#include "platform/Types.h"

class TGIFSubImage;

// Clipped to the canvas.
void FillCanvasRect(TGIFBitmap& Canvas, const TRect& Rect, TColor Color);
// Copies Source's area at (SourceLeft, SourceTop) to Rect of Dest, clipped to both.
void CopyCanvasRect(TGIFBitmap& Dest, const TRect& Rect, const TGIFBitmap& Source, int SourceLeft, int SourceTop);
// The frame stretched into Rect; with Transparent the canvas stays where the mask is set.
// With Tile the frame is copied unscaled at its offset in every screen-sized cell of Rect.
void DrawGIFFrame(TGIFBitmap& Canvas, TGIFSubImage& Frame, const TRect& Rect, bool Transparent, bool Tile,
                  int ScreenWidth, int ScreenHeight);
