// Filtering a source graphic into this one: through the palette when the filter depends on
// colours alone and the palette can hold the result, otherwise pixel by pixel.
#include "image/PGraphic.h"
#include "image/ops/PGFilter.h"
#include "image/ops/PGPixelRows.h"

#include <vector>

namespace {

// EndFilter also when an exception leaves the loops.
class TFilterScope {
public:
    TFilterScope(TPGFilter& f, TPixelGraphic* source) : f_(f) { f_.BeginFilter(source); }
    ~TFilterScope() { f_.EndFilter(); }
    TFilterScope(const TFilterScope&) = delete;
    TFilterScope& operator=(const TFilterScope&) = delete;

private:
    TPGFilter& f_;
};

} // namespace

void TPixelGraphic::ApplyFilter(TPGFilter* Filter, TPixelGraphic* Source) {
    if (!Filter || !Source) return;
    const bool paletteFilter = Filter->CanFilterPalette();
    if (Source == this && !paletteFilter) throw EPGFilter(PGText(23));
    if (Source != this) SetFormat(Source->GetWidth(), Source->GetHeight(), pixelFormat_);
    if (GetEmpty()) return;

    if (paletteFilter && pixelFormat_ != pf24Bit && pixelFormat_ >= Source->GetPixelFormat()) {
        if (Source != this) Assign(Source);
        if (paletteCount_ > 0) {
            TFilterScope scope(*Filter, this);
            for (int i = 0; i < paletteCount_; ++i) SetPaletteEntry(i, Filter->FilterColor(palette_[i]));
        }
    } else {
        Source->GetBits();
        GetBits();
        TPGPixelSink sink(*this);
        std::vector<TColor> row(std::size_t(Source->GetWidth()));
        TFilterScope scope(*Filter, Source);
        TPGProgressScope progress(*this);
        for (int y = 0; y < height_; ++y) {
            Filter->FilterRow(y, row.data());
            sink.BeginRow(y);
            ForEachSerpentine(y, 0, width_, [&](int x) { sink.Put(x, row[x]); });
            if (Progress(y, height_ - 1)) break;
        }
    }
    Changed();
}
