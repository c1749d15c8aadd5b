#pragma once
// Geometry of the display control's paint: which tiles cover the client area and how each is
// flipped, and the progress clocks drawn while a display copy is built.
#include "platform/Types.h"

#include <cstdint>
#include <vector>

enum TTiling : std::uint8_t { tNone, tRepeat, tMirrorHorizontal, tMirrorVertical, tMirror };

struct TPGTileRange {
    int FirstCol = 0, LastCol = 0, FirstRow = 0, LastRow = 0;
};

// Tile indices that cover a client area of clientW x clientH around the picture box r.
// A picture box 0 wide or high has no tiles.
TPGTileRange TileRange(TTiling tiling, const TRect& r, int clientW, int clientH);

struct TPGTileFlips {
    bool Horizontal = false;
    bool Vertical = false;
};
TPGTileFlips TileFlips(TTiling tiling, int col, int row, bool flipHorizontal, bool flipVertical);

// Top-left corners of the 15 x 15 progress clocks over the picture box r.
std::vector<TPoint> ClockPositions(const TRect& r, bool fiveClocks);

struct TPGClockHands {
    TPoint Hour; // end of the hour hand (length 6)
    TPoint Minute; // end of the minute hand (length 7)
};
// Hands of the clock whose square starts at corner, for a build step (1-based) and percent.
TPGClockHands ClockHands(TPoint corner, int step, int percent);
