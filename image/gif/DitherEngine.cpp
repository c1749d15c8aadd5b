/*
 * Walks pixels in serpentine order, passing each colour to the look-up; the Floyd-Steinberg engine
 * first adds diffused error and then spreads the new error onward. One array per channel holds
 * both the shares still pending for this row (at and ahead of the current cell) and the finished
 * shares for the next row (behind it). NextRow must follow each row, not precede the first.
 */
#include "image/gif/DitherEngine.h"

#include "image/gif/ColorLookup.h"

#include <algorithm>

int TDitherEngine::ProcessPixel(int Red, int Green, int Blue, int& OutRed, int& OutGreen, int& OutBlue) {
    column_ += direction_;
    return lookup_.NearestEntry(Red, Green, Blue, OutRed, OutGreen, OutBlue);
}

void TDitherEngine::NextRow() {
    direction_ = -direction_;
    // The new row starts at the end where the last one finished.
    column_ = direction_ > 0 ? 0 : width_ - 1;
}

TFloydSteinbergEngine::TFloydSteinbergEngine(int Width, TColorLookup& Lookup) : TDitherEngine(Width, Lookup) {
    for (Channel& ch : channels_) ch.row.assign(static_cast<std::size_t>(Width) + 2, 0);
}

int TFloydSteinbergEngine::ProcessPixel(int Red, int Green, int Blue, int& OutRed, int& OutGreen, int& OutBlue) {
    const int cell = column_ + 1;
    int v[3] = {Red, Green, Blue};
    for (int c = 0; c < 3; ++c) {
        const Channel& ch = channels_[c];
        // Shares are kept in sixteenths and rounded: carried 7 * 10 = 70 adds (70 + 8) / 16 = 4.
        v[c] = std::clamp(v[c] + (ch.row[cell] + ch.carried + 8) / 16, 0, 255);
    }
    const int index = lookup_.NearestEntry(v[0], v[1], v[2], OutRed, OutGreen, OutBlue);
    Spread(channels_[0], v[0], OutRed, cell);
    Spread(channels_[1], v[1], OutGreen, cell);
    Spread(channels_[2], v[2], OutBlue, cell);
    column_ += direction_;
    return index;
}

// The current cell has been read, so the cell behind it can take its final value; the cells
// below and ahead keep their shares pending until their turn.
void TFloydSteinbergEngine::Spread(Channel& ch, int value, int entry, int cell) {
    const int err = value - entry;
    // The cell behind then holds 1, 5 and 3 sixteenths of the errors two pixels back, one back and
    // current, and is not written again this row.
    ch.row[cell - direction_] = ch.belowBehind + 3 * err;
    ch.belowBehind = ch.belowAhead + 5 * err;
    ch.belowAhead = err;
    ch.carried = 7 * err;
}

void TFloydSteinbergEngine::NextRow() {
    // column_ has already stepped past the last pixel; stepping back and adding one gives that
    // pixel's cell, which still lacks its 1/16 + 5/16 share. The edge cells 0 and width + 1 only
    // absorb spill and are never read.
    const int last = column_ - direction_ + 1;
    for (Channel& ch : channels_) {
        if (last >= 0 && last < static_cast<int>(ch.row.size())) ch.row[last] = ch.belowBehind;
        ch.carried = ch.belowBehind = ch.belowAhead = 0;
    }
    TDitherEngine::NextRow();
}
