// Dock arithmetic: row arrangement, row hit tests, the drop test and work-area clamps.
#include "kit/toolbarx/DockLayout.h"

#include "platform/Numbers.h"

#include <algorithm>

namespace toolbarx {

namespace {

// A bar's index into the input, with a row and position that later passes rewrite.
struct Slot {
    int Index; // into the input
    int Row;
    int Pos;
};

// Bars by row, then position; equal keys keep their input order so that repeated
// arrangements agree.
std::vector<Slot> SortedSlots(const std::vector<DockBar>& bars, bool limitToOneRow) {
    std::vector<Slot> slots;
    slots.reserve(bars.size());
    for (int i = 0; i < static_cast<int>(bars.size()); ++i) slots.push_back({i, bars[i].Row, bars[i].Pos});
    std::stable_sort(slots.begin(), slots.end(),
                     [](const Slot& a, const Slot& b) { return a.Row != b.Row ? a.Row < b.Row : a.Pos < b.Pos; });
    // One row keeps the order the bars had across the rows.
    if (limitToOneRow)
        for (Slot& s : slots) s.Row = 0;
    return slots;
}

// Numbers the rows 0, 1, 2, ... without holes, however many empty rows lay between.
void CompactRows(std::vector<Slot>& slots) {
    // Because next starts at -1, the first slot always opens row 0. For example, rows 0, 3, 3, 7
    // become 0, 1, 1, 2.
    int next = -1;
    int last = 0;
    for (Slot& s : slots) {
        if (next < 0 || s.Row != last) {
            last = s.Row;
            ++next;
        }
        s.Row = next;
    }
}

// [first, last) of the slots in row r; slots stay sorted by row.
std::pair<size_t, size_t> RowRange(const std::vector<Slot>& slots, int r) {
    const auto lo = std::find_if(slots.begin(), slots.end(), [r](const Slot& s) { return s.Row == r; });
    const auto hi = std::find_if(lo, slots.end(), [r](const Slot& s) { return s.Row != r; });
    return {static_cast<size_t>(lo - slots.begin()), static_cast<size_t>(hi - slots.begin())};
}

// A full-size bar that shares its row keeps it; every other bar of the row and of all later
// rows moves one row down.
void GiveFullSizeRowsOfTheirOwn(std::vector<Slot>& slots, const std::vector<DockBar>& bars) {
    // The bound is read again each pass as rows are added. Bars before a full-size one also move
    // down. If row 0 holds A and then full-size B, A goes to row 1 and B is left alone in row 0,
    // and the new row 1 is checked next.
    for (int r = 0; !slots.empty() && r <= slots.back().Row; ++r) {
        const auto [first, last] = RowRange(slots, r);
        // A row with a single bar needs no change.
        if (last - first < 2) continue;
        for (size_t k = first; k < last; ++k) {
            if (!bars[slots[k].Index].FullSize) continue;
            for (size_t j = first; j < slots.size(); ++j)
                if (j != k) ++slots[j].Row;
            std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.Row < b.Row; });
            break;
        }
    }
}

// A full-size bar spans the whole client length.
int BarLength(const DockBar& bar, int clientLength) { return bar.FullSize ? clientLength : bar.Length; }

} // namespace

DockArrangement ArrangeDock(const std::vector<DockBar>& bars, int clientLength, bool limitToOneRow, bool fixAlign) {
    DockArrangement out;
    // An empty dock is 0 thick, or 1 with fixAlign so that it can still be hit.
    if (bars.empty()) {
        out.Thickness = fixAlign ? 1 : 0;
        return out;
    }
    std::vector<Slot> slots = SortedSlots(bars, limitToOneRow);
    CompactRows(slots);
    GiveFullSizeRowsOfTheirOwn(slots, bars);

    out.Bars.resize(bars.size());
    int across = 0;
    for (int r = 0; r <= slots.back().Row; ++r) {
        const auto [first, last] = RowRange(slots, r);
        // No bar starts before the end of the one in front of it.
        int offset = 0;
        int thickness = kMinRowThickness;
        for (size_t k = first; k < last; ++k) {
            const DockBar& bar = bars[slots[k].Index];
            // For example, a bar at 0 that is 50 long pushes a next bar that wanted position 30 to
            // 50.
            slots[k].Pos = std::max(slots[k].Pos, offset);
            offset = slots[k].Pos + bar.Length;
            thickness = std::max(thickness, bar.Thickness);
        }
        // A row longer than the dock slides back to end at the dock's edge.
        const Slot& lastSlot = slots[last - 1];
        // For example, client 200 and a last bar at 180 that is 50 long give an excess of 30, so
        // every bar that is not full-size moves 30 back.
        const int excess = lastSlot.Pos + bars[lastSlot.Index].Length - clientLength;
        for (size_t k = first; k < last; ++k) {
            if (bars[slots[k].Index].FullSize)
                slots[k].Pos = 0;
            else if (excess > 0)
                slots[k].Pos -= excess;
        }
        offset = 0;
        for (size_t k = first; k < last; ++k) {
            const DockBar& bar = bars[slots[k].Index];
            DockBarPlace& place = out.Bars[slots[k].Index];
            place.Row = r;
            // Overlap is enforced again starting from 0, so a bar slid below 0 lands at 0 and the
            // row may still overrun the dock.
            place.Pos = std::max(slots[k].Pos, offset);
            place.Across = across;
            place.Length = BarLength(bar, clientLength);
            // All bars in a row share that row's thickness plus its borders.
            place.Thickness = thickness + kRowBorders;
            offset = place.Pos + place.Length;
        }
        out.RowThickness.push_back(thickness);
        across += thickness + kRowBorders;
    }
    out.Thickness = across;
    return out;
}

// Within 5 pixels after a row's start, a new row is inserted before it. From there up to 5 before
// its end, the point is in the row. The last 5 pixels fall to the next row's start test. With [22,
// 22]: p 3 gives new row 0, p 15 gives row 0, p 24 gives new row 1, p 40 gives row 1, and p 60
// gives {2, false}.
RowAtPoint RowAt(const std::vector<int>& rowThickness, int p) {
    int start = 0;
    const int rows = static_cast<int>(rowThickness.size());
    for (int i = 0; i < rows; ++i) {
        const int end = start + rowThickness[i] + kRowBorders;
        if (start + 5 >= p) return {i, true};
        if (p <= end - 5) return {i, false};
        start = end;
    }
    // The row after the last reaches to infinity.
    return {rows, start + 5 >= p};
}

// An empty dock grows a pixel across so that a drag can reach it. The slack outside the dock
// scales with the grab point. gx = 32 * grab.X / (width - 1), so a grab at the left edge allows
// the cursor 32 pixels before the dock's left and none past its right, and a grab at the right
// edge the reverse. On a vertical dock, the cursor must also lie within the dock's height.
bool DockTakesDrag(TRect dock, bool dockEmpty, bool vertical, TPoint cursor, TPoint grab, TPoint windowSize,
                   TRect outline) {
    if (dockEmpty) (vertical ? dock.Right : dock.Bottom) += 1;
    const int gx = platform::MulDiv(32, grab.X, windowSize.X - 1);
    const int gy = platform::MulDiv(20, grab.Y, windowSize.Y - 1);
    if (cursor.X < dock.Left - (32 - gx) || cursor.X > dock.Right + gx - 1) return false;
    if (cursor.Y < dock.Top - (20 - gy) || cursor.Y > dock.Bottom + gy - 1) return false;
    if (vertical && (cursor.Y < dock.Top || cursor.Y >= dock.Bottom)) return false;
    return Intersects(outline, dock);
}

// For example, a grab at (50, 10) in a 200 x 20 window with a new size of 100 x 30 gives dx 25 and
// dy 15.
TRect OutlineAt(TPoint cursor, TPoint grab, TPoint windowSize, int w, int h) {
    const int dx = windowSize.X > 0 ? platform::MulDiv(grab.X, w, windowSize.X) : 0;
    const int dy = windowSize.Y > 0 ? platform::MulDiv(grab.Y, h, windowSize.Y) : 0;
    const int left = cursor.X - dx;
    const int top = cursor.Y - dy;
    return Rect(left, top, left + w, top + h);
}

namespace {
TRect Offset(TRect r, int dx, int dy) { return Rect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy); }
} // namespace

// For example, work 0 to 1000 and frame 3 give inside 7, so an outline whose right is at 2 moves 5
// to the right. The top rule is applied last and wins over the bottom one.
TRect ClampFloatingOutline(TRect r, TRect work, int frame, int caption) {
    const int inside = frame + 4;
    if (r.Right < work.Left + inside) r = Offset(r, work.Left + inside - r.Right, 0);
    if (r.Left > work.Right - inside) r = Offset(r, work.Right - inside - r.Left, 0);
    if (r.Bottom < work.Top + inside) r = Offset(r, 0, work.Top + inside - r.Bottom);
    if (r.Top > work.Bottom - inside) r = Offset(r, 0, work.Bottom - inside - r.Top);
    const int minTop = work.Top + 4 - frame - caption;
    if (r.Top < minTop) r = Offset(r, 0, minTop - r.Top);
    return r;
}

// The max keeps hi at least lo for an empty work area, which std::clamp requires.
TPoint ClampPoint(TPoint p, TRect work) {
    return Point(std::clamp(p.X, work.Left, std::max(work.Left, work.Right - 1)),
                 std::clamp(p.Y, work.Top, std::max(work.Top, work.Bottom - 1)));
}

// Empty rectangles never intersect, and rectangles that only touch at an edge do not count.
bool Intersects(TRect a, TRect b) {
    return a.Left < a.Right && a.Top < a.Bottom && b.Left < b.Right && b.Top < b.Bottom && a.Left < b.Right &&
           b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// For example, a work area of 800 x 600 and a window 200 wide at left 900 give left = max(0,
// min(900, 600)) = 600. A window wider than the work area goes to work.Left.
TRect MoveOntoWorkArea(TRect window, const std::vector<TRect>& screens, TRect work) {
    if (std::any_of(screens.begin(), screens.end(), [&](TRect s) { return Intersects(window, s); })) return window;
    const int left = std::max(work.Left, std::min(window.Left, work.Right - window.Width()));
    const int top = std::max(work.Top, std::min(window.Top, work.Bottom - window.Height()));
    return Offset(window, left - window.Left, top - window.Top);
}

} // namespace toolbarx
