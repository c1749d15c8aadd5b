#pragma once
// TPixelGraphic: the image every codec, filter, window and dialog works on.
// Pixels live in one owned buffer laid out like a Windows DIB: rows padded to 4 bytes and
// stored bottom-up, 1-bit MSB first, 4-bit high nibble first, 24-bit as blue, green, red.
// Indexed formats carry a palette of TColor entries classified into a TPaletteIdent.
#include "image/MessageTable.h"
#include "platform/LargeBuffer.h"
#include "platform/Stream.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TPixelGraphic;
class TFileFormatWriter;
class TPGFilter;

// ---- Pixel formats ----

// 0 = 1 bit, 1 = 4 bits, 2 = 8 bits, 3 = 24 bits per pixel.
using TPGPixelFormat = std::uint8_t;
constexpr TPGPixelFormat pf1Bit = 0;
constexpr TPGPixelFormat pf4Bit = 1;
constexpr TPGPixelFormat pf8Bit = 2;
constexpr TPGPixelFormat pf24Bit = 3;

// 1, 4, 8 or 24.
constexpr int BitCountFromPixelFormat(TPGPixelFormat f) { return f == pf1Bit ? 1 : f == pf4Bit ? 4 : f == pf8Bit ? 8 : 24; }
// Raises EPGInvalidBitCountNum ("Invalid value for BitCountNum") for anything but 1, 4, 8, 24.
TPGPixelFormat PixelFormatFromBitCount(int BitCount);
// Row bytes of a DIB row: ((bits * width + 31) div 32) * 4, in 64 bits.
constexpr std::int64_t DIBRowBytes(std::int64_t Width, int BitCount) { return ((BitCount * Width + 31) / 32) * 4; }

// ---- Palette identities (the names are persisted and shown: see EnumName) ----

enum TPaletteIdent : std::uint8_t {
    pNone,
    pTrueColor,
    pUnknown,
    pBlackWhite,
    pSysGray4,
    pSys16,
    pGray4,
    pGray16,
    pGray236,
    pGray256,
    pSpecial125,
    pSpecial216,
    pSpecial252,
    pOptimized252Sys16, // a request only (display control); never stored
    pSource,            // a request only: keep the source palette; never stored
};
// Subranges used by the display control: pBlackWhite..pSource and pBlackWhite..pOptimized252Sys16.
using TPalette8BitSys8BitGraphic = TPaletteIdent;
using TPalette8BitSys24BitGraphic = TPaletteIdent;
constexpr TPaletteIdent TPalette8BitSys8BitGraphicLow = pBlackWhite;
constexpr TPaletteIdent TPalette8BitSys8BitGraphicHigh = pSource;
constexpr TPaletteIdent TPalette8BitSys24BitGraphicLow = pBlackWhite;
constexpr TPaletteIdent TPalette8BitSys24BitGraphicHigh = pOptimized252Sys16;

// The fixed palettes of the identities pBlackWhite..pSpecial252 (empty for the others).
const std::vector<TColor>& FixedPalette(TPaletteIdent Ident);
// The pSpecial252 look-up's candidate entries of grid cell r * 81 + g * 9 + b (for tests).
std::vector<std::uint8_t> Special252CandidatesForTest(int Cell);

// ---- Colour-resolution classes; the text of class c is message 8 + c ----

enum TPGColorRes : std::uint8_t {
    pgcrBlackWhite,   // "black and white"
    pgcr2Colors,      // "2 colors"
    pgcr16Grays,      // "16 shades of gray"
    pgcr16SysColors,  // "16 system colors"
    pgcr16Colors,     // "16 colors"
    pgcr256Grays,     // "256 shades of gray"
    pgcr256Colors,    // "256 colors"
    pgcrTrueColor,    // "16.7 million colors"
};
std::string ColorResText(TPGColorRes c);

enum TPGWarningAction : std::uint8_t { pgwaIgnore, pgwaOKBox, pgwaOKCancelBox, pgwaRaise };
enum TStretchMode : std::uint8_t { smFast, smMedium, smPrecise };

// Names of enumeration values as the class library's run-time type information gives them.
const char* EnumName(TPaletteIdent v);
const char* EnumName(TPGWarningAction v);
const char* EnumName(TStretchMode v);
template <class E>
std::optional<E> EnumFromName(std::string_view name);
template <>
std::optional<TPaletteIdent> EnumFromName<TPaletteIdent>(std::string_view name);
template <>
std::optional<TPGWarningAction> EnumFromName<TPGWarningAction>(std::string_view name);
template <>
std::optional<TStretchMode> EnumFromName<TStretchMode>(std::string_view name);

// ---- Events ----

using TPGNotifyEvent = std::function<void(TPixelGraphic* Sender)>;
// A handler that sets Abort stops the operation after the current step.
using TPGProgressEvent = std::function<void(TPixelGraphic* Sender, int Step, int Max, bool& Abort)>;

// ---- Library settings read by the pixel image ----

// Largest pixel store TPixelGraphic allocates; larger images raise EPGInvalidSize.
extern std::int64_t PGMaxImageBytes;
constexpr std::int64_t PGDefaultMaxImageBytes = std::int64_t(2) << 30;

// The Qt side (image/qt/PGCanvas.h) attaches a painter over the pixel store through this link.
// Drawing through it may be pending until Flush; ReleaseHandle ends the painter (writing back
// indexed formats) before the store or the palette changes.
class TPGCanvasLink {
public:
    virtual ~TPGCanvasLink() = default;
    virtual void Flush() = 0;
    virtual void ReleaseHandle() = 0;
};

class TPixelGraphic final {
public:
    TPixelGraphic();
    ~TPixelGraphic();
    TPixelGraphic(const TPixelGraphic&) = delete;
    TPixelGraphic& operator=(const TPixelGraphic&) = delete;

    // A null source empties the graphic (0 x 0, 24 bits); otherwise pixels, palette and
    // settings are copied (not FastJPGRead, not the events); OnChange fires once.
    void Assign(const TPixelGraphic* Source);
    void AssignPalette(const TPixelGraphic& Source);

    // ---- Geometry and format ----

    // Rebuilds the pixel store when anything changed and always ends with the image filled
    // with the background. Negative sizes and stores above PGMaxImageBytes raise EPGInvalidSize.
    void SetFormat(int Width, int Height, TPGPixelFormat PixelFormat);
    void SetWidth(int Width);
    void SetHeight(int Height);
    void SetPixelFormat(TPGPixelFormat PixelFormat);

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    TPGPixelFormat GetPixelFormat() const { return pixelFormat_; }
    int GetBitCount() const { return BitCountFromPixelFormat(pixelFormat_); }
    int GetRowBytes() const { return rowBytes_; }
    std::int64_t GetImageBytes() const { return imageBytes_; }
    int GetMaxPaletteCount() const { return MaxPaletteCountOf(pixelFormat_); }
    static constexpr int MaxPaletteCountOf(TPGPixelFormat f) { return f == pf1Bit ? 2 : f == pf4Bit ? 16 : f == pf8Bit ? 256 : 0; }
    bool GetEmpty() const { return bits_ == nullptr; }

    // The pixel store (nil without pixels), after pending canvas drawing is flushed.
    std::uint8_t* GetBits() {
        FlushCanvasIfDue();
        return bits_;
    }
    // First byte of image row Y (0 = top); no range check, no flush (hot path).
    std::uint8_t* GetScanLine(int Y) { return bits_ ? bits_ + std::int64_t(height_ - 1 - Y) * rowBytes_ : nullptr; }
    const std::uint8_t* GetScanLine(int Y) const { return bits_ ? bits_ + std::int64_t(height_ - 1 - Y) * rowBytes_ : nullptr; }

    // Every pixel takes the background value; fires Changed.
    void Clear();

    // ---- Pixels ----

    // Raw value: palette index, or for 24 bits the TColor value. Outside the image: the
    // background (or EPGXYIndexOutOfRange with range checking on).
    std::uint32_t GetPixel(int X, int Y) {
        FlushCanvasIfDue();
        if (!Inside(X, Y)) return OutsideGet();
        return RawPixel(GetScanLine(Y), X);
    }
    void SetPixel(int X, int Y, std::uint32_t Value) {
        FlushCanvasIfDue();
        if (!Inside(X, Y)) return OutsideSet();
        SetRawPixel(GetScanLine(Y), X, Value);
    }
    TColor GetPixelColor(int X, int Y) {
        const std::uint32_t v = GetPixel(X, Y);
        return pixelFormat_ == pf24Bit ? TColor(v) : colorTable_[v & 0xFF];
    }
    void SetPixelColor(int X, int Y, TColor Color) {
        SetPixel(X, Y, pixelFormat_ == pf24Bit ? ColorValue(Color) : NearestColorIndex(Color));
    }
    bool Inside(int X, int Y) const { return unsigned(X) < unsigned(width_) && unsigned(Y) < unsigned(height_); }

    // Row-level pixel helpers for tight loops (no checks; Row from GetScanLine).
    std::uint32_t RawPixel(const std::uint8_t* Row, int X) const {
        switch (pixelFormat_) {
        case pf1Bit: return (Row[X >> 3] >> (7 - (X & 7))) & 1u;
        case pf4Bit: return (X & 1) ? Row[X >> 1] & 0x0Fu : Row[X >> 1] >> 4;
        case pf8Bit: return Row[X];
        default: {
            const std::uint8_t* p = Row + 3 * std::int64_t(X);
            return p[2] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[0]) << 16);
        }
        }
    }
    void SetRawPixel(std::uint8_t* Row, int X, std::uint32_t Value) const {
        switch (pixelFormat_) {
        case pf1Bit: {
            const std::uint8_t bit = std::uint8_t(0x80 >> (X & 7));
            if (Value == 1) Row[X >> 3] |= bit;
            else Row[X >> 3] &= std::uint8_t(~bit);
            break;
        }
        case pf4Bit: {
            std::uint8_t& b = Row[X >> 1];
            b = (X & 1) ? std::uint8_t((b & 0xF0) | (Value & 0x0F)) : std::uint8_t((b & 0x0F) | ((Value & 0x0F) << 4));
            break;
        }
        case pf8Bit: Row[X] = std::uint8_t(Value); break;
        default: {
            std::uint8_t* p = Row + 3 * std::int64_t(X);
            p[0] = std::uint8_t(Value >> 16);
            p[1] = std::uint8_t(Value >> 8);
            p[2] = std::uint8_t(Value);
        }
        }
    }

    // ---- Palette ----

    int GetPaletteCount() const { return paletteCount_; }
    TPaletteIdent GetPaletteIdent() const { return paletteIdent_; }
    // With pTrueColor returns I itself; I outside the palette raises EPGInvalidPaletteIndex.
    TColor GetPaletteEntry(int I) const;
    void SetPaletteEntry(int I, TColor Color);
    // Clamped to the format's maximum (0 for 24 bits keeps the count at 0).
    void SetPaletteCount(int N);
    // Count (clamped like SetPaletteCount) and entries at once; identity pUnknown (pNone when empty).
    void SetPaletteEntries(const std::vector<TColor>& Entries);
    void SetPaletteIdent(TPaletteIdent Ident);
    void DerivePaletteIdent();
    // The palette entries (GetPaletteCount of them); stands in for the palette handle.
    const std::vector<TColor>& GetPalette() const { return palette_; }
    // The colour table the pixels are shown with: 256 entries, entry i = palette entry i,
    // else palette entry 0, else black. Internal look-ups (display, conversion, reduction)
    // read this, so pixel indexes beyond the palette count never fail.
    const TColor* GetColorTable() const { return colorTable_.data(); }
    TColor ColorTableEntry(std::uint32_t Index) const { return colorTable_[Index & 0xFF]; }
    // Colour-table entries a writer stores so that every pixel has its colour: the palette
    // count, or one past the highest index the pixels use when that is more (entries past
    // the palette are the colour table's, as the pixels are shown). 0 for 24 bits.
    int WrittenPaletteCount() const;
    // Every entry has R = G = B (False for 24 bits); set by DerivePaletteIdent.
    bool GetGrayPalette() const { return grayPalette_; }
    void SetGrayPalette(bool Value) { grayPalette_ = Value; }

    // The palette index nearest to Color (the colour itself for pTrueColor);
    // raises EPGNoPalette for pNone.
    std::uint32_t NearestColorIndex(TColor Color) {
        if (!paletteChanged_ && Color == lastColor_) return lastAnswer_;
        return NearestColorIndexSlow(Color);
    }
    void InvalidateColorCache() { cacheStale_ = true; }
    bool UseColorCache() const { return useColorCache_; }
    void SetUseColorCache(bool Value);
    bool RGBWeighting() const { return rgbWeighting_; }
    void SetRGBWeighting(bool Value);

    // Stored as is for 24 bits, else as NearestColorIndex(Color).
    void SetBackGroundColor(TColor Color);
    TColor GetBackGroundColor() const;
    // The raw background value (palette index or TColor value).
    std::uint32_t BackGroundValue() const { return background_; }

    // ---- Settings (stored; read by conversions and codecs) ----

    bool Dither() const { return dither_; }
    void SetDither(bool Value) { dither_ = Value; }
    std::uint8_t DitherErrorLimit() const { return ditherErrorLimit_; }
    void SetDitherErrorLimit(std::uint8_t Value) { ditherErrorLimit_ = Value; }
    bool DitherErrorLimitAuto() const { return ditherErrorLimitAuto_; }
    void SetDitherErrorLimitAuto(bool Value) { ditherErrorLimitAuto_ = Value; }
    bool DitherErrorLimitSoft() const { return ditherErrorLimitSoft_; }
    void SetDitherErrorLimitSoft(bool Value) { ditherErrorLimitSoft_ = Value; }
    bool FastJPGRead() const { return fastJPGRead_; }
    void SetFastJPGRead(bool Value) { fastJPGRead_ = Value; }
    TPGWarningAction GetReadWarningAction() const { return readWarningAction_; }
    void SetReadWarningAction(TPGWarningAction Value) { readWarningAction_ = Value; }
    TPGWarningAction SaveColorResWarningAction() const { return saveColorResWarningAction_; }
    void SetSaveColorResWarningAction(TPGWarningAction Value) { saveColorResWarningAction_ = Value; }
    // 1 bilinear, 0 nearest.
    std::uint8_t RotateInterpolation() const { return rotateInterpolation_; }
    void SetRotateInterpolation(std::uint8_t Value) { rotateInterpolation_ = Value; }
    TStretchMode StretchMode() const { return stretchMode_; }
    void SetStretchMode(TStretchMode Value) { stretchMode_ = Value; }
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool Value) { transparent_ = Value; }
    long double FileGamma() const { return fileGamma_; }
    void SetFileGamma(long double Value) { fileGamma_ = Value; }
    bool RangeCheck() const { return rangeCheck_; }
    void SetRangeCheck(bool Value) { rangeCheck_ = Value; }
    // Set by the display control while it paints; inert on Linux (no palette-managed visuals).
    bool NoRealizePalette() const { return noRealizePalette_; }
    void SetNoRealizePalette(bool Value) { noRealizePalette_ = Value; }

    // ---- Change notification and progress ----

    TPGNotifyEvent OnChange;
    TPGProgressEvent OnProgress;
    TPGNotifyEvent OnProgressStart;
    TPGNotifyEvent OnProgressEnd;

    // Fires OnChange when unlocked.
    void Changed();
    void BeginChange() { ++changeLock_; }
    void EndChange();

    // Progress helpers for long operations: fire the events when set; Progress answers Abort.
    void ProgressStart() {
        if (OnProgressStart) OnProgressStart(this);
    }
    bool Progress(int Step, int Max) {
        bool abort = false;
        if (OnProgress) OnProgress(this, Step, Max, abort);
        return abort;
    }
    void ProgressEnd() {
        if (OnProgressEnd) OnProgressEnd(this);
    }

    // ---- Loading and saving ----

    void LoadFromFile(const std::filesystem::path& FileName) { LoadFromFileIndex(FileName, 0); }
    void LoadFromFileIndex(const std::filesystem::path& FileName, int Index);
    // Reader chosen by signature alone.
    void LoadFromStream(platform::Stream& Stream) { LoadFromStreamExt(Stream, "", 0); }
    void LoadFromStreamWithExt(platform::Stream& Stream, const std::string& Extension) { LoadFromStreamExt(Stream, Extension, 0); }
    void LoadFromStreamExt(platform::Stream& Stream, const std::string& Extension, int Index);

    // Atomic: a failed save leaves an existing file as it was and removes a new one.
    void SaveToFile(const std::filesystem::path& FileName);
    void SaveToFileStream(platform::Stream& Stream, const std::string& Extension);
    void SaveToFileExt(bool ToFile, const std::filesystem::path& FileName, const std::string& Extension,
                       platform::Stream* Stream);
    // The steps after the writer is chosen: colour-class fallback, warning, conversion, writing.
    void SaveWithWriter(TFileFormatWriter& Writer, bool ToFile, const std::filesystem::path& FileName,
                        platform::Stream* Stream);
    // A complete BMP file.
    void SaveToStream(platform::Stream& Stream);
    // Form data: a 32-bit little-endian byte count followed by a BMP file of that many bytes.
    void ReadData(platform::Stream& Stream);
    void WriteData(platform::Stream& Stream);
    // 4 * palette count + image bytes + 58.
    std::int64_t GetBMPFileSize() const { return 4 * std::int64_t(paletteCount_) + imageBytes_ + 58; }

    // Device-independent bitmaps (header, colour table, bits) from the stream's position.
    void ReadDIB(platform::Stream& Stream, bool OS2) { ReadDIB(Stream, OS2, -1); }
    // BitsOffset: the stream position of the bits named by a file header (-1: none). It is used
    // when it lies at or after the end of the header, masks and colour table and inside the stream.
    void ReadDIB(platform::Stream& Stream, bool OS2, std::int64_t BitsOffset);
    void WriteDIB(platform::Stream& Stream);

    // Clipboard exchange as a packed DIB (the Qt glue in image/qt/PGClipboard.h moves the bytes).
    static constexpr std::uint32_t CF_BITMAP = 2;
    static constexpr std::uint32_t CF_DIB = 8;
    // Format must be CF_DIB (or CF_BITMAP with a packed DIB) and Data non-nil, else
    // EPGUnknownClipboardFormat.
    void LoadFromClipboardFormat(std::uint32_t Format, const void* Data, std::size_t Size);
    void SaveToClipboardFormat(std::uint32_t& Format, std::vector<std::uint8_t>& Data);

    // ---- Canvas link (image/qt) ----

    TPGCanvasLink* CanvasLink() const { return canvas_.get(); }
    void AttachCanvas(std::unique_ptr<TPGCanvasLink> Canvas);
    // Drawing through the canvas may be pending when pixels are next touched directly.
    void MarkCanvasFlushDue() { canvasFlushDue_ = true; }
    void FlushCanvasIfDue() {
        if (canvasFlushDue_) FlushCanvas();
    }
    // Ends the canvas's painter before the store or the palette changes.
    void ReleaseCanvas();

    // ---- Copying, scaling, rotation, flips, filters and dithering (conversions module) ----
    // The parameter orders are the ones every caller knows. A Source that is this graphic is
    // read from a copy taken first, so overlapping rectangles work. Pixels stored into an
    // indexed graphic are dithered when Dither is on, else mapped to the nearest entry.

    // StretchRect of the whole source onto the whole target.
    void CopyRect(TPixelGraphic* Source);
    // Copies the source rectangle into the target rectangle, scaled as StretchMode says.
    void StretchRect(int DstX, int DstY, TPixelGraphic* Source, int SrcHeight, int SrcWidth, int SrcY, int SrcX,
                     int DstHeight, int DstWidth);
    void CopyRectUnscaled(int DstX, int DstY, TPixelGraphic* Source, int SrcY, int SrcX, int Height, int Width);
    // Rotates Source into this graphic, which keeps its pixel format; positive angles turn
    // clockwise. With Resize the graphic takes the rotated size.
    void Rotate(bool Resize, TPixelGraphic* Source, long double Angle);
    void RotateRect(int DstCX, int DstCY, TPixelGraphic* Source, int SrcHeight, int SrcWidth, int SrcY, int SrcX,
                    int SrcCY, int SrcCX, long double Angle);
    // Flip reverses every row (left-right); Mirror reverses the row order (top-bottom).
    void Flip();
    void Mirror();
    // Filters Source into this graphic; in place only with filters that can filter the palette
    // (else EPGFilter).
    void ApplyFilter(TPGFilter* Filter, TPixelGraphic* Source);
    // Limited-error Floyd-Steinberg dithering; callers scan rows in serpentine order (even rows
    // left to right) and call NextDitherRow before each row.
    void PrepareDither();
    void NextDitherRow();
    void DitherPixel(int X, int Y, int Blue, int Green, int Red);
    void FreeDitherBuffers();
    // Pixels stored here go through DitherPixel: Dither is on and the format is indexed.
    bool DitherApplies() const { return dither_ && pixelFormat_ != pf24Bit; }

private:
    std::vector<int> ditherLimit_;   // the error-limit table, 511 entries for -255..255
    std::vector<int> ditherRows_[2]; // error sums of the current and next row, (width + 2) * 3 each
    int ditherCurrent_ = 0;

public:
    // ---- Colour reduction (conversions module): ReduceColors in image/ops/ReduceColors.h ----

private:
    std::uint32_t OutsideGet() const;
    void OutsideSet() const;
    std::uint32_t NearestColorIndexSlow(TColor Color);
    std::uint32_t NearestInCube(TColor Color);
    std::uint32_t NearestExhaustive(TColor Color) const;
    void SeedColorCube();
    void PaletteChanged();
    void RebuildColorTable();
    void FlushCanvas();
    void ApplyLoadGamma();
    // The colour class the writers see (save step 4).
    TPGColorRes CurrentColorRes();
    // A copy converted to the target colour class (save step 8); defined beside the colour
    // reduction it uses, in image/ops/SaveConversion.cpp.
    std::unique_ptr<TPixelGraphic> MakeSaveCopy(TPGColorRes Target);
    // Reads Length bytes in ten progress pieces; a short stream is no error. True when aborted.
    bool ReadPixelData(platform::Stream& Stream, std::uint8_t* Buffer, std::int64_t Length);

    std::uint32_t background_ = 0;
    TPGPixelFormat pixelFormat_ = pf24Bit;
    std::uint8_t* bits_ = nullptr;
    platform::LargeBuffer store_;
    std::unique_ptr<TPGCanvasLink> canvas_;
    bool canvasFlushDue_ = false;
    bool dither_ = true;
    std::uint8_t ditherErrorLimit_ = 32;
    bool ditherErrorLimitAuto_ = true;
    bool ditherErrorLimitSoft_ = true;
    bool useColorCache_ = true;
    bool fastJPGRead_ = false;
    int width_ = 0;
    int height_ = 0;
    bool noRealizePalette_ = false;
    bool grayPalette_ = false;
    long double fileGamma_;
    std::int64_t imageBytes_ = 0;
    int paletteCount_ = 0;
    int rowBytes_ = 0;
    // Nearest-colour caches: last answer, and a 32 x 64 x 32 cube of answers filled on demand.
    std::unique_ptr<std::uint8_t[]> cube_;
    std::unique_ptr<std::uint64_t[]> cubeFilled_;
    bool cacheStale_ = true;
    bool paletteChanged_ = true;
    TColor lastColor_ = TColor(0);
    std::uint32_t lastAnswer_ = 0;
    std::vector<TColor> palette_;
    std::array<TColor, 256> colorTable_{};
    TPaletteIdent paletteIdent_ = pTrueColor;
    bool rgbWeighting_ = true;
    std::uint8_t rotateInterpolation_ = 1;
    TStretchMode stretchMode_ = smPrecise;
    bool transparent_ = false;
    int changeLock_ = 0;
    TPGWarningAction readWarningAction_ = pgwaOKCancelBox;
    bool rangeCheck_ = false;
    TPGWarningAction saveColorResWarningAction_ = pgwaOKCancelBox;
};

// Reports progress for the lifetime of a scope: OnProgressStart now, OnProgressEnd at the end
// (also when an exception leaves the scope).
class TPGProgressScope {
public:
    explicit TPGProgressScope(TPixelGraphic& Graphic) : graphic_(Graphic) { graphic_.ProgressStart(); }
    ~TPGProgressScope() { graphic_.ProgressEnd(); }
    TPGProgressScope(const TPGProgressScope&) = delete;
    TPGProgressScope& operator=(const TPGProgressScope&) = delete;

private:
    TPixelGraphic& graphic_;
};

// ---- Small routines shared with the display code ----

constexpr int IntMin(int A, int B) { return A < B ? A : B; }
constexpr int IntMax(int A, int B) { return A > B ? A : B; }
// Left and top inclusive, right and bottom exclusive.
constexpr bool PointInRect(const TPoint& P, const TRect& R) {
    return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}
std::int64_t Ceil(long double X);
std::int64_t Floor(long double X);
// Base ^ Exponent with 1 for exponent 0, 0 for base 0 and 1 for base 1.
long double Power(long double Base, long double Exponent);
// With weighting (897 R + 1761 G + 342 B) div 1000, else R + G + B; both 0..765.
constexpr int GrayValue(int R, int G, int B, bool Weighted) {
    return Weighted ? (897 * R + 1761 * G + 342 * B) / 1000 : R + G + B;
}
constexpr int GrayValue(TColor Color, bool Weighted) {
    return GrayValue(GetRValue(Color), GetGValue(Color), GetBValue(Color), Weighted);
}
