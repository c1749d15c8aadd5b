#pragma once
// The arithmetic of docks: how bars are arranged in rows, which row a point falls in, whether a
// dragged bar is over a dock, and how floating windows are kept on the work area. Pure, so the
// rules can be checked as tables.
#include "platform/Types.h"

#include <vector>

namespace toolbarx {

// Orientation codes used throughout the kit.
enum : int { kFloating = 0, kHorizontal = 1, kVertical = 2 };

// Each row is the bars' thickness plus their 2-pixel borders on both sides.
constexpr int kRowBorders = 4;
constexpr int kMinRowThickness = 8;

// One docked bar as the arrangement sees it, "along" the dock and "across" it.
struct DockBar {
    int Row = 0;
    int Pos = 0;
    int Length = 0;    // the bar's window length along the dock
    int Thickness = 0; // the bar's content thickness for the dock's orientation
    bool FullSize = false;
};

struct DockBarPlace {
    int Row = 0;
    int Pos = 0;    // the placed offset along (the bar's new DockPos)
    int Across = 0; // the row's offset across
    int Length = 0;
    int Thickness = 0; // row thickness + 4
};

struct DockArrangement {
    std::vector<DockBarPlace> Bars; // in the order of the input
    std::vector<int> RowThickness;  // content thickness per row (without the 4 border pixels)
    int Thickness = 0;              // the dock's client thickness across
};

// Arranges bars in a dock whose client is clientLength long: sort by row and position, close
// empty rows, give full-size bars rows of their own, keep bars from overlapping, and slide an
// over-long row back to end at the dock's edge.
DockArrangement ArrangeDock(const std::vector<DockBar>& bars, int clientLength, bool limitToOneRow, bool fixAlign);

// The row a dragged bar lands in at coordinate p across the dock: an existing row, or a new row
// inserted before Row.
struct RowAtPoint {
    int Row = 0;
    bool NewRow = false;
    friend constexpr bool operator==(const RowAtPoint&, const RowAtPoint&) = default;
};
RowAtPoint RowAt(const std::vector<int>& rowThickness, int p);

// Whether a drag with the cursor at `cursor` takes the dock whose client lies at `dock` on the
// screen. grab is the press point in the dragged window, whose size is windowSize; outline is
// where the outline would be at this dock's size.
bool DockTakesDrag(TRect dock, bool dockEmpty, bool vertical, TPoint cursor, TPoint grab, TPoint windowSize,
                   TRect outline);

// The outline of size w x h that keeps the grab point at the same relative place.
TRect OutlineAt(TPoint cursor, TPoint grab, TPoint windowSize, int w, int h);

// Keeps a floating outline on the work area: at least frame + 4 pixels of it inside on each
// side, and its top no higher than work.Top + 4 - frame - caption.
TRect ClampFloatingOutline(TRect outline, TRect work, int frame, int caption);
TPoint ClampPoint(TPoint p, TRect work);

bool Intersects(TRect a, TRect b);
// A window that lies on none of the screens is moved onto the primary screen's work area;
// one that touches any screen stays.
TRect MoveOntoWorkArea(TRect window, const std::vector<TRect>& screens, TRect primaryWork);

} // namespace toolbarx
