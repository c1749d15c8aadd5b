/*
 * Builds a new 8-bit bitmap from a source read as 24-bit. The reduction mode picks a palette and
 * the lookup that maps colours to its indices. A dither engine then turns each source pixel into
 * an index, row by row. Reduction 0 returns at once with an empty bitmap. If the lookup has no
 * colours, or the dither mode is neither 0 nor 1, the result gets its palette but no pixels are
 * written.
 */
#include "image/gif/ReduceBitmapColors.h"

#include "image/gif/ColorLookup.h"
#include "image/gif/ColorQuantizer.h"
#include "image/gif/DIB.h"
#include "image/gif/DitherEngine.h"
#include "image/gif/GIFPalettes.h"

#include <algorithm>

namespace {

// A palette paired with the lookup that maps colours onto it; the Choice owns the lookup.
struct Choice {
    TGIFPalette palette;
    std::unique_ptr<TColorLookup> lookup;
};

Choice ChoosePalette(TDIBReader& source, int reduction, int reductionBits) {
    Choice c;
    switch (reduction) {
    case 1: c.palette = DefaultPalette20(); break;
    case 2: c.palette = CreateScreenHalftonePalette(); break;
    case 3: c.palette = CreateGray4Palette(); break;
    case 4:
        c.palette = CreateBlackWhitePalette();
        c.lookup = std::make_unique<TMonochromeLookup>();
        break;
    case 5:
        c.palette = CreateGray256Palette();
        c.lookup = std::make_unique<TGrayScaleLookup>();
        break;
    case 6:
        c.palette = CreateCubePalette216();
        c.lookup = std::make_unique<TNetscapeColorLookup>();
        break;
    // The colour count is a power of two from 2 to 256: ReductionBits 4 gives 16 colours, 0 gives
    // 2, and 12 gives 256.
    case 7: c.palette = BuildOptimizedPalette(source, 1 << std::clamp(reductionBits, 1, 8), 8, false); break;
    case 8: c.palette = BuildOptimizedPalette(source, 256, 8, true); break;
    default: break;
    }
    // Modes with no dedicated lookup search the palette itself, and so does any unlisted mode,
    // which leaves the palette default-constructed.
    if (!c.lookup) c.lookup = std::make_unique<TFastColorLookup>(c.palette);
    return c;
}

// The engine, not the loop, names the column, so it may visit a row in its own order. Source bytes
// are BGR, so they are passed as red, green, blue through p[2], p[1], p[0]. The r, g, b outputs
// are filled by the engine and not read here.
void DitherRows(TDIBReader& source, TDIBWriter& target, TDitherEngine& engine, int width, int height) {
    int r, g, b;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = source.ScanLine(y);
        std::uint8_t* out = target.ScanLine(y);
        for (int i = 0; i < width; ++i) {
            const int x = engine.Column();
            const std::uint8_t* p = in + 3 * x;
            out[x] = static_cast<std::uint8_t>(engine.ProcessPixel(p[2], p[1], p[0], r, g, b));
        }
        // Called once after each full row, before the next row's Column calls.
        engine.NextRow();
    }
}

} // namespace

std::unique_ptr<TGIFBitmap> ReduceBitmapColors(TGIFBitmap& Bitmap, int Reduction, int DitherMode, int ReductionBits) {
    if (Reduction == 0) return std::make_unique<TGIFBitmap>();
    auto result = std::make_unique<TGIFBitmap>(Bitmap.Width(), Bitmap.Height(), TGIFPixelFormat::pf8bit);
    TDIBReader source(Bitmap, TGIFPixelFormat::pf24bit);
    Choice choice = ChoosePalette(source, Reduction, ReductionBits);
    result->SetPalette(choice.palette);
    // Returning here gives a bitmap that has its palette but whose pixels were never written.
    if (choice.lookup->Colors() == 0 || (DitherMode != 0 && DitherMode != 1)) return result;
    std::unique_ptr<TDitherEngine> engine;
    if (DitherMode == 0)
        engine = std::make_unique<TDitherEngine>(Bitmap.Width(), *choice.lookup);
    else
        engine = std::make_unique<TFloydSteinbergEngine>(Bitmap.Width(), *choice.lookup);
    TDIBWriter target(*result, TGIFPixelFormat::pf8bit);
    DitherRows(source, target, *engine, Bitmap.Width(), Bitmap.Height());
    return result;
}
