// Toolbar line layout, floating wrap and the frame-drag re-wrap candidates.
#include "kit/toolbarx/ToolbarLayout.h"

#include <algorithm>
#include <utility>

namespace toolbarx {

namespace {

// Space kept around a floating bar's lines: before the first item along, above the first line,
// after the longest line and below the last line.
struct Margins {
    int StartAlong;
    int StartAcross;
    int EndAlong;
    int TrailingAcross;
};

// The border and drag handle of a docked bar lie outside its client; a floating one keeps a margin.
Margins MarginsFor(int orientation) {
    return orientation == kFloating ? Margins{4, 2, 4, 1} : Margins{0, 0, 0, 0};
}

// Length an item takes along the line; floating counts as horizontal, since only kVertical sets
// vertical.
int AlongOf(const ToolbarItem& item, bool vertical) {
    if (item.Separator) return vertical ? item.SizeVert : item.SizeHorz;
    return vertical ? item.Height : item.Width;
}

int AcrossOf(const ToolbarItem& item, bool vertical) { return vertical ? item.Width : item.Height; }

// Counted items in runs that each end after a separator.
std::vector<std::vector<int>> Groups(const std::vector<ToolbarItem>& items) {
    std::vector<std::vector<int>> groups;
    std::vector<int> group;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        if (!items[i].Counted) continue;
        group.push_back(i);
        // A separator closes its group as its last index; uncounted items belong to no group and
        // so keep empty bounds.
        if (items[i].Separator) groups.push_back(std::exchange(group, {}));
    }
    if (!group.empty()) groups.push_back(std::move(group));
    return groups;
}

// The wrap width is 0 unless floating with a width set, and is never less than the widest control
// plus 8 (margins 4 + 4), so any control fits a line alone: floatRightX 50 with a 60-wide control
// gives 68.
int WrapWidth(const std::vector<ToolbarItem>& items, int orientation, int floatRightX) {
    if (orientation != kFloating || floatRightX == 0) return 0;
    int widest = 0;
    for (const ToolbarItem& item : items)
        if (item.Counted && !item.Separator) widest = std::max(widest, item.Width);
    return std::max(floatRightX, widest + 8);
}

TRect Place(int along, int across, int length, int thickness, bool vertical) {
    return vertical ? Rect(across, along, across + thickness, along + length)
                    : Rect(along, across, along + length, across + thickness);
}

} // namespace

int ToolbarThickness(const std::vector<ToolbarItem>& items, int orientation) {
    int thickness = kMinRowThickness;
    for (const ToolbarItem& item : items)
        if (item.Counted && !item.Separator) thickness = std::max(thickness, AcrossOf(item, orientation == kVertical));
    return thickness;
}

ToolbarArrangement ArrangeToolbar(const std::vector<ToolbarItem>& items, int orientation, int rowThickness,
                                  int floatRightX) {
    const bool vertical = orientation == kVertical;
    const Margins m = MarginsFor(orientation);
    const int wrap = WrapWidth(items, orientation, floatRightX);
    const auto groups = Groups(items);

    ToolbarArrangement out;
    out.Bounds.assign(items.size(), TRect{});
    // Example, floating, row 22, floatRightX 60, groups [20, 20, sep 6] and [20]: the first ends
    // at pos 50, the second needs 50+20+4 = 74 > 60, so the separator collapses (pos 44), line
    // becomes 2+22+6 = 30 and the control sits at 4..24; the client is 48 by 53.
    int pos = m.StartAlong;
    int line = m.StartAcross;
    int longest = 0;
    bool forceWrap = false;
    int closingSeparator = -1;
    for (size_t g = 0; g < groups.size(); ++g) {
        int groupLength = 0;
        for (int i : groups[g]) groupLength += AlongOf(items[i], vertical);
        // A group that does not fit goes to a new line whole; the separator in front of it
        // becomes a divider across the toolbar.
        if (wrap && (forceWrap || pos + groupLength + m.EndAlong > wrap)) {
            if (g > 0) {
                if (closingSeparator >= 0) {
                    TRect& sep = out.Bounds[closingSeparator];
                    // The closing separator shrinks to zero length so it adds nothing to the line
                    // it ended; the extra 6 across leave room for the divider drawn there.
                    pos -= sep.Width();
                    sep.Right = sep.Left;
                }
                longest = std::max(longest, pos);
                line += rowThickness + 6;
                if (closingSeparator >= 0) out.Wraps.push_back({closingSeparator, line, items[closingSeparator].Blank});
            }
            pos = m.StartAlong;
            forceWrap = false;
        }
        for (int i : groups[g]) {
            const ToolbarItem& item = items[i];
            const int length = AlongOf(item, vertical);
            if (item.Separator) {
                out.Bounds[i] = Place(pos, line, length, rowThickness, vertical);
            } else {
                // A group longer than the wrap breaks before the overflowing control with no
                // divider gap, and forceWrap sends the next group to a fresh line.
                if (wrap && pos + length + m.EndAlong > wrap) {
                    longest = std::max(longest, pos);
                    pos = m.StartAlong;
                    line += rowThickness;
                    forceWrap = true;
                }
                const int size = AcrossOf(item, vertical);
                // Thinner controls are centred: size 16 in a row of 22 sits 3 in.
                out.Bounds[i] = Place(pos, line + (rowThickness - size) / 2, length, size, vertical);
            }
            pos += length;
        }
        closingSeparator = items[groups[g].back()].Separator ? groups[g].back() : -1;
    }
    longest = groups.empty() ? m.StartAlong + 8 : std::max(longest, pos);
    const int along = longest + m.EndAlong;
    const int across = line + rowThickness + m.TrailingAcross;
    out.Width = vertical ? across : along;
    out.Height = vertical ? along : across;
    return out;
}

RewrapSizer::RewrapSizer(TResizeEdge edge, const Layout& layout, int minFloatRightX, int frame, int caption,
                         TPoint current)
    : edge_(edge), shown_(current) {
    const auto candidate = [&](TPoint client, int floatRightX) {
        return Candidate{client.X + 2 * frame, client.Y + 2 * frame + caption, floatRightX};
    };
    const TPoint unwrapped = layout(0);
    // Nothing removes this first candidate, so the list is never empty, which Step relies on.
    candidates_.push_back(candidate(unwrapped, 0));
    // Each wrap width that a layout fills exactly is a candidate; each height keeps its
    // narrowest layout. Widths between a layout's width and the width tried give that same layout.
    for (int v = unwrapped.X - 1; v >= minFloatRightX;) {
        const TPoint size = layout(v);
        if (size.X == v) {
            const Candidate c = candidate(size, v);
            // Widths only fall, so replacing on an equal height keeps the narrowest width for that
            // height.
            if (c.Height == candidates_.back().Height)
                candidates_.back() = c;
            else
                candidates_.push_back(c);
        }
        // Jumps to the width the layout took, or down by one when it came out wider than v, so v
        // always descends.
        v = std::min(v - 1, size.X);
    }
    // Widths already descend; heights grow as widths shrink, so for top and bottom edges this
    // reverses the list.
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [this](const Candidate& a, const Candidate& b) { return Extent(a) > Extent(b); });

    current_ = (edge_ == reTop || edge_ == reBottom) ? current.Y : current.X;
    for (const Candidate& c : candidates_) {
        const int e = Extent(c);
        // snap_ stays one short of the nearest candidate on each side, so the dead zone hides
        // none: current 100 with candidates 108 and 80 gives min(12, 7, 19) = 7.
        if (e > current_) snap_ = std::min(snap_, e - current_ - 1);
        if (e < current_) snap_ = std::min(snap_, current_ - e - 1);
    }
    snap_ = std::max(snap_, 0);
}

int RewrapSizer::Extent(const Candidate& c) const {
    return (edge_ == reTop || edge_ == reBottom) ? c.Height : c.Width;
}

const RewrapSizer::Candidate& RewrapSizer::Step(int wanted) {
    // current_ is the drag-start extent and never changes; with snap_ 7 and current 100, wanted 93
    // to 106 becomes 100 when the dead zone applies.
    const bool shrinking = wanted < current_;
    // Near the size it has, the toolbar stays until the mouse clearly means another one.
    if (!lastChanged_ || (lastShrinking_ && *lastShrinking_ != shrinking))
        if (wanted >= current_ - snap_ && wanted < current_ + snap_) wanted = current_;
    lastShrinking_ = shrinking;

    const int n = static_cast<int>(candidates_.size());
    int chosen = 0;
    // Ignoring the dead zone, extents 120, 100, 80 with current 100: wanted 105 or 130 gives 120,
    // wanted 90 or 70 gives 80, wanted 100 gives 100.
    if (wanted > current_) {
        // the smallest candidate larger than wanted, else the largest
        for (int i = 0; i < n; ++i)
            if (i == 0 || Extent(candidates_[i]) > wanted) chosen = i;
    } else {
        // the largest candidate that fits, else the smallest
        chosen = n - 1;
        for (int i = n - 1; i >= 0; --i)
            if (i == n - 1 || Extent(candidates_[i]) <= wanted) chosen = i;
    }
    const Candidate& c = candidates_[chosen];
    // shown_ starts as the window size, so the first step counts as a change only if it moves the
    // outline.
    lastChanged_ = c.Width != shown_.X || c.Height != shown_.Y;
    shown_ = Point(c.Width, c.Height);
    return c;
}

} // namespace toolbarx
