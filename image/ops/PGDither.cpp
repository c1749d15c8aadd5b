// Limited-error Floyd-Steinberg dithering onto an indexed graphic. The error that a pixel
// passes on is capped through a table, which keeps flat areas of fixed palettes free of noise.
#include "image/FileFormatReaderWriter.h"
#include "image/PGraphic.h"

#include <algorithm>

namespace {

// Errors accumulate in sixteenths, because the weights 7, 5, 3 and 1 sum to 16.
constexpr int kLimitOffset = 255; // the error-limit table is indexed -255..255

// The automatic error limit of a palette identity.
int AutoErrorLimit(TPaletteIdent ident) {
    switch (ident) {
    case pBlackWhite: return 255;
    case pSysGray4:
    case pSys16:
    case pGray4: return 128;
    case pGray236: return 3;
    case pGray256: return 2;
    case pSpecial125:
    case pSpecial252: return 104;
    case pSpecial216: return 86;
    default: return ident > pSpecial252 ? 0 : 32;
    }
}

// Sixteenths rounded half away from zero.
inline int Sixteenths(int e) { return e >= 0 ? (e + 8) / 16 : -((-e + 8) / 16); }

} // namespace

void TPixelGraphic::PrepareDither() {
    const bool autoLimit = ditherErrorLimitAuto_;
    const int L = autoLimit ? AutoErrorLimit(paletteIdent_) : ditherErrorLimit_;
    const bool soft = autoLimit ? true : ditherErrorLimitSoft_;
    ditherLimit_.assign(2 * kLimitOffset + 1, 0);
    int* T = ditherLimit_.data() + kLimitOffset;
    for (int i = 0; i < 256; ++i) T[i] = i;
    // A hard cap: any error of L or more passes on as L. At 255 nothing is capped.
    if (L != 255)
        for (int i = L; i < 256; ++i) T[i] = L;
    // The soft knee, for L=32: T[16]=16, T[32]=24 and T[48]=32, so the curve meets both the
    // identity and the cap without a jump.
    if (soft)
        for (int i = L / 2; i <= 3 * L / 2 && i < 255; ++i) T[i] = i / 2 + L / 4;
    // The table is odd-symmetric, so negative errors are limited the same way.
    for (int i = 1; i < 256; ++i) T[-i] = -T[i];

    grayPalette_ = pixelFormat_ != pf24Bit &&
                   std::all_of(palette_.begin(), palette_.begin() + paletteCount_, [](TColor c) {
                       return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
                   });
    // One padding pixel on each side lets spread reach X-1 and X+1 at the edges without a bounds
    // test.
    for (auto& row : ditherRows_) row.assign(3 * (std::size_t(width_) + 2), 0);
    ditherCurrent_ = 0;
}

void TPixelGraphic::NextDitherRow() {
    // Swaps the two error rows and zeroes the one that becomes the next row.
    ditherCurrent_ ^= 1;
    std::fill(ditherRows_[ditherCurrent_ ^ 1].begin(), ditherRows_[ditherCurrent_ ^ 1].end(), 0);
}

void TPixelGraphic::DitherPixel(int X, int Y, int Blue, int Green, int Red) {
    int* cur = ditherRows_[ditherCurrent_].data() + 3 * (X + 1);
    int* next = ditherRows_[ditherCurrent_ ^ 1].data() + 3 * (X + 1);
    const int* T = ditherLimit_.data() + kLimitOffset;
    // Odd rows are scanned right to left, so their errors are pushed leftwards.
    const int ahead = (Y & 1) ? -3 : 3; // one pixel in scanning direction
    const auto spread = [&](int c, int err) {
        cur[c + ahead] += 7 * err;
        next[c] += 5 * err;
        next[c - ahead] += 3 * err;
        next[c + ahead] += err;
    };
    std::uint32_t index;
    if (grayPalette_) {
        // On a grey palette only slot 1 carries error, and a single grey level is matched.
        const int g = ClampTableAt(GrayValue(Red, Green, Blue, rgbWeighting_) / 3 + T[Sixteenths(cur[1])]);
        index = NearestColorIndex(RGB(g, g, g));
        spread(1, g - GetGValue(colorTable_[index & 0xFF]));
    } else {
        const int r = ClampTableAt(Red + T[Sixteenths(cur[0])]);
        const int g = ClampTableAt(Green + T[Sixteenths(cur[1])]);
        const int b = ClampTableAt(Blue + T[Sixteenths(cur[2])]);
        index = NearestColorIndex(RGB(r, g, b));
        const TColor e = colorTable_[index & 0xFF];
        spread(0, r - GetRValue(e));
        spread(1, g - GetGValue(e));
        spread(2, b - GetBValue(e));
    }
    // Writes the palette index straight into row Y.
    SetRawPixel(GetScanLine(Y), X, index);
}

void TPixelGraphic::FreeDitherBuffers() {
    ditherLimit_.clear();
    ditherLimit_.shrink_to_fit();
    for (auto& row : ditherRows_) {
        row.clear();
        row.shrink_to_fit();
    }
}
