/*
 * Pure geometry for painting the display control: TileRange gives the tile loop bounds, TileFlips
 * mirrors each tile inside them, and ClockPositions and ClockHands place the progress clocks.
 */
#include "imageui/PGPaintGeometry.h"

#include "platform/Numbers.h"

#include <cmath>
#include <numbers>

TPGTileRange TileRange(TTiling tiling, const TRect& r, int clientW, int clientH) {
    const int w = r.Width(), h = r.Height();
    // This returns an empty range, with each last index below its first, so the tile loops run
    // zero times. tNone keeps the single tile 0,0.
    if (w <= 0 || h <= 0) return {0, -1, 0, -1};
    TPGTileRange t;
    if (tiling == tNone) return t;
    // Division cuts toward zero, as the tiles were always counted.
    if (r.Top > 0) t.FirstRow = (1 - r.Bottom) / h;
    if (r.Bottom < clientH) t.LastRow = (clientH - r.Top - 1) / h;
    if (r.Left > 0) t.FirstCol = (1 - r.Right) / w;
    if (r.Right < clientW) t.LastCol = (clientW - r.Left - 1) / w;
    return t;
}

TPGTileFlips TileFlips(TTiling tiling, int col, int row, bool flipHorizontal, bool flipVertical) {
    TPGTileFlips f{flipHorizontal, flipVertical};
    // Negative odd indices flip too, since -1 % 2 is -1.
    if (col % 2 != 0 && (tiling == tMirrorHorizontal || tiling == tMirror)) f.Horizontal = !f.Horizontal;
    if (row % 2 != 0 && (tiling == tMirrorVertical || tiling == tMirror)) f.Vertical = !f.Vertical;
    return f;
}

std::vector<TPoint> ClockPositions(const TRect& r, bool fiveClocks) {
    std::vector<TPoint> p;
    const int w = r.Width(), h = r.Height();
    if (w > 20 && h > 20) p.push_back(Point(r.Left + w / 2 - 7, r.Top + h / 2 - 7));
    if (fiveClocks && w >= 101 && h >= 101) {
        p.push_back(Point(r.Left + 5, r.Top + 5));
        p.push_back(Point(r.Right - 20, r.Top + 5));
        p.push_back(Point(r.Left + 5, r.Bottom - 20));
        p.push_back(Point(r.Right - 20, r.Bottom - 20));
    }
    return p;
}

namespace {

TPoint HandEnd(TPoint centre, long double angle, int length) {
    return Point(centre.X + static_cast<int>(platform::Round(std::sin(angle) * length)),
                 centre.Y - static_cast<int>(platform::Round(std::cos(angle) * length)));
}

} // namespace

TPGClockHands ClockHands(TPoint corner, int step, int percent) {
    const long double pi = std::numbers::pi_v<long double>;
    const long double minute = percent * pi / 50;
    // A full minute turn is 100 percent, and each step advances the hour hand a twelfth of a turn.
    // Step 2 at 50 percent gives minute pi and hour pi/4.
    const long double hour = ((step - 1) * 2 * pi + minute) / 12;
    const TPoint centre = Point(corner.X + 7, corner.Y + 7);
    return {HandEnd(centre, hour, 6), HandEnd(centre, minute, 7)};
}
