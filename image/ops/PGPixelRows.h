#pragma once
// Row-level helpers shared by the pixel-moving operations: reading source rows as colours and
// storing target pixels (24-bit bytes, dithered, or the nearest palette entry).
#include "image/PGraphic.h"

#include <cstdint>
#include <cstring>
#include <memory>

// Colours of n pixels of row y starting at column x0 (all inside) as blue, green, red bytes.
// Indexed pixels go through the padded colour table, so stray indexes read as entry 0.
inline void ReadRowBGR(const TPixelGraphic& g, int y, int x0, int n, std::uint8_t* out) {
    const std::uint8_t* row = g.GetScanLine(y);
    if (g.GetPixelFormat() == pf24Bit) {
        std::memcpy(out, row + 3 * std::int64_t(x0), 3 * std::size_t(n));
        return;
    }
    const TColor* table = g.GetColorTable();
    for (int i = 0; i < n; ++i, out += 3) {
        const TColor c = table[g.RawPixel(row, x0 + i) & 0xFF];
        out[0] = GetBValue(c);
        out[1] = GetGValue(c);
        out[2] = GetRValue(c);
    }
}

inline TColor ColorFromBGR(const std::uint8_t* p) { return RGB(p[2], p[1], p[0]); }

// Where a target pixel goes: stored as bytes (24 bits), dithered, or mapped to the nearest
// palette entry. Prepares the dither buffers when dithering applies and frees them at the end.
class TPGPixelSink {
public:
    explicit TPGPixelSink(TPixelGraphic& Target) : t_(Target), dither_(Target.DitherApplies()) {
        if (dither_)
            t_.PrepareDither();
        else
            t_.FreeDitherBuffers();
    }
    ~TPGPixelSink() { t_.FreeDitherBuffers(); }
    TPGPixelSink(const TPGPixelSink&) = delete;
    TPGPixelSink& operator=(const TPGPixelSink&) = delete;

    bool Dithering() const { return dither_; }

    // Before the pixels of target row y.
    void BeginRow(int y) {
        y_ = y;
        row_ = t_.GetScanLine(y);
        if (dither_) t_.NextDitherRow();
    }

    void Put(int x, int b, int g, int r) {
        if (dither_)
            t_.DitherPixel(x, y_, b, g, r);
        else if (t_.GetPixelFormat() == pf24Bit) {
            std::uint8_t* p = row_ + 3 * std::int64_t(x);
            p[0] = std::uint8_t(b), p[1] = std::uint8_t(g), p[2] = std::uint8_t(r);
        } else
            t_.SetRawPixel(row_, x, t_.NearestColorIndex(RGB(r, g, b)));
    }
    void Put(int x, TColor c) { Put(x, GetBValue(c), GetGValue(c), GetRValue(c)); }

private:
    TPixelGraphic& t_;
    const bool dither_;
    int y_ = 0;
    std::uint8_t* row_ = nullptr;
};

// Serpentine order: even rows left to right, odd rows right to left.
template <class F> void ForEachSerpentine(int y, int x0, int x1, F&& f) {
    if ((y & 1) == 0)
        for (int x = x0; x < x1; ++x) f(x);
    else
        for (int x = x1 - 1; x >= x0; --x) f(x);
}

// A copy of Source when it is the target itself, so that reading never sees pixels
// already written; otherwise Source unchanged.
inline TPixelGraphic* DetachSource(TPixelGraphic* Target, TPixelGraphic* Source, std::unique_ptr<TPixelGraphic>& holder) {
    if (Source != Target) return Source;
    holder = std::make_unique<TPixelGraphic>();
    holder->Assign(Source);
    return holder.get();
}
