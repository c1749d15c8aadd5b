#pragma once
// The GIF module's bitmap: 1-, 4-, 8- or 24-bit pixels with a palette, rows top-down, each
// row padded to 32 bits. It stands in for the class library's bitmap (QImage has no 4-bit
// format and the library is Qt-free). pfDevice marks a device-dependent true-colour bitmap:
// stored like pf24bit, but a GIF frame made from it maps colours as they are met.
#include <cstdint>
#include <vector>

struct TGIFColor {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    friend constexpr bool operator==(const TGIFColor&, const TGIFColor&) = default;
};
using TGIFPalette = std::vector<TGIFColor>;

enum class TGIFPixelFormat { pf1bit, pf4bit, pf8bit, pf24bit, pfDevice };

int PixelFormatBits(TGIFPixelFormat Format);
inline bool IsIndexedFormat(TGIFPixelFormat Format) { return PixelFormatBits(Format) <= 8; }

class TGIFBitmap {
public:
    TGIFBitmap() = default;
    TGIFBitmap(int Width, int Height, TGIFPixelFormat Format);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    TGIFPixelFormat PixelFormat() const { return format_; }
    int BitsPerPixel() const { return PixelFormatBits(format_); }
    std::int64_t RowBytes() const { return rowBytes_; }

    // New size; the pixels become 0.
    void SetSize(int Width, int Height);
    // Converts the pixels: indexed to true colour through the palette; true colour to
    // indexed by the nearest palette entry; between indexed formats indexes are kept
    // (those the new format cannot hold become 0). The palette is cut to the new maximum.
    void SetPixelFormat(TGIFPixelFormat Format);

    const TGIFPalette& Palette() const { return palette_; }
    // Cut to the format's maximum (none for true colour).
    void SetPalette(TGIFPalette Palette);

    // Row Y; raises "Scan line index out of range" outside the bitmap.
    std::uint8_t* ScanLine(int Y);
    const std::uint8_t* ScanLine(int Y) const;

    // Convenience access for drawing and tests (no range checks beyond ScanLine's).
    unsigned PixelIndex(int X, int Y) const;
    void SetPixelIndex(int X, int Y, unsigned Index);
    TGIFColor PixelColor(int X, int Y) const;
    void SetPixelColor(int X, int Y, TGIFColor Color);

    // Largest pixel store a bitmap may have (bytes); bigger sizes raise GIFOutOfMemory.
    static std::int64_t MaxBytes;

private:
    void Allocate(int Width, int Height, TGIFPixelFormat Format);
    int width_ = 0;
    int height_ = 0;
    TGIFPixelFormat format_ = TGIFPixelFormat::pf24bit;
    std::int64_t rowBytes_ = 0;
    std::vector<std::uint8_t> bits_;
    TGIFPalette palette_;
};

// Index of the palette entry nearest to Color (sum of absolute differences, first on ties).
int NearestPaletteIndex(const TGIFPalette& Palette, TGIFColor Color);
