// Flip reverses every row (left-right), Mirror reverses the row order (top-bottom). Raw
// pixel values move, so the palette stays as it is.
#include "image/PGraphic.h"

#include <algorithm>
#include <utility>

void TPixelGraphic::Flip() {
    if (width_ < 1 || height_ < 1) return;
    GetBits();
    {
        TPGProgressScope progress(*this);
        for (int y = 0; y < height_; ++y) {
            std::uint8_t* row = GetScanLine(y);
            if (bits_) {
                if (pixelFormat_ == pf24Bit) {
                    for (std::uint8_t *l = row, *r = row + 3 * std::int64_t(width_ - 1); l < r; l += 3, r -= 3)
                        std::swap_ranges(l, l + 3, r);
                } else if (pixelFormat_ == pf8Bit) {
                    std::reverse(row, row + width_);
                } else {
                    for (int x = 0; x <= (width_ - 2) / 2; ++x) {
                        const std::uint32_t a = RawPixel(row, x), b = RawPixel(row, width_ - 1 - x);
                        SetRawPixel(row, x, b);
                        SetRawPixel(row, width_ - 1 - x, a);
                    }
                }
            }
            if (Progress(y, height_ - 1)) break;
        }
    }
    Changed();
}

void TPixelGraphic::Mirror() {
    if (width_ < 1 || height_ < 1) return;
    GetBits();
    {
        TPGProgressScope progress(*this);
        if (bits_ && !OnProgress) {
            // Nobody can stop it half way: exchange whole rows.
            for (int y = 0; y < height_ / 2; ++y)
                std::swap_ranges(GetScanLine(y), GetScanLine(y) + rowBytes_, GetScanLine(height_ - 1 - y));
        } else {
            // Column by column, so that an abort leaves whole columns done.
            for (int x = 0; x < width_; ++x) {
                if (bits_)
                    for (int y = 0; y < height_ / 2; ++y) {
                        std::uint8_t *top = GetScanLine(y), *bottom = GetScanLine(height_ - 1 - y);
                        const std::uint32_t a = RawPixel(top, x), b = RawPixel(bottom, x);
                        SetRawPixel(top, x, b);
                        SetRawPixel(bottom, x, a);
                    }
                if (Progress(x, width_ - 1)) break;
            }
        }
    }
    Changed();
}
