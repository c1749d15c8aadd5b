/*
 * Maps an RGB colour to a palette index and reports that entry's colour, through one of four
 * look-ups: a cached nearest search over any palette, a fixed six-level cube, a weighted gray
 * ramp, or a black/white split.
 */
#include "image/gif/ColorLookup.h"

#include <algorithm>
#include <cstdlib>

TFastColorLookup::TFastColorLookup(const TGIFPalette& Palette)
    : TColorLookup(static_cast<int>(std::min<std::size_t>(Palette.size(), 256))),
      palette_(Palette.begin(), Palette.begin() + colors_), cells_(new std::int16_t[32768]) {
    // -1 marks a cell whose answer is not known yet.
    std::fill_n(cells_.get(), 32768, std::int16_t(-1));
    for (int i = 0; i < colors_; ++i) {
        const TGIFColor& c = palette_[i];
        std::int16_t& cell = cells_[Cell(c.Red, c.Green, c.Blue)];
        // Only the lowest index whose colour lands in a cell seeds it, so a later entry sharing
        // that cell is answered with the earlier one.
        if (cell < 0) cell = static_cast<std::int16_t>(i);
    }
}

int TFastColorLookup::NearestEntry(int Red, int Green, int Blue, int& OutRed, int& OutGreen, int& OutBlue) {
    std::int16_t& cell = cells_[Cell(Red, Green, Blue)];
    // On a miss the full search runs once and its winner is stored in the cell, so every later
    // colour in the same 5-bit cell gets that answer without searching.
    if (cell < 0) {
        int bestDist = 1 << 30;
        for (int i = 0; i < colors_; ++i) {
            const TGIFColor& c = palette_[i];
            const int d = std::abs(c.Red - Red) + std::abs(c.Green - Green) + std::abs(c.Blue - Blue);
            if (d < bestDist) {
                bestDist = d;
                cell = static_cast<std::int16_t>(i);
            }
        }
    }
    const TGIFColor& c = palette_[cell];
    OutRed = c.Red;
    OutGreen = c.Green;
    OutBlue = c.Blue;
    return cell;
}

int TNetscapeColorLookup::NearestEntry(int Red, int Green, int Blue, int& OutRed, int& OutGreen, int& OutBlue) {
    // Example: 100 gives 103 / 51 = 2, reported as 102; inputs 0..47 fall to level 0 and 255 to
    // level 5.
    const int r = (Red + 3) / 51, g = (Green + 3) / 51, b = (Blue + 3) / 51;
    OutRed = r * 51;
    OutGreen = g * 51;
    OutBlue = b * 51;
    return r * 36 + g * 6 + b;
}

int TGrayScaleLookup::NearestEntry(int Red, int Green, int Blue, int& OutRed, int& OutGreen, int& OutBlue) {
    // The weights sum to 256, so white (255, 255, 255) gives 255 and black gives 0.
    const int g = (77 * Red + 150 * Green + 29 * Blue) >> 8;
    OutRed = OutGreen = OutBlue = g;
    return g;
}

int TMonochromeLookup::NearestEntry(int Red, int Green, int Blue, int& OutRed, int& OutGreen, int& OutBlue) {
    // White's weighted sum is 65280 and black's is 0.
    if (77 * Red + 150 * Green + 29 * Blue < 32513) {
        OutRed = OutGreen = OutBlue = 0;
        return 0;
    }
    OutRed = OutGreen = OutBlue = 255;
    return 1;
}
