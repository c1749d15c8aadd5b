/*
 * The display control's mouse rules, as pure functions. At a press, HandleAt finds the handle
 * under the mouse and PressDragState picks the drag. GrabOffset records where the press sits
 * relative to the selection, and DragSelection turns each later mouse position plus that grab into
 * new bounds. The remaining helpers convert between picture-box and image coordinates and work out
 * the animated frame's stripes.
 */
#include "imageui/PGSelection.h"

#include <algorithm>
#include <cstdint>

bool ActionModeMayPan(TActionMode mode) { return mode == amMoveImage || mode == amMoveSelectionMoveImage; }

bool ActionModeMayCreate(TActionMode mode) { return mode == amMoveResizeCreateSelection || mode == amCreateSelection; }

bool ActionModeMayMoveSelection(TActionMode mode) {
    return mode == amMoveResizeCreateSelection || mode == amMoveSelection || mode == amMoveSelectionMoveImage;
}

bool ActionModeMayResize(TActionMode mode) { return mode == amMoveResizeCreateSelection; }

bool IsHandle(TPGDragState state) { return state >= TPGDragState::TopLeft; }

namespace {

enum Band { Low, Mid, High };

Band ColumnOf(TPGDragState h) {
    switch (h) {
    case TPGDragState::TopLeft:
    case TPGDragState::MiddleLeft:
    case TPGDragState::BottomLeft: return Low;
    case TPGDragState::TopCenter:
    case TPGDragState::BottomCenter: return Mid;
    default: return High;
    }
}

Band RowOf(TPGDragState h) {
    switch (h) {
    case TPGDragState::TopLeft:
    case TPGDragState::TopCenter:
    case TPGDragState::TopRight: return Low;
    case TPGDragState::MiddleLeft:
    case TPGDragState::MiddleRight: return Mid;
    default: return High;
    }
}

// [first, first + 5) of a band along one axis of [lo, hi).
int BandStart(Band b, int lo, int hi) {
    switch (b) {
    // The Low and High boxes lie 3 pixels outside the edge, so handles never overlap the
    // selection. Left 10 and Right 50 give x 2..6, 28..32 and 53..57.
    case Low: return lo - 8;
    case Mid: return (lo + hi) / 2 - 2;
    case High: return hi + 3;
    }
    return lo;
}

} // namespace

TRect HandleBox(const TRect& s, TPGDragState handle) {
    const int x = BandStart(ColumnOf(handle), s.Left, s.Right);
    const int y = BandStart(RowOf(handle), s.Top, s.Bottom);
    return Rect(x, y, x + 5, y + 5);
}

TPGDragState HandleAt(const TRect& s, TPoint p) {
    for (auto h = static_cast<int>(TPGDragState::TopLeft); h <= static_cast<int>(TPGDragState::BottomRight); ++h) {
        const TRect b = HandleBox(s, static_cast<TPGDragState>(h));
        if (p.X >= b.Left && p.X < b.Right && p.Y >= b.Top && p.Y < b.Bottom) return static_cast<TPGDragState>(h);
    }
    return TPGDragState::None;
}

TPGDragState PressDragState(TActionMode mode, bool selection, bool inSelection, bool mayPan, TPGDragState handle) {
    // The order sets precedence: a press inside the selection moves it before panning, panning
    // beats a handle resize, and creating is the fallback.
    if (ActionModeMayMoveSelection(mode) && selection && inSelection) return TPGDragState::MoveSelection;
    if (ActionModeMayPan(mode) && mayPan) return TPGDragState::Pan;
    if (ActionModeMayResize(mode) && selection && IsHandle(handle)) return handle;
    if (ActionModeMayCreate(mode)) return TPGDragState::Create;
    return TPGDragState::None;
}

TPGSelectionBounds CreateSelection(TPoint anchor, TPoint p) {
    const int left = std::min(p.X, anchor.X);
    const int top = std::min(p.Y, anchor.Y);
    // The +1 includes both corners: anchor (5,5) and p (2,8) give Left 2 and Width 4.
    return {left, top, std::max(p.X, anchor.X) - left + 1, std::max(p.Y, anchor.Y) - top + 1};
}

TPoint GrabOffset(TPGDragState state, const TPGSelectionBounds& s, TPoint p) {
    if (state == TPGDragState::MoveSelection) return Point(p.X - s.Left, p.Y - s.Top);
    const Band col = ColumnOf(state), row = RowOf(state);
    // Example: Width 40 and a press at x 55 on a right handle give grab 15. DragSelection then
    // sets Width to p.X - 15, so moving to 65 makes it 50.
    const int x = col == Low ? p.X - s.Left : col == High ? p.X - s.Width : 0;
    const int y = row == Low ? p.Y - s.Top : row == High ? p.Y - s.Height : 0;
    return Point(x, y);
}

TPGSelectionBounds DragSelection(TPGDragState state, const TPGSelectionBounds& s, TPoint p, TPoint grab,
                                 int imageWidth, int imageHeight) {
    TPGSelectionBounds r = s;
    if (state == TPGDragState::MoveSelection) {
        // At least one pixel of the selection stays on the image.
        r.Top = std::min(std::max(p.Y - grab.Y, 1 - s.Height), imageHeight - 1);
        r.Left = std::min(std::max(p.X - grab.X, 1 - s.Width), imageWidth - 1);
        return r;
    }
    if (!IsHandle(state)) return r;
    switch (ColumnOf(state)) {
    case Low:
        // The right edge stays put and the width never drops below 1: Left 10 with Width 40 caps
        // Left at 49.
        r.Left = std::min(p.X - grab.X, s.Left + s.Width - 1);
        r.Width = s.Width + s.Left - r.Left;
        break;
    case High: r.Width = std::max(p.X - grab.X, 1); break;
    case Mid: break;
    }
    switch (RowOf(state)) {
    case Low:
        r.Top = std::min(p.Y - grab.Y, s.Top + s.Height - 1);
        r.Height = s.Height + s.Top - r.Top;
        break;
    case High: r.Height = std::max(p.Y - grab.Y, 1); break;
    case Mid: break;
    }
    return r;
}

// 64-bit intermediates: at large zoom the products overflow 32 bits.
int PicBoxToImage(int v, int imageSize, int boxSize) {
    if (boxSize <= 0) return 0;
    return static_cast<int>(std::int64_t(v) * imageSize / boxSize);
}

int ImageToPicBox(int v, int imageSize, int boxSize) {
    if (imageSize <= 0) return 0;
    const std::int64_t r = std::int64_t(v) * boxSize / imageSize;
    // The result is held to half the int range, so the sum of two such values still fits an int.
    return static_cast<int>(std::clamp<std::int64_t>(r, INT32_MIN / 2, INT32_MAX / 2));
}

int FramePhase(int phase, int left, int top) {
    // C++ % keeps the sign, hence the +8: phase 3, left -20 and top 5 give -4, which becomes 4.
    const int k = static_cast<int>((std::int64_t(phase) + left + top) % 8);
    return k < 0 ? k + 8 : k;
}

// Stripes run diagonally, 4 pixels of each colour, and raising i by one shifts them one pixel
// along.
bool FramePixelIsColor2(int x, int y, int i) { return (x + y - i + 8) % 8 >= 4; }
