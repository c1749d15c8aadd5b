/*
 * Every function here is pure: it takes the control's size, bar values or rectangles and returns
 * new ones without touching shared state. Bar values go through KitClampBar before KitMainBarRects
 * turns them into a rectangle M. The second bar, the panes and their containers are laid out from
 * M, and the drag helpers work from the bars and limits those functions return.
 */
#include "browser/kit/KitSplitLayout.h"

#include <algorithm>

int KitBorderWidth(TKitBorderStyle style) {
    switch (style) {
    case lsNone:
        return 0;
    case lsSingle:
    case lsSingleRaised:
    case lsSingleLowered:
        return 1;
    default:
        return 2;
    }
}

// Example: length 100, width 4, {Min 10, Max 20, Position 90}. Max and Min stay, and Position
// becomes 100 - 20 - 4 = 76, so the bar's far edge ends exactly Max before the far side; Position
// 5 would instead be raised to Min 10.
TKitBarValues KitClampBar(int length, int width, TKitBarValues v) {
    if (length - width < v.Max) v.Max = length - width;
    if (length - v.Max - width < v.Min) v.Min = length - v.Max - width;
    // Two separate checks: a stored position before Min comes back to Min as well.
    if (length - v.Max - width < v.Position) v.Position = length - v.Max - width;
    if (v.Min > v.Position) v.Position = v.Min;
    return v;
}

// The bar crosses the whole control, and its limits run from Min to the far size minus Max.
// Example: vertical, 200 x 100, width 4, {10, 20, 50} gives bar (50, 0, 54, 100) and limits (10,
// 0, 180, 100).
TKitBarRects KitMainBarRects(TKitSplitDirection direction, int W, int H, int width, const TKitBarValues& v) {
    const int p = v.Position;
    if (direction == sdVertical) return {Rect(p, 0, p + width, H), Rect(v.Min, 0, W - v.Max, H)};
    return {Rect(0, p, W, p + width), Rect(0, v.Min, W, H - v.Max)};
}

// Position is in control coordinates, not relative to the part. ossOdd takes the part before the
// main bar (above it or to its left) and ossEven the part after it; the limits share the bar's
// span across.
TKitBarRects KitSecondBarRects(TKitSplitDirection mainDirection, TKitSplitterPlace place, int W, int H,
                               const TRect& M, int width, const TKitBarValues& v) {
    const int p = v.Position;
    TRect bar;
    if (mainDirection == sdHorizontal) {
        // A vertical bar above or below the main bar.
        bar = place == ossOdd ? Rect(p, 0, p + width, M.Top) : Rect(p, M.Bottom, p + width, H);
        return {bar, Rect(v.Min, bar.Top, W - v.Max, bar.Bottom)};
    }
    // A horizontal bar left or right of the main bar.
    bar = place == ossOdd ? Rect(0, p, M.Left, p + width) : Rect(M.Right, p, W, p + width);
    return {bar, Rect(bar.Left, v.Min, bar.Right, H - v.Max)};
}

std::array<TRect, 2> KitTwoPaneRects(TKitSplitDirection direction, int W, int H, const TRect& M) {
    if (direction == sdVertical) return {Rect(0, 0, M.Left, H), Rect(M.Right, 0, W, H)};
    return {Rect(0, 0, W, M.Top), Rect(0, M.Bottom, W, H)};
}

// The part the second bar leaves whole is pane 0, except for two cases: pane 1 for a vertical main
// bar with ossOdd, and pane 2 for a horizontal one with ossOdd. With a horizontal main bar and
// ossEven, pane 1 lies right of S and pane 2 left of it.
std::array<TRect, 3> KitThreePaneRects(TKitSplitDirection mainDirection, TKitSplitterPlace place, int W, int H,
                                       const TRect& M, const TRect& S) {
    if (mainDirection == sdVertical) {
        if (place == ossEven)
            return {Rect(0, 0, M.Left, H), Rect(M.Right, 0, W, S.Top), Rect(M.Right, S.Bottom, W, H)};
        return {Rect(0, 0, M.Left, S.Top), Rect(M.Right, 0, W, H), Rect(0, S.Bottom, M.Left, H)};
    }
    if (place == ossEven)
        return {Rect(0, 0, W, M.Top), Rect(S.Right, M.Bottom, W, H), Rect(0, M.Bottom, S.Left, H)};
    return {Rect(0, 0, S.Left, M.Top), Rect(S.Right, 0, W, M.Top), Rect(0, M.Bottom, W, H)};
}

// The spb styles inset unevenly: lsRaisedspb by 1 at left and top and 2 at right and bottom,
// lsLoweredspb the other way round. For example, pane (0, 0, 100, 50) with lsRaisedspb gives (1,
// 1, 98, 48).
TRect KitPaneContainerRect(const TRect& pane, TKitBorderStyle style) {
    switch (style) {
    case lsRaisedspb:
        return Rect(pane.Left + 1, pane.Top + 1, pane.Right - 2, pane.Bottom - 2);
    case lsLoweredspb:
        return Rect(pane.Left + 2, pane.Top + 2, pane.Right - 1, pane.Bottom - 1);
    default: {
        const int b = KitBorderWidth(style);
        return Rect(pane.Left + b, pane.Top + b, pane.Right - b, pane.Bottom - b);
    }
    }
}

int KitHitTestBars(const TRect* bars, int count, TPoint p, int borderWidth) {
    for (int i = 0; i < count; ++i) {
        const TRect& r = bars[i];
        if (p.X >= r.Left - borderWidth && p.X < r.Right + borderWidth && p.Y >= r.Top - borderWidth &&
            p.Y < r.Bottom + borderWidth)
            return i;
    }
    return -1;
}

// Example: bar Left 50, width 4, limits 10 to 180, last 60, coordinate 200. The bar would go to
// 190 but is held at 176, and the returned coordinate is 60 + 176 - 50 = 186, so a move by 186 -
// 60 keeps its far edge at 180.
int KitClampDragCoordinate(TKitSplitDirection direction, const TRect& bar, const TRect& limits, int last,
                           int coordinate) {
    const bool vertical = direction == sdVertical;
    const int nearEdge = vertical ? bar.Left : bar.Top;
    const int size = vertical ? bar.Width() : bar.Height();
    const int low = vertical ? limits.Left : limits.Top;
    const int high = (vertical ? limits.Right : limits.Bottom) - size;
    // std::clamp needs low <= high; a bar wider than its limits stays where it is.
    const int moved = high < low ? nearEdge : std::clamp(nearEdge + coordinate - last, low, high);
    return last + moved - nearEdge;
}

TRect KitMoveBar(TKitSplitDirection direction, const TRect& bar, int delta) {
    if (direction == sdVertical) return Rect(bar.Left + delta, bar.Top, bar.Right + delta, bar.Bottom);
    return Rect(bar.Left, bar.Top + delta, bar.Right, bar.Bottom + delta);
}

TRect KitDragFeedbackRect(TKitSplitDirection direction, const TRect& bar, int borderWidth) {
    if (direction == sdVertical) return Rect(bar.Left - borderWidth - 1, bar.Top, bar.Right, bar.Bottom);
    return Rect(bar.Left, bar.Top - borderWidth - 1, bar.Right, bar.Bottom);
}
