/*
 * Paints into 24-bit canvases stored blue, green, red per pixel. FillCanvasRect and CopyCanvasRect
 * work on plain rectangles, and DrawGIFFrame maps palette-indexed frame pixels onto the canvas
 * through Stretch, either once into the whole target or once per screen-sized tile. Every write is
 * first clipped to the canvas.
 */
#include "image/gif/GIFDraw.h"

#include "image/gif/GIFSubImage.h"

#include <algorithm>

namespace {
// Intersects r with the area [0, w) by [0, h); the result may be empty, with Right <= Left.
TRect Clip(const TRect& r, int w, int h) {
    return TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, w), std::min(r.Bottom, h)};
}

// Nearest-neighbour stretch of the frame's bitmap into Dest, clipped to Clip.
void Stretch(TGIFBitmap& canvas, TGIFSubImage& frame, const TRect& dest, const TRect& clip, bool useMask) {
    const TGIFBitmap& src = frame.Bitmap();
    const TGIFPalette& pal = src.Palette();
    const TRect c = Clip(TRect{std::max(dest.Left, clip.Left), std::max(dest.Top, clip.Top),
                               std::min(dest.Right, clip.Right), std::min(dest.Bottom, clip.Bottom)},
                         canvas.Width(), canvas.Height());
    const int dw = dest.Width(), dh = dest.Height();
    if (dw <= 0 || dh <= 0 || src.Empty()) return;
    for (int y = c.Top; y < c.Bottom; ++y) {
        // Picks the nearest source row by proportion: with a dest height of 20 and a 10-row
        // bitmap, the row 7 into dest reads source row 3. The 64-bit product avoids overflow.
        const int sy = static_cast<int>(std::int64_t(y - dest.Top) * src.Height() / dh);
        const std::uint8_t* in = src.ScanLine(sy);
        std::uint8_t* out = canvas.ScanLine(y);
        for (int x = c.Left; x < c.Right; ++x) {
            const int sx = static_cast<int>(std::int64_t(x - dest.Left) * src.Width() / dw);
            if (useMask && frame.MaskBit(sx, sy)) continue;
            const std::uint8_t i = in[sx];
            // An index past the palette's end paints a default-constructed colour instead of
            // reading out of range.
            const TGIFColor col = i < pal.size() ? pal[i] : TGIFColor{};
            out[3 * x] = col.Blue;
            out[3 * x + 1] = col.Green;
            out[3 * x + 2] = col.Red;
        }
    }
}
} // namespace

void FillCanvasRect(TGIFBitmap& Canvas, const TRect& Rect, TColor Color) {
    const TRect c = Clip(Rect, Canvas.Width(), Canvas.Height());
    for (int y = c.Top; y < c.Bottom; ++y) {
        std::uint8_t* p = Canvas.ScanLine(y) + 3 * c.Left;
        for (int x = c.Left; x < c.Right; ++x, p += 3) {
            p[0] = GetBValue(Color);
            p[1] = GetGValue(Color);
            p[2] = GetRValue(Color);
        }
    }
}

void CopyCanvasRect(TGIFBitmap& Dest, const TRect& Rect, const TGIFBitmap& Source, int SourceLeft, int SourceTop) {
    TRect c = Clip(Rect, Dest.Width(), Dest.Height());
    // Source column 0 lands at dest x Rect.Left - SourceLeft. For example, Rect.Left 10,
    // SourceLeft 5 and source width 20 give dest columns 10..24, copied from source columns 5..19.
    c.Left = std::max(c.Left, Rect.Left - SourceLeft);
    c.Top = std::max(c.Top, Rect.Top - SourceTop);
    c.Right = std::min(c.Right, Rect.Left + Source.Width() - SourceLeft);
    c.Bottom = std::min(c.Bottom, Rect.Top + Source.Height() - SourceTop);
    for (int y = c.Top; y < c.Bottom; ++y) {
        const std::uint8_t* in = Source.ScanLine(y - Rect.Top + SourceTop) + 3 * (c.Left - Rect.Left + SourceLeft);
        std::copy_n(in, 3 * std::max(0, c.Right - c.Left), Dest.ScanLine(y) + 3 * c.Left);
    }
}

void DrawGIFFrame(TGIFBitmap& Canvas, TGIFSubImage& Frame, const TRect& Rect, bool Transparent, bool Tile,
                  int ScreenWidth, int ScreenHeight) {
    if (Frame.Empty()) return;
    // The mask is used only when transparency is asked for and the frame has both a transparent
    // index and a mask.
    const bool useMask = Transparent && Frame.TransparentIndex() >= 0 && Frame.Mask() != nullptr;
    if (!Tile || ScreenWidth <= 0 || ScreenHeight <= 0) {
        Stretch(Canvas, Frame, Rect, Rect, useMask);
        return;
    }
    // Each cell places the frame's own rectangle offset by the cell origin, clipped to Rect, so
    // tiles at the edge are cut off.
    for (int ty = Rect.Top; ty < Rect.Bottom; ty += ScreenHeight)
        for (int tx = Rect.Left; tx < Rect.Right; tx += ScreenWidth) {
            const TRect dest{tx + Frame.Left(), ty + Frame.Top(), tx + Frame.Right(), ty + Frame.Bottom()};
            Stretch(Canvas, Frame, dest, Rect, useMask);
        }
}
