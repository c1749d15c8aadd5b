// TPixelGraphic: pixel store, palette, change events, loading and saving.
#include "image/PGraphic.h"

#include "image/FileFormatReaderWriter.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// SetFormat checks every new image size against this value at the moment of the change.
std::int64_t PGMaxImageBytes = PGDefaultMaxImageBytes;

// Only 1, 4, 8 and 24 bits are accepted. Any other count throws.
TPGPixelFormat PixelFormatFromBitCount(int BitCount) {
    switch (BitCount) {
    case 1: return pf1Bit;
    case 4: return pf4Bit;
    case 8: return pf8Bit;
    case 24: return pf24Bit;
    default: throw EPGInvalidBitCountNum(PGTextFmt(20, "BitCountNum"));
    }
}

// fileGamma_ equals DisplayGamma, so ApplyLoadGamma does nothing unless a reader changes it.
TPixelGraphic::TPixelGraphic() : fileGamma_(DisplayGamma) {}

TPixelGraphic::~TPixelGraphic() {
    if (canvas_) canvas_->ReleaseHandle();
}

// A null Source leaves an empty 24-bit image. The change lock makes OnChange fire once at the end,
// and EndChange also runs before an exception is rethrown.
void TPixelGraphic::Assign(const TPixelGraphic* Source) {
    if (Source == this) return;
    BeginChange();
    try {
        if (!Source) {
            SetFormat(0, 0, pf24Bit);
        } else {
            ReleaseCanvas();
            // The palette first, so that SetFormat keeps what fits the format.
            palette_ = Source->palette_;
            paletteCount_ = Source->paletteCount_;
            paletteIdent_ = Source->paletteIdent_;
            PaletteChanged();
            background_ = Source->background_;
            SetFormat(Source->width_, Source->height_, Source->pixelFormat_);
            // Both images now share width, height and format, and therefore imageBytes_.
            if (bits_ && Source->bits_) std::memcpy(bits_, Source->bits_, std::size_t(imageBytes_));
            // Copied again because SetFormat may have shortened the palette or set pTrueColor.
            palette_ = Source->palette_;
            paletteCount_ = Source->paletteCount_;
            paletteIdent_ = Source->paletteIdent_;
            PaletteChanged();
            dither_ = Source->dither_;
            ditherErrorLimit_ = Source->ditherErrorLimit_;
            ditherErrorLimitAuto_ = Source->ditherErrorLimitAuto_;
            ditherErrorLimitSoft_ = Source->ditherErrorLimitSoft_;
            useColorCache_ = Source->useColorCache_;
            fileGamma_ = Source->fileGamma_;
            rgbWeighting_ = Source->rgbWeighting_;
            rotateInterpolation_ = Source->rotateInterpolation_;
            stretchMode_ = Source->stretchMode_;
            transparent_ = Source->transparent_;
            rangeCheck_ = Source->rangeCheck_;
            readWarningAction_ = Source->readWarningAction_;
            saveColorResWarningAction_ = Source->saveColorResWarningAction_;
            // Recomputed from the actual entries, so a copied identity that no longer matches is
            // corrected.
            DerivePaletteIdent();
        }
    } catch (...) {
        EndChange();
        throw;
    }
    EndChange();
}

// Copies entries and count only. The identity is derived from the copied entries.
void TPixelGraphic::AssignPalette(const TPixelGraphic& Source) {
    ReleaseCanvas();
    palette_ = Source.palette_;
    paletteCount_ = Source.paletteCount_;
    PaletteChanged();
    DerivePaletteIdent();
}

// ---- Geometry ----

void TPixelGraphic::SetFormat(int Width, int Height, TPGPixelFormat PixelFormat) {
    if (Width < 0) throw EPGInvalidSize(PGText(22));
    if (Height < 0) throw EPGInvalidSize(PGText(21));
    if (PixelFormat > pf24Bit) throw EPGInvalidBitCountNum(PGTextFmt(20, "PixelFormat"));
    if (Width != width_ || Height != height_ || PixelFormat != pixelFormat_) {
        // One central size check protects every reader: 64-bit arithmetic, refused before
        // anything changes.
        const std::int64_t rowBytes = DIBRowBytes(Width, BitCountFromPixelFormat(PixelFormat));
        const auto imageBytes = platform::CheckedMul(std::uint64_t(rowBytes), std::uint64_t(Height));
        // An empty result from CheckedMul, which signals an overflowing product, is refused like
        // an oversized one.
        if (rowBytes > 0x7FFFFFFF || !imageBytes || *imageBytes > std::uint64_t(PGMaxImageBytes))
            throw EPGInvalidSize(PGTextFmt(27, "TPixelGraphic"));
        // Pending canvas drawing is flushed before the old pixels are dropped.
        FlushCanvasIfDue();
        ReleaseCanvas();
        store_.reset();
        bits_ = nullptr;
        width_ = Width;
        height_ = Height;
        pixelFormat_ = PixelFormat;
        rowBytes_ = int(rowBytes);
        imageBytes_ = std::int64_t(*imageBytes);
        // A zero-sized image keeps no store, and bits_ stays null.
        if (imageBytes_ > 0) {
            const int maxCount = MaxPaletteCountOf(pixelFormat_);
            if (paletteCount_ > maxCount) SetPaletteCount(maxCount);
            if (pixelFormat_ == pf24Bit) paletteIdent_ = pTrueColor;
            store_ = platform::AllocateLargeBuffer(std::size_t(imageBytes_));
            if (!store_) {
                // The size is zeroed so it never describes pixels that were not allocated.
                // pixelFormat_ keeps the new value.
                width_ = height_ = 0;
                rowBytes_ = 0;
                imageBytes_ = 0;
                throw EPixelGraphic(PGTextFmt(31, "CreateDIBSection"));
            }
            bits_ = store_.get();
            RebuildColorTable();
        }
    }
    // Runs even when nothing changed, so SetFormat with the current values still clears the image
    // to the background.
    if (bits_ && width_ > 0 && height_ > 0) Clear();
    else Changed();
}

// These setters do nothing for an unchanged value, unlike a direct SetFormat call.
void TPixelGraphic::SetWidth(int Width) {
    if (Width != width_) SetFormat(Width, height_, pixelFormat_);
}
void TPixelGraphic::SetHeight(int Height) {
    if (Height != height_) SetFormat(width_, Height, pixelFormat_);
}
void TPixelGraphic::SetPixelFormat(TPGPixelFormat PixelFormat) {
    if (PixelFormat != pixelFormat_) SetFormat(width_, height_, PixelFormat);
}

void TPixelGraphic::Clear() {
    FlushCanvasIfDue();
    if (!bits_) return;
    std::memset(bits_, 0, std::size_t(imageBytes_));
    if (background_ != 0) {
        // One row filled pixel by pixel, then copied: the same bytes as SetPixel everywhere.
        std::uint8_t* first = GetScanLine(0);
        // 8-bit pixels are single bytes, so memset of the index's low byte gives the same row.
        if (pixelFormat_ == pf8Bit) std::memset(first, int(background_ & 0xFF), std::size_t(width_));
        else
            for (int x = 0; x < width_; ++x) SetRawPixel(first, x, background_);
        // The whole row is copied, padding included, so every row matches the first.
        for (int y = 1; y < height_; ++y) std::memcpy(GetScanLine(y), first, std::size_t(rowBytes_));
    }
    Changed();
}

// ---- Pixels outside the image ----

std::uint32_t TPixelGraphic::OutsideGet() const {
    // With range checks off, reads outside the image return the raw background value, which is a
    // colour value for 24 bits and an index otherwise.
    if (rangeCheck_) throw EPGXYIndexOutOfRange(PGText(1));
    return background_;
}

void TPixelGraphic::OutsideSet() const {
    if (rangeCheck_) throw EPGXYIndexOutOfRange(PGText(1));
}

// ---- Palette ----

TColor TPixelGraphic::GetPaletteEntry(int I) const {
    // For true colour the index is the colour value itself, and no range applies.
    if (paletteIdent_ == pTrueColor) return TColor(std::uint32_t(I));
    if (I < 0 || I >= paletteCount_) throw EPGInvalidPaletteIndex(PGText(3));
    return palette_[std::size_t(I)];
}

void TPixelGraphic::SetPaletteEntry(int I, TColor Color) {
    // Any edit makes the identity pUnknown, even one that writes the same colour.
    if (paletteIdent_ == pNone || paletteIdent_ == pTrueColor) throw EPGNoPalette(PGText(2));
    if (I < 0 || I >= paletteCount_) throw EPGInvalidPaletteIndex(PGText(3));
    ReleaseCanvas();
    palette_[std::size_t(I)] = Color;
    paletteIdent_ = pUnknown;
    PaletteChanged();
}

void TPixelGraphic::SetPaletteCount(int N) {
    // A palette never outgrows its format's colour table (256 for 24 bits, which keeps one).
    const int maxCount = pixelFormat_ == pf24Bit ? 256 : GetMaxPaletteCount();
    N = std::clamp(N, 0, maxCount);
    if (N != paletteCount_) {
        ReleaseCanvas();
        // New entries are black. Shrinking drops the tail.
        palette_.resize(std::size_t(N), clBlack);
        paletteCount_ = N;
        paletteIdent_ = N > 0 ? pUnknown : pNone;
    }
    // Runs even when the count is unchanged, which marks the caches stale and refreshes
    // colorTable_.
    PaletteChanged();
}

// pNone and pTrueColor empty the palette. Fixed identities copy their table, cut to the format's
// maximum.
void TPixelGraphic::SetPaletteIdent(TPaletteIdent Ident) {
    if (Ident == paletteIdent_) return;
    ReleaseCanvas();
    if (Ident == pNone || Ident == pTrueColor) {
        SetPaletteCount(0);
    } else if (Ident >= pBlackWhite && Ident <= pSpecial252) {
        const std::vector<TColor>& fixed = FixedPalette(Ident);
        SetPaletteCount(int(fixed.size()));
        std::copy_n(fixed.begin(), paletteCount_, palette_.begin());
        // A table cut by a smaller format is no longer that identity.
        if (paletteCount_ < int(fixed.size())) {
            PaletteChanged();
            DerivePaletteIdent();
            return;
        }
    }
    // pUnknown sets only the identity and keeps the entries. pOptimized252Sys16 and pSource change
    // nothing here.
    if (Ident <= pSpecial252) paletteIdent_ = Ident;
    PaletteChanged();
}

// Every palette edit goes through here, so the cube is reseeded and colorTable_ stays in step.
void TPixelGraphic::PaletteChanged() {
    paletteChanged_ = true;
    cacheStale_ = true;
    RebuildColorTable();
}

// Slots past the palette repeat entry 0, or black when the palette is empty. Any byte index in
// colorTable_ therefore yields a colour.
void TPixelGraphic::RebuildColorTable() {
    const TColor pad = palette_.empty() ? clBlack : palette_[0];
    const std::size_t n = std::min<std::size_t>(palette_.size(), colorTable_.size());
    std::copy_n(palette_.begin(), n, colorTable_.begin());
    std::fill(colorTable_.begin() + std::ptrdiff_t(n), colorTable_.end(), pad);
}

// Switching the cache changes how the default case answers, so paletteChanged_ is set and OnChange
// is fired.
void TPixelGraphic::SetUseColorCache(bool Value) {
    if (Value == useColorCache_) return;
    useColorCache_ = Value;
    paletteChanged_ = true;
    Changed();
}

// Weighting changes GrayValue and so the grey-identity answers.
void TPixelGraphic::SetRGBWeighting(bool Value) {
    if (Value == rgbWeighting_) return;
    rgbWeighting_ = Value;
    paletteChanged_ = true;
}

void TPixelGraphic::SetBackGroundColor(TColor Color) {
    // Stored as a raw pixel value: a colour value for 24 bits, otherwise the nearest index. For a
    // pNone palette that lookup throws.
    background_ = pixelFormat_ == pf24Bit ? ColorValue(Color) : NearestColorIndex(Color);
}

TColor TPixelGraphic::GetBackGroundColor() const {
    // The low byte keeps the index within colorTable_.
    return pixelFormat_ == pf24Bit ? TColor(background_) : colorTable_[background_ & 0xFF];
}

// ---- Change notification ----

void TPixelGraphic::Changed() {
    // OnChange is suppressed while any change lock is held.
    if (changeLock_ == 0 && OnChange) OnChange(this);
}

// The count never drops below 0. Changed runs on every call but fires only once no lock remains.
void TPixelGraphic::EndChange() {
    if (changeLock_ > 0) --changeLock_;
    Changed();
}

// ---- Canvas link ----

void TPixelGraphic::AttachCanvas(std::unique_ptr<TPGCanvasLink> Canvas) {
    // The previous canvas handle is released before it is replaced.
    if (canvas_) canvas_->ReleaseHandle();
    canvas_ = std::move(Canvas);
}

// Flushing keeps the canvas, while ReleaseCanvas drops its handle. Both clear the pending flag.
void TPixelGraphic::FlushCanvas() {
    canvasFlushDue_ = false;
    if (canvas_) canvas_->Flush();
}

void TPixelGraphic::ReleaseCanvas() {
    canvasFlushDue_ = false;
    if (canvas_) canvas_->ReleaseHandle();
}

// ---- Loading ----

namespace {
// Releases a change lock however the scope is left.
struct ChangeScope {
    TPixelGraphic& g;
    explicit ChangeScope(TPixelGraphic& graphic) : g(graphic) { g.BeginChange(); }
    // Declared noexcept(false) so an exception from EndChange, such as one from OnChange, can
    // leave on a normal exit. During unwinding it is swallowed, because a second exception would
    // call std::terminate.
    ~ChangeScope() noexcept(false) {
        if (std::uncaught_exceptions() > 0) {
            try {
                g.EndChange();
            } catch (...) {
            }
        } else {
            g.EndChange();
        }
    }
};
} // namespace

// The extension of the file name helps choose the reader.
void TPixelGraphic::LoadFromFileIndex(const std::filesystem::path& FileName, int Index) {
    platform::FileStream stream(FileName, platform::FileMode::OpenRead);
    LoadFromStreamExt(stream, ExtractFileExtNoDot(FileName), Index);
}

void TPixelGraphic::LoadFromStreamExt(platform::Stream& Stream, const std::string& Extension, int Index) {
    FlushCanvasIfDue();
    ChangeScope lock(*this);
    // The image is emptied and the gamma reset before reading, so a reader starts from a known
    // state and may record the file gamma. OnChange fires when the scope ends, even after a failed
    // read.
    SetFormat(0, 0, pf24Bit);
    fileGamma_ = DisplayGamma;
    TFileFormatReader* reader = FindFileFormatReader(Stream, Extension);
    if (!reader) throw EPGUnknownFileFormat(PGText(6));
    reader->Read(Stream, *this, Index);
    ApplyLoadGamma();
    DerivePaletteIdent();
}

void TPixelGraphic::ApplyLoadGamma() {
    if (!GammaCorrectionOnLoad) return;
    const long double exponent = fileGamma_ / DisplayGamma;
    // Decimal gammas such as 1.89 / 1.8 must count as the ratio 1.05 they stand for, not as the
    // binary quotient just above it.
    if (std::fabs(exponent - 1.0L) <= 0.05L + 1e-12L) return;
    std::uint8_t table[256];
    // Entry i is 255*(i/255)^exponent rounded. With exponent 2, i=128 gives 255*0.25197 = 64.25,
    // which rounds to 64.
    for (int i = 0; i < 256; ++i) table[i] = std::uint8_t(platform::Round(255.0L * Power(i / 255.0L, exponent)));
    // 24-bit images have every byte remapped. Paletted images keep their indexes, and only the
    // palette entries change.
    if (pixelFormat_ == pf24Bit) {
        FlushCanvasIfDue();
        for (std::int64_t i = 0; i < imageBytes_; ++i) bits_[i] = table[bits_[i]];
    } else {
        ReleaseCanvas();
        for (TColor& c : palette_) c = RGB(table[GetRValue(c)], table[GetGValue(c)], table[GetBValue(c)]);
        PaletteChanged();
    }
    // The gamma is marked as matching the display, so a second call does nothing.
    fileGamma_ = DisplayGamma;
}

// ---- Saving ----

namespace {
// Row c: the classes tried, in order, when class c cannot be written.
constexpr std::uint8_t kColorResFallback[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 4, 6, 7, 3, 0, 2, 5}, {2, 4, 5, 6, 7, 3, 0, 1}, {3, 4, 6, 7, 2, 5, 0, 1},
    {4, 6, 7, 3, 2, 5, 0, 1}, {5, 6, 7, 2, 4, 3, 0, 1}, {6, 7, 4, 3, 5, 2, 0, 1}, {7, 6, 4, 3, 5, 2, 0, 1},
};
} // namespace

// Each row starts with its own class, so the current class is kept when writable. Otherwise the
// first writable class in the row wins. nullopt means the writer accepts none of them.
std::optional<TPGColorRes> ColorResFallback(TPGColorRes Current, TPGColorResSet Writable) {
    for (std::uint8_t c : kColorResFallback[Current])
        if (Writable.Contains(TPGColorRes(c))) return TPGColorRes(c);
    return std::nullopt;
}

// Depends on paletteIdent_, which is why saving derives it first.
TPGColorRes TPixelGraphic::CurrentColorRes() {
    switch (pixelFormat_) {
    case pf1Bit: return paletteIdent_ == pBlackWhite ? pgcrBlackWhite : pgcr2Colors;
    case pf4Bit: return paletteIdent_ == pSys16 ? pgcr16SysColors : paletteIdent_ == pGray16 ? pgcr16Grays : pgcr16Colors;
    case pf8Bit: return paletteIdent_ == pGray256 ? pgcr256Grays : pgcr256Colors;
    default: return pgcrTrueColor;
    }
}

void TPixelGraphic::SaveToFile(const std::filesystem::path& FileName) {
    SaveToFileExt(true, FileName, ExtractFileExtNoDot(FileName), nullptr);
}

void TPixelGraphic::SaveToFileStream(platform::Stream& Stream, const std::string& Extension) {
    SaveToFileExt(false, "", Extension, &Stream);
}

void TPixelGraphic::SaveToFileExt(bool ToFile, const std::filesystem::path& FileName, const std::string& Extension,
                                  platform::Stream* Stream) {
    FlushCanvasIfDue();
    std::string ext = LowerCase(Extension);
    // ".PNG" becomes "png".
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    if (FileFormatWriters().empty()) throw EPGFileFormatWritersEmpty(PGTextFmt(16, "FileFormatWriters"));
    TFileFormatWriter* writer = FindFileFormatWriter(ext);
    if (!writer) throw EPGUnknownExtension(PGTextFmt(19, ext));
    SaveWithWriter(*writer, ToFile, FileName, Stream);
}

void TPixelGraphic::SaveWithWriter(TFileFormatWriter& Writer, bool ToFile, const std::filesystem::path& FileName,
                                   platform::Stream* Stream) {
    // A size the format cannot hold is refused before the user is asked about colours.
    Writer.CheckSize(*this);
    DerivePaletteIdent();
    const TPGColorRes current = CurrentColorRes();
    const std::optional<TPGColorRes> target = ColorResFallback(current, Writer.CanWriteResolutions());
    if (!target) throw EPGCanWriteResolutionsEmpty(PGTextFmt(16, Writer.ClassName() + ".CanWriteResolutions"));

    std::unique_ptr<TPixelGraphic> copy;
    if (*target == current) {
        DerivePaletteIdent();
    } else {
        // pgwaIgnore goes ahead silently, while pgwaRaise leaves go false and throws below.
        bool go = saveColorResWarningAction_ == pgwaIgnore;
        if (saveColorResWarningAction_ == pgwaOKBox || saveColorResWarningAction_ == pgwaOKCancelBox) {
            const std::string text =
                PGTextFmt3(17, Writer.Description(), ColorResText(current), ColorResText(*target));
            const auto buttons = saveColorResWarningAction_ == pgwaOKBox ? platform::MsgBoxButtons::OK
                                                                         : platform::MsgBoxButtons::OKCancel;
            const auto answer = platform::ShowMessageBox(text, PGText(28), buttons);
            // A plain OK box goes ahead whatever the answer. OKCancel goes ahead only on OK.
            go = buttons == platform::MsgBoxButtons::OK || answer == platform::MsgBoxResult::OK;
        }
        if (!go) throw EPGCannotWriteColorRes(PGTextFmt2(18, Writer.Description(), ColorResText(current)));
        // The conversion happens on a copy, so this image stays unchanged.
        copy = MakeSaveCopy(*target);
    }
    TPixelGraphic& source = copy ? *copy : *this;
    if (ToFile) {
        // Atomic: the target is replaced only after a complete write.
        platform::WriteFileAtomically(FileName, [&](platform::Stream& file) { Writer.Write(file, source); });
    } else {
        Writer.Write(*Stream, source);
    }
}

// Always writes BMP, whatever extension the image came from.
void TPixelGraphic::SaveToStream(platform::Stream& Stream) { StandAloneBMPWriter().Write(Stream, *this); }

namespace {
void WriteLE32(platform::Stream& s, std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    s.WriteBuffer(b, 4);
}
} // namespace

// Writes a zero length, then the BMP, then goes back and patches in the number of bytes after the
// length field. For example, start 10 and end 1014 give 1014 - 10 - 4 = 1000.
void TPixelGraphic::WriteData(platform::Stream& Stream) {
    const std::int64_t start = Stream.Position();
    WriteLE32(Stream, 0);
    SaveToStream(Stream);
    const std::int64_t end = Stream.Position();
    Stream.SetPosition(start);
    WriteLE32(Stream, std::uint32_t(end - start - 4));
    Stream.SetPosition(end);
}

// Seeks to start + count afterwards, however much the reader consumed, so the data that follows
// stays aligned.
void TPixelGraphic::ReadData(platform::Stream& Stream) {
    std::uint8_t b[4];
    Stream.ReadBuffer(b, 4);
    const std::uint32_t count = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
    const std::int64_t start = Stream.Position();
    LoadFromStreamExt(Stream, "bmp", 0);
    Stream.SetPosition(start + count);
}

// ---- Clipboard (packed DIB) ----

void TPixelGraphic::LoadFromClipboardFormat(std::uint32_t Format, const void* Data, std::size_t Size) {
    // CF_DIB and CF_BITMAP data are both read as a DIB.
    if ((Format != CF_DIB && Format != CF_BITMAP) || !Data) throw EPGUnknownClipboardFormat(PGText(4));
    ChangeScope lock(*this);
    platform::ByteViewStream stream(Data, Size);
    ReadDIB(stream, false);
    fileGamma_ = DisplayGamma;
    DerivePaletteIdent();
}

void TPixelGraphic::SaveToClipboardFormat(std::uint32_t& Format, std::vector<std::uint8_t>& Data) {
    platform::MemoryStream stream;
    WriteDIB(stream);
    Data = stream.TakeData();
    Format = CF_DIB;
}

// ---- Small routines ----

std::int64_t Ceil(long double X) { return std::int64_t(std::ceil(X)); }
std::int64_t Floor(long double X) { return std::int64_t(std::floor(X)); }

// The special cases run before std::pow. Exponent 0 gives 1 even for base 0, and base 0 gives 0
// for any other exponent, including negative ones.
long double Power(long double Base, long double Exponent) {
    if (Exponent == 0.0L) return 1.0L;
    if (Base == 0.0L) return 0.0L;
    if (Base == 1.0L) return 1.0L;
    return std::pow(Base, Exponent);
}

// A palette shorter than the format's maximum may still be used by higher pixel indexes. The count
// is raised to cover the highest index found, and the scan stops once that reaches max - 1. For
// example, a 10-entry palette with a pixel of 12 gives 13.
int TPixelGraphic::WrittenPaletteCount() const {
    const int max = GetMaxPaletteCount();
    if (paletteCount_ >= max || !bits_) return paletteCount_;
    int highest = -1;
    for (int y = 0; y < height_ && highest < max - 1; ++y) {
        const std::uint8_t* row = GetScanLine(y);
        for (int x = 0; x < width_; ++x) highest = std::max(highest, int(RawPixel(row, x)));
    }
    return std::max(paletteCount_, highest + 1);
}

// The count is clamped to the format's maximum, so extra entries are dropped. The identity is set
// directly, not derived from the entries.
void TPixelGraphic::SetPaletteEntries(const std::vector<TColor>& Entries) {
    ReleaseCanvas();
    SetPaletteCount(int(Entries.size()));
    std::copy_n(Entries.begin(), paletteCount_, palette_.begin());
    paletteIdent_ = paletteCount_ > 0 ? pUnknown : pixelFormat_ == pf24Bit ? pTrueColor : pNone;
    PaletteChanged();
}
