#pragma once
// Nearest-colour look-ups: palette index for a colour, reporting that entry's colour.
#include "image/gif/GIFBitmap.h"

#include <cstdint>
#include <memory>

class TColorLookup {
public:
    explicit TColorLookup(int Colors) : colors_(Colors) {}
    virtual ~TColorLookup() = default;
    int Colors() const { return colors_; }
    virtual int NearestEntry(int Red, int Green, int Blue, int& OutRed, int& OutGreen, int& OutBlue) = 0;

protected:
    int colors_;
};

// Any palette of at most 256 entries, with a 32,768-cell cache (5 bits per channel).
class TFastColorLookup : public TColorLookup {
public:
    explicit TFastColorLookup(const TGIFPalette& Palette);
    int NearestEntry(int Red, int Green, int Blue, int& OutRed, int& OutGreen, int& OutBlue) override;

private:
    static int Cell(int Red, int Green, int Blue) { return ((Blue >> 3) << 10) | ((Green >> 3) << 5) | (Red >> 3); }
    TGIFPalette palette_;
    std::unique_ptr<std::int16_t[]> cells_;
};

// The 216-colour cube, per channel (v + 3) div 51: deliberately not nearest.
class TNetscapeColorLookup : public TColorLookup {
public:
    TNetscapeColorLookup() : TColorLookup(216) {}
    int NearestEntry(int Red, int Green, int Blue, int& OutRed, int& OutGreen, int& OutBlue) override;
};

class TGrayScaleLookup : public TColorLookup {
public:
    TGrayScaleLookup() : TColorLookup(256) {}
    int NearestEntry(int Red, int Green, int Blue, int& OutRed, int& OutGreen, int& OutBlue) override;
};

class TMonochromeLookup : public TColorLookup {
public:
    TMonochromeLookup() : TColorLookup(2) {}
    int NearestEntry(int Red, int Green, int Blue, int& OutRed, int& OutGreen, int& OutBlue) override;
};
