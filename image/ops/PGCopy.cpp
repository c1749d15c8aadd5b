// Copying a rectangle of one graphic onto another at the same size.
#include "image/PGraphic.h"
#include "image/ops/PGPixelRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

void TPixelGraphic::CopyRectUnscaled(int DstX, int DstY, TPixelGraphic* Source, int SrcY, int SrcX, int Height,
                                     int Width) {
    // Nothing is done, not even Changed, for a null source or an empty graphic.
    if (!Source || GetEmpty() || Source->GetEmpty()) return;
    std::unique_ptr<TPixelGraphic> holder;
    // holder keeps any substitute source alive until the copy ends.
    Source = DetachSource(this, Source, holder);
    Source->GetBits();
    GetBits();

    // Offsets inside the rectangle, the target and the source.
    const int u0 = std::max({0, -DstX, -SrcX});
    const int u1 = std::min({Width, width_ - DstX, Source->GetWidth() - SrcX});
    const int v0 = std::max({0, -DstY, -SrcY});
    const int v1 = std::min({Height, height_ - DstY, Source->GetHeight() - SrcY});
    if (u0 < u1 && v0 < v1) {
        // When both graphics are 24-bit, each row is a straight byte copy that bypasses the sink
        // and the progress report.
        const bool wholeRows = pixelFormat_ == pf24Bit && Source->GetPixelFormat() == pf24Bit;
        TPGPixelSink sink(*this);
        std::vector<std::uint8_t> bgr(3 * std::size_t(u1 - u0));
        TPGProgressScope progress(*this);
        const int firstRow = DstY + v0, lastRow = DstY + v1 - 1;
        for (int v = v0; v < v1; ++v) {
            const int y = DstY + v;
            if (wholeRows) {
                std::memcpy(GetScanLine(y) + 3 * std::int64_t(DstX + u0),
                            Source->GetScanLine(SrcY + v) + 3 * std::int64_t(SrcX + u0), bgr.size());
                continue;
            }
            // Other formats are read as BGR and written through the sink in serpentine order for
            // row y.
            ReadRowBGR(*Source, SrcY + v, SrcX + u0, u1 - u0, bgr.data());
            sink.BeginRow(y);
            ForEachSerpentine(y, u0, u1, [&](int u) {
                const std::uint8_t* p = &bgr[3 * std::size_t(u - u0)];
                sink.Put(DstX + u, p[0], p[1], p[2]);
            });
            // Progress runs from 0 to the clipped row count minus one. A true result stops the
            // copy, but Changed still runs.
            if (Progress(y - firstRow, lastRow - firstRow)) break;
        }
    }
    Changed();
}
