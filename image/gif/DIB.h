#pragma once
// Row access to a GIF bitmap in a chosen pixel format.
#include "image/gif/GIFBitmap.h"

#include <cstdint>
#include <vector>

class TDIB {
public:
    TDIB(TGIFBitmap& Bitmap, TGIFPixelFormat PixelFormat) : bitmap_(Bitmap), pixelFormat_(PixelFormat) {}
    virtual ~TDIB() = default;
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;
    // Row Y's pixels in PixelFormat().
    virtual std::uint8_t* ScanLine(int Y) = 0;
    TGIFBitmap& Bitmap() { return bitmap_; }
    TGIFPixelFormat PixelFormat() const { return pixelFormat_; }

protected:
    TGIFBitmap& bitmap_;
    TGIFPixelFormat pixelFormat_;
};

// Reads rows in the given format. The bitmap itself is left as it is: rows of another
// format are converted one at a time into a buffer (only true colour is offered that way).
class TDIBReader : public TDIB {
public:
    // Raises "Unsupported PixelFormat" for a conversion it does not offer.
    TDIBReader(TGIFBitmap& Bitmap, TGIFPixelFormat PixelFormat);
    std::uint8_t* ScanLine(int Y) override;

private:
    std::vector<std::uint8_t> row_;
};

// Writes rows straight into the bitmap, which takes the given format first.
class TDIBWriter : public TDIB {
public:
    TDIBWriter(TGIFBitmap& Bitmap, TGIFPixelFormat PixelFormat);
    std::uint8_t* ScanLine(int Y) override { return bitmap_.ScanLine(Y); }
};
