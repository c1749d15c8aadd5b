// The colour filters over source rows: each pixel's colour through FilterColor, called
// without virtual dispatch, remembered per colour where the colour model is expensive.
#include "image/PGraphic.h"
#include "image/ops/PGFilter.h"
#include "image/ops/PGPixelRows.h"

namespace {

// Calls map(colour) for every pixel of source row Y into Out.
template <class Map> void MapRow(TPixelGraphic& src, int Y, TColor* Out, Map&& map) {
    const std::uint8_t* row = src.GetScanLine(Y);
    const int w = src.GetWidth();
    // 24-bit rows store blue, green, red, which is why the bytes are read in reverse.
    if (src.GetPixelFormat() == pf24Bit) {
        for (int x = 0; x < w; ++x, row += 3) Out[x] = map(RGB(row[2], row[1], row[0]));
        return;
    }
    // At most 256 colours: filter each table entry once.
    TColor mapped[256];
    // Map runs once per palette index per row: a 1000-pixel row using 4 indexes makes 4 calls.
    bool done[256] = {};
    const TColor* table = src.GetColorTable();
    for (int x = 0; x < w; ++x) {
        // Masking keeps the index within the 256-entry arrays.
        const std::uint32_t i = src.RawPixel(row, x) & 0xFF;
        if (!done[i]) mapped[i] = map(table[i]), done[i] = true;
        Out[x] = mapped[i];
    }
}

} // namespace

void TPGFilter::FilterRow(int Y, TColor* Out) {
    // With no source the width is 0, so nothing is written.
    const int w = FSource ? FSource->GetWidth() : 0;
    for (int x = 0; x < w; ++x) Out[x] = FilterPixel(x, Y);
}

// The qualified call skips virtual dispatch, so this class's colour rule always applies.
TColor TNegativeFilter::FilterPixel(int X, int Y) { return TNegativeFilter::FilterColor(FSource->GetPixelColor(X, Y)); }
void TNegativeFilter::FilterRow(int Y, TColor* Out) {
    MapRow(*FSource, Y, Out, [this](TColor c) { return TNegativeFilter::FilterColor(c); });
}

TColor TGrayScaleFilter::FilterPixel(int X, int Y) { return TGrayScaleFilter::FilterColor(FSource->GetPixelColor(X, Y)); }
void TGrayScaleFilter::FilterRow(int Y, TColor* Out) {
    MapRow(*FSource, Y, Out, [this](TColor c) { return TGrayScaleFilter::FilterColor(c); });
}

TColor TBCGFilter::FilterPixel(int X, int Y) { return TBCGFilter::FilterColor(FSource->GetPixelColor(X, Y)); }
void TBCGFilter::FilterRow(int Y, TColor* Out) {
    // Per-channel lookups are cheap and are not remembered. The YCbCr round trip is remembered per
    // colour until the next BeginFilter.
    if (!UseY) return MapRow(*FSource, Y, Out, [this](TColor c) { return TBCGFilter::FilterColor(c); });
    MapRow(*FSource, Y, Out, [this](TColor c) { return memo_.Get(c, [this](TColor k) { return TBCGFilter::FilterColor(k); }); });
}

// A virtual call, because each subclass supplies its own FilterColor.
TColor TXXXFilter::FilterPixel(int X, int Y) { return FilterColor(FSource->GetPixelColor(X, Y)); }

void TRGBFilter::FilterRow(int Y, TColor* Out) {
    MapRow(*FSource, Y, Out, [this](TColor c) { return TRGBFilter::FilterColor(c); });
}

void TCMYFilter::FilterRow(int Y, TColor* Out) {
    MapRow(*FSource, Y, Out, [this](TColor c) { return TCMYFilter::FilterColor(c); });
}

void THLSFilter::FilterRow(int Y, TColor* Out) {
    // The memo lasts across rows, so a colour seen on an earlier row is not recomputed.
    MapRow(*FSource, Y, Out, [this](TColor c) { return memo_.Get(c, [this](TColor k) { return THLSFilter::FilterColor(k); }); });
}

void THSVFilter::FilterRow(int Y, TColor* Out) {
    MapRow(*FSource, Y, Out, [this](TColor c) { return memo_.Get(c, [this](TColor k) { return THSVFilter::FilterColor(k); }); });
}
