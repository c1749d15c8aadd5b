#pragma once
// The arithmetic of a toolbar's line of controls: placing them for a dock orientation, wrapping
// a floating toolbar into lines, and the sizes a floating toolbar snaps to while its frame is
// dragged. Pure, so the rules can be checked as tables.
#include "kit/toolbarx/DockLayout.h"

#include <functional>
#include <optional>
#include <vector>

namespace toolbarx {

struct ToolbarItem {
    bool Separator = false;
    int Width = 0; // a control's size; unused for a separator
    int Height = 0;
    int SizeHorz = 6; // a separator's extent along a horizontal (or floating) and a vertical bar
    int SizeVert = 6;
    bool Blank = false;
    bool Counted = true; // visible controls count
};

struct ToolbarWrap {
    int Item = 0;   // the separator turned into a horizontal divider
    int Across = 0; // offset of the line that follows it
    bool Blank = false;
    friend constexpr bool operator==(const ToolbarWrap&, const ToolbarWrap&) = default;
};

struct ToolbarArrangement {
    std::vector<TRect> Bounds; // per item in client coordinates; empty for items that do not count
    std::vector<ToolbarWrap> Wraps;
    int Width = 0; // client size
    int Height = 0;
};

// The largest extent across among counted controls (heights, widths in a vertical dock), at least 8.
int ToolbarThickness(const std::vector<ToolbarItem>& items, int orientation);

// Lays the items out for an orientation (kFloating, kHorizontal, kVertical). rowThickness is the
// thickness of the line the controls sit in; floatRightX the floating wrap width (0: none).
ToolbarArrangement ArrangeToolbar(const std::vector<ToolbarItem>& items, int orientation, int rowThickness,
                                  int floatRightX);

// Frame edges that can be dragged, by their hit-test codes.
enum TResizeEdge : int { reLeft = 10, reRight = 11, reTop = 12, reBottom = 15 };

// Choosing among the wrapped layouts while a floating toolbar's frame is dragged.
class RewrapSizer {
public:
    struct Candidate {
        int Width = 0; // window size: client plus frame and caption
        int Height = 0;
        int FloatRightX = 0; // what the toolbar keeps when this candidate is taken
    };
    // layout(floatRightX) gives the client size for that wrap width; minFloatRightX is the
    // smallest width worth trying. current is the window's size when the drag starts.
    using Layout = std::function<TPoint(int floatRightX)>;
    RewrapSizer(TResizeEdge edge, const Layout& layout, int minFloatRightX, int frame, int caption, TPoint current);

    const std::vector<Candidate>& Candidates() const { return candidates_; }
    int Snap() const { return snap_; }
    // One mouse step: wanted is the cursor's distance from the opposite edge. Returns the
    // candidate the outline takes.
    const Candidate& Step(int wanted);

private:
    int Extent(const Candidate& c) const;

    TResizeEdge edge_;
    int current_;
    std::vector<Candidate> candidates_;
    int snap_ = 12;
    TPoint shown_; // the outline's size after the last step
    bool lastChanged_ = false;
    std::optional<bool> lastShrinking_;
};

} // namespace toolbarx
