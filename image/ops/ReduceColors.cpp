// ReduceColors: counts what the source uses, then builds the target's palette with median
// cut (true colour) or the octree (indexed), and appends the system colours.
#include "image/ops/ReduceColors.h"

#include "image/PGraphic.h"

#include <algorithm>
#include <array>

using namespace reduce_detail;

namespace {

// Counts the source's cells row by row; an abort keeps the rows counted so far.
THistogram CountCells(TPixelGraphic& src, TPixelGraphic& progressTo) {
    THistogram h(kHistogramCells, 0);
    const int w = src.GetWidth(), hgt = src.GetHeight();
    for (int y = 0; y < hgt; ++y) {
        const std::uint8_t* p = src.GetScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            std::uint16_t& cell = h[(p[2] >> 3) * 2048 + (p[1] >> 2) * 32 + (p[0] >> 3)];
            if (cell != 65535) ++cell;
        }
        if (progressTo.Progress(y, hgt - 1)) break;
    }
    return h;
}

// Use counts of the palette indexes, row by row.
std::array<std::uint64_t, 256> CountIndexes(TPixelGraphic& src, TPixelGraphic& progressTo) {
    std::array<std::uint64_t, 256> uses{};
    const int w = src.GetWidth(), hgt = src.GetHeight();
    for (int y = 0; y < hgt; ++y) {
        const std::uint8_t* row = src.GetScanLine(y);
        if (src.GetPixelFormat() == pf8Bit)
            for (int x = 0; x < w; ++x) ++uses[row[x]];
        else
            for (int x = 0; x < w; ++x) ++uses[src.RawPixel(row, x)];
        if (progressTo.Progress(y, hgt - 1)) break;
    }
    return uses;
}

} // namespace

void ReduceColors(TPixelGraphic* Target, TPixelGraphic* Source, int Count, bool AddSystemColors) {
    if (!Target || !Source || Target->GetPixelFormat() == pf24Bit) return;
    Target->FlushCanvasIfDue();
    // A palette never outgrows the target's format.
    Count = std::min(Count, Target->GetMaxPaletteCount());
    const int N = AddSystemColors ? Count - 16 : Count;
    const auto systemColours = [&] {
        Target->SetPaletteIdent(pSys16);
        Target->SetPaletteCount(std::min(Count, 16));
    };
    if (Source->GetWidth() < 1 || Source->GetHeight() < 1 || Source->GetEmpty() || N < 1) return systemColours();
    Source->GetBits();
    // The source's colours, read before the target's palette is emptied (they may be one image).
    std::array<TColor, 256> sourceColours;
    std::copy_n(Source->GetColorTable(), 256, sourceColours.begin());
    Target->SetPaletteCount(0);

    std::vector<TColor> palette;
    {
        TPGProgressScope progress(*Target);
        if (Source->GetPixelFormat() == pf24Bit) {
            const THistogram h = CountCells(*Source, *Target);
            if (std::all_of(h.begin(), h.end(), [](std::uint16_t n) { return n == 0; })) return systemColours();
            palette = MedianCut(h, N);
        } else {
            const auto uses = CountIndexes(*Source, *Target);
            std::vector<std::pair<TColor, std::uint64_t>> colours;
            for (int i = 0; i < 256; ++i)
                if (uses[i]) colours.push_back({sourceColours[i], uses[i]});
            if (colours.empty()) return systemColours();
            palette = Octree(colours, N);
        }
    }
    if (AddSystemColors) {
        const std::vector<TColor>& sys = FixedPalette(pSys16);
        for (int i = 0; i < 16 && static_cast<int>(palette.size()) < Count; ++i) palette.push_back(sys[i]);
    }
    Target->SetPaletteEntries(palette);
}
