/*
 * Keeps the bitmap's pixels in one padded buffer and provides size checks, index and colour
 * access, and format conversion over it. Allocate checks and sets every new size, raising
 * GIFOutOfMemory for negative or oversized stores before allocating. SetPixelFormat converts by
 * drawing every pixel into a new bitmap through the index or colour accessors, then moves it into
 * place.
 */
#include "image/gif/GIFBitmap.h"

#include "image/gif/GIFException.h"
#include "image/gif/GIFStreamUtils.h"

#include "platform/Numbers.h"

#include <algorithm>
#include <cstdlib>
#include <new>

// 2 shifted left by 30 is 2,147,483,648 bytes.
std::int64_t TGIFBitmap::MaxBytes = std::int64_t(2) << 30;

int PixelFormatBits(TGIFPixelFormat Format) {
    switch (Format) {
    case TGIFPixelFormat::pf1bit: return 1;
    case TGIFPixelFormat::pf4bit: return 4;
    case TGIFPixelFormat::pf8bit: return 8;
    // pf24bit and pfDevice both land here.
    default: return 24;
    }
}

TGIFBitmap::TGIFBitmap(int Width, int Height, TGIFPixelFormat Format) { Allocate(Width, Height, Format); }

void TGIFBitmap::Allocate(int Width, int Height, TGIFPixelFormat Format) {
    if (Width < 0 || Height < 0) throw GIFOutOfMemory();
    const std::int64_t row = AlignedRowBytes(Width, PixelFormatBits(Format), 32);
    // Empty when the product overflows 64 bits, so such sizes raise before anything is allocated.
    const auto total = platform::CheckedMul(static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(Height));
    if (!total || *total > static_cast<std::uint64_t>(MaxBytes)) throw GIFOutOfMemory();
    // A failed allocation is raised as the same error as an oversized request.
    try {
        bits_.assign(static_cast<std::size_t>(*total), 0);
    } catch (const std::bad_alloc&) {
        throw GIFOutOfMemory();
    }
    // Size, format and row length are set only after the store exists; the palette is not touched,
    // so SetSize keeps it.
    width_ = Width;
    height_ = Height;
    format_ = Format;
    rowBytes_ = row;
}

void TGIFBitmap::SetSize(int Width, int Height) { Allocate(Width, Height, format_); }

void TGIFBitmap::SetPalette(TGIFPalette Palette) {
    const int bits = BitsPerPixel();
    // 1-bit holds 2 entries, 4-bit 16, 8-bit 256; true colour allows none, so its palette is
    // emptied.
    const std::size_t max = bits <= 8 ? std::size_t(1) << bits : 0;
    if (Palette.size() > max) Palette.resize(max);
    palette_ = std::move(Palette);
}

std::uint8_t* TGIFBitmap::ScanLine(int Y) {
    if (Y < 0 || Y >= height_) throw GIFInvalidGraphicOperation("Scan line index out of range");
    return bits_.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(rowBytes_);
}

const std::uint8_t* TGIFBitmap::ScanLine(int Y) const { return const_cast<TGIFBitmap*>(this)->ScanLine(Y); }

unsigned TGIFBitmap::PixelIndex(int X, int Y) const {
    const std::uint8_t* row = ScanLine(Y);
    switch (format_) {
    // Bits are packed most significant first: X = 10 reads byte 1, shifted right by 5.
    case TGIFPixelFormat::pf1bit: return (row[X >> 3] >> (7 - (X & 7))) & 1u;
    // Even columns take the high nibble, odd ones the low.
    case TGIFPixelFormat::pf4bit: return (X & 1) ? row[X >> 1] & 0x0Fu : row[X >> 1] >> 4;
    case TGIFPixelFormat::pf8bit: return row[X];
    // True-colour bitmaps have no index and answer 0.
    default: return 0;
    }
}

void TGIFBitmap::SetPixelIndex(int X, int Y, unsigned Index) {
    std::uint8_t* row = ScanLine(Y);
    switch (format_) {
    case TGIFPixelFormat::pf1bit: {
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (X & 7));
        // Only the low bits of Index that fit the format are stored.
        row[X >> 3] = (Index & 1) ? (row[X >> 3] | bit) : (row[X >> 3] & ~bit);
        break;
    }
    case TGIFPixelFormat::pf4bit:
        row[X >> 1] = (X & 1) ? static_cast<std::uint8_t>((row[X >> 1] & 0xF0) | (Index & 0x0F))
                              : static_cast<std::uint8_t>((row[X >> 1] & 0x0F) | ((Index & 0x0F) << 4));
        break;
    case TGIFPixelFormat::pf8bit: row[X] = static_cast<std::uint8_t>(Index); break;
    default: break;
    }
}

TGIFColor TGIFBitmap::PixelColor(int X, int Y) const {
    if (IsIndexedFormat(format_)) {
        const unsigned i = PixelIndex(X, Y);
        // Indexes past the palette read as black; true-colour rows are stored blue, green, red.
        return i < palette_.size() ? palette_[i] : TGIFColor{};
    }
    const std::uint8_t* p = ScanLine(Y) + 3 * X;
    return TGIFColor{p[2], p[1], p[0]};
}

void TGIFBitmap::SetPixelColor(int X, int Y, TGIFColor Color) {
    if (IsIndexedFormat(format_)) {
        SetPixelIndex(X, Y, static_cast<unsigned>(NearestPaletteIndex(palette_, Color)));
        return;
    }
    std::uint8_t* p = ScanLine(Y) + 3 * X;
    p[0] = Color.Blue;
    p[1] = Color.Green;
    p[2] = Color.Red;
}

void TGIFBitmap::SetPixelFormat(TGIFPixelFormat Format) {
    if (Format == format_) return;
    const bool fromIndexed = IsIndexedFormat(format_);
    const bool toIndexed = IsIndexedFormat(Format);
    if (!fromIndexed && !toIndexed) { // pf24bit and pfDevice share their storage
        format_ = Format;
        return;
    }
    // Built through Allocate's checks; if that raises, this bitmap is left unchanged.
    TGIFBitmap out(width_, height_, Format);
    // The copy is cut to the new format's maximum, or emptied for true colour, before any pixel is
    // drawn, so true colour to indexed picks among the remaining entries.
    out.SetPalette(palette_);
    // From 8-bit to 4-bit newMax is 16, so index 20 becomes 0.
    const unsigned newMax = 1u << std::min(PixelFormatBits(Format), 8);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (fromIndexed && toIndexed) {
                const unsigned i = PixelIndex(x, y);
                out.SetPixelIndex(x, y, i < newMax ? i : 0);
            } else {
                out.SetPixelColor(x, y, PixelColor(x, y));
            }
        }
    }
    *this = std::move(out);
}

int NearestPaletteIndex(const TGIFPalette& Palette, TGIFColor Color) {
    int best = 0;
    int bestDist = 1 << 30;
    for (std::size_t i = 0; i < Palette.size(); ++i) {
        const TGIFColor& e = Palette[i];
        const int d = std::abs(e.Red - Color.Red) + std::abs(e.Green - Color.Green) + std::abs(e.Blue - Color.Blue);
        // The strict comparison keeps the first of equally near entries; an empty palette gives 0.
        if (d < bestDist) {
            bestDist = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}
