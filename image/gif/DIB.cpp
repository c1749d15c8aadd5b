/*
 * Gives TDIB row access: the reader hands out the bitmap's own rows when the formats match, or
 * converts indexed rows into a reused true-colour buffer; the writer converts the bitmap to its
 * format up front.
 */
#include "image/gif/DIB.h"

#include "image/gif/GIFException.h"

namespace {
bool IsTrueColor(TGIFPixelFormat f) { return !IsIndexedFormat(f); }
} // namespace

TDIBReader::TDIBReader(TGIFBitmap& Bitmap, TGIFPixelFormat PixelFormat) : TDIB(Bitmap, PixelFormat) {
    // pf24bit and pfDevice count as the same since they are stored alike; then row_ stays empty,
    // which ScanLine takes as "no conversion".
    const bool same = PixelFormat == Bitmap.PixelFormat() || (IsTrueColor(PixelFormat) && IsTrueColor(Bitmap.PixelFormat()));
    if (same) return;
    if (!IsTrueColor(PixelFormat)) RaiseGIFError("Unsupported PixelFormat");
    row_.resize(static_cast<std::size_t>(Bitmap.Width()) * 3 + 4);
}

std::uint8_t* TDIBReader::ScanLine(int Y) {
    if (row_.empty()) return bitmap_.ScanLine(Y);
    bitmap_.ScanLine(Y); // range check
    std::uint8_t* p = row_.data();
    const TGIFPalette& pal = bitmap_.Palette();
    for (int x = 0; x < bitmap_.Width(); ++x, p += 3) {
        const unsigned i = bitmap_.PixelIndex(x, Y);
        // Indexes past the palette read as black; bytes go blue, green, red, and each call
        // overwrites the row returned before.
        const TGIFColor c = i < pal.size() ? pal[i] : TGIFColor{};
        p[0] = c.Blue;
        p[1] = c.Green;
        p[2] = c.Red;
    }
    return row_.data();
}

TDIBWriter::TDIBWriter(TGIFBitmap& Bitmap, TGIFPixelFormat PixelFormat) : TDIB(Bitmap, PixelFormat) {
    // Only indexed formats and pf24bit are accepted; converting first means rows written
    // afterwards land in the bitmap's own layout.
    if (!IsIndexedFormat(PixelFormat) && PixelFormat != TGIFPixelFormat::pf24bit) RaiseGIFError("Unsupported PixelFormat");
    Bitmap.SetPixelFormat(PixelFormat);
}
