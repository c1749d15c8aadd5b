#pragma once
// The arithmetic of the split control: how its bars are kept inside the control, where the bars and
// the panes lie for each arrangement, how far a border style insets a pane, which bar a point hits
// and how far a dragged bar may go. Pure functions, so the control only applies their results.
#include "platform/Types.h"

#include <QObject>

#include <array>
#include <cstdint>

namespace KitSplit {
Q_NAMESPACE

// sdHorizontal: the bar runs horizontally and its position is a y coordinate; sdVertical: x.
enum TKitSplitDirection { sdHorizontal, sdVertical };
Q_ENUM_NS(TKitSplitDirection)

// Which of the two parts cut by the main bar the second bar cuts again.
enum TKitSplitterPlace { ossEven, ossOdd };
Q_ENUM_NS(TKitSplitterPlace)

enum TKitBorderStyle {
    lsNone, lsSingle, lsLowered, lsRaised, lsRaisedspb, lsLoweredspb, lsRaisedExt, lsLoweredExt, lsFrameInset,
    lsFrameOffset, lsWindowBorder, lsSingleRaised, lsSingleLowered, lsDoubleRaised, lsDoubleLowered
};
Q_ENUM_NS(TKitBorderStyle)

} // namespace KitSplit

using KitSplit::TKitBorderStyle;
using KitSplit::TKitSplitDirection;
using KitSplit::TKitSplitterPlace;
using enum KitSplit::TKitBorderStyle;
using enum KitSplit::TKitSplitDirection;
using enum KitSplit::TKitSplitterPlace;

// Bar thickness in pixels.
using TKitSplitWidth = std::uint8_t;

// The values a bar publishes: Min is its smallest position, Max the space kept between its far edge
// and the control's far edge, Position its near edge.
struct TKitBarValues {
    int Min = 0;
    int Max = 0;
    int Position = 50;
    friend constexpr bool operator==(const TKitBarValues&, const TKitBarValues&) = default;
};

// A bar's rectangle and the area it may occupy while dragged.
struct TKitBarRects {
    TRect Bar;
    TRect Limits;
    friend constexpr bool operator==(const TKitBarRects&, const TKitBarRects&) = default;
};

constexpr TKitSplitDirection OppositeDirection(TKitSplitDirection d) {
    return d == sdVertical ? sdHorizontal : sdVertical;
}

// 0 for lsNone, 1 for the single styles, 2 for every other style.
int KitBorderWidth(TKitBorderStyle style);

// Keeps a bar of width w inside a length: Max first, then Min, then Position (pulled in from the far
// side, then kept at or after Min). The results are what the bar keeps from now on.
TKitBarValues KitClampBar(int length, int width, TKitBarValues v);

// The main bar in a W x H control (values already clamped).
TKitBarRects KitMainBarRects(TKitSplitDirection direction, int W, int H, int width, const TKitBarValues& v);
// The second bar (it runs opposite to the main bar M), in the part of the control place names.
TKitBarRects KitSecondBarRects(TKitSplitDirection mainDirection, TKitSplitterPlace place, int W, int H,
                               const TRect& M, int width, const TKitBarValues& v);

// Pane rectangles of the two-pane control (main bar M) and of the three-pane control (second bar S).
std::array<TRect, 2> KitTwoPaneRects(TKitSplitDirection direction, int W, int H, const TRect& M);
std::array<TRect, 3> KitThreePaneRects(TKitSplitDirection mainDirection, TKitSplitterPlace place, int W, int H,
                                       const TRect& M, const TRect& S);

// Where a pane's container goes inside its pane rectangle: clear of the border style's edges.
TRect KitPaneContainerRect(const TRect& pane, TKitBorderStyle style);

// The index of the first bar whose rectangle, grown by borderWidth on every side, holds p; -1 for none.
int KitHitTestBars(const TRect* bars, int count, TPoint p, int borderWidth);

// During a drag: the mouse coordinate (x for a vertical bar, y for a horizontal one) clamped so the
// bar, moved by coordinate - last, keeps within its limits.
int KitClampDragCoordinate(TKitSplitDirection direction, const TRect& bar, const TRect& limits, int last,
                           int coordinate);
// The bar moved along its direction by delta.
TRect KitMoveBar(TKitSplitDirection direction, const TRect& bar, int delta);

// The inverted strip shown while a bar is dragged: the bar widened by borderWidth + 1 towards the
// left (vertical bar) or upwards (horizontal bar).
TRect KitDragFeedbackRect(TKitSplitDirection direction, const TRect& bar, int borderWidth);
