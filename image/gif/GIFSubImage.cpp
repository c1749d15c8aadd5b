/*
 * Holds one GIF frame's pixels as one index byte per pixel and keeps the owning image's pixel
 * budget in step through ClaimPixels whenever that buffer is resized or dropped. A frame is read
 * from a stream (extensions, descriptor, optional local table, then the image data), written back
 * in the same order, copied from another frame or built from a bitmap. Bitmap and Mask render an
 * 8-bit bitmap and a 1-bit transparency mask on first use. Changes to size or colour order free
 * them so they are rebuilt. gce_ points into extensions_, which owns the extension.
 */
#include "image/gif/GIFSubImage.h"

#include "image/gif/GIFDecoder.h"
#include "image/gif/GIFEncoder.h"
#include "image/gif/GIFImage.h"
#include "image/gif/GIFPalettes.h"
#include "image/gif/GIFStreamUtils.h"
#include "image/gif/ReduceBitmapColors.h"

#include "platform/Numbers.h"

#include <algorithm>
#include <array>
#include <numeric>

TGIFSubImage::TGIFSubImage(TGIFImage* Image)
    : TGIFItem(Image), colorMap_([this](TGIFSeverity s, const std::string& t) { Warning(s, t); }) {}

TGIFSubImage::~TGIFSubImage() {
    // Gives this frame's pixels back to the image's budget.
    if (Image()) Image()->ClaimPixels(data_.size(), 0);
}

const TGIFColorMap& TGIFSubImage::ActiveColorMap() const {
    // With an empty local table, or no image, the frame uses colorMap_ itself.
    if (colorMap_.Count() > 0 || !Image()) return colorMap_;
    return Image()->GlobalColorMap();
}

void TGIFSubImage::AddExtension(std::unique_ptr<TGIFExtension> Extension) {
    if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(Extension.get())) {
        // gce_ does not own the extension; the last graphic control extension added wins.
        gce_ = gce;
        transparent_ = gce->Transparent();
    }
    extensions_.push_back(std::move(Extension));
}

void TGIFSubImage::SetSize(int Width, int Height, std::uint8_t Fill) {
    const std::uint64_t bytes = std::uint64_t(Width) * std::uint64_t(Height);
    if (Image()) {
        // The size is checked and claimed before the old pixels and bitmap are dropped.
        TGIFImage::CheckFrameSize(bytes);
        Image()->ClaimPixels(data_.size(), bytes);
    }
    // The old bitmap no longer matches the new size.
    FreeBitmap();
    data_.assign(static_cast<std::size_t>(bytes), Fill);
    width_ = Width;
    height_ = Height;
}

TGIFVersion TGIFSubImage::GetVersion() const {
    // A sorted-table flag or any extension needs the 89a format.
    if (colorMap_.Optimized() || !extensions_.empty()) return TGIFVersion::gv89a;
    return TGIFVersion::gv87a;
}

void TGIFSubImage::LoadFromStream(platform::Stream& Stream) {
    for (;;) {
        const std::uint8_t b = ReadStreamByte(Stream);
        if (b == '!') {
            AddExtension(ReadGIFExtension(Stream, this));
            continue;
        }
        if (b == ',') break;
        if (b != ';' && b != 0) Warning(TGIFSeverity::gsWarning, "Invalid extension introducer");
        Stream.Seek(-1, platform::SeekOrigin::Current);
        return;
    }
    ReadDescriptor(Stream);
}

void TGIFSubImage::ReadDescriptor(platform::Stream& Stream) {
    std::uint8_t d[9];
    ReadExact(Stream, d, 9);
    // Descriptor fields are little-endian 16-bit values for left, top, width and height, followed
    // by one packed flags byte.
    left_ = d[0] | (d[1] << 8);
    top_ = d[2] | (d[3] << 8);
    int w = d[4] | (d[5] << 8), h = d[6] | (d[7] << 8);
    // A zero width or height takes the logical screen size instead.
    if (w == 0 || h == 0) {
        w = Image()->GetWidth();
        h = Image()->GetHeight();
        Warning(TGIFSeverity::gsWarning, "Image exceeds Logical Screen size");
    }
    // In the packed byte, 0x40 means interlaced, 0x80 means a local table follows, 0x20 means
    // sorted, and the low three bits give the table size.
    interlaced_ = d[8] & 0x40;
    colorMap_.Clear();
    if (d[8] & 0x80) {
        // Low bits n give 2^(n+1) entries; for example, 7 gives 256.
        colorMap_.LoadFromStream(Stream, 2 << (d[8] & 7));
        colorMap_.SetOptimized(d[8] & 0x20);
    }
    // Without a transparent index the fill is 0, and the decoder gets the same fill value.
    const int fill = TransparentIndex();
    SetSize(w, h, static_cast<std::uint8_t>(fill < 0 ? 0 : fill));
    DecodeGIFImageData(Stream, data_.data(), w, h, interlaced_, static_cast<std::uint8_t>(fill < 0 ? 0 : fill),
                       [this](TGIFSeverity s, const std::string& t) { Warning(s, t); });
}

void TGIFSubImage::SaveToStream(platform::Stream& Stream) {
    // Extensions are written even for an empty frame, which holds only extensions.
    for (const auto& e : extensions_) e->SaveToStream(Stream);
    if (Empty()) return;
    const bool local = colorMap_.Count() > 0;
    std::uint8_t packed = interlaced_ ? 0x40 : 0;
    // The size field is BitsPerPixel - 1, so a 4-bit table writes 3, which reads back as 2 << 3 =
    // 16 entries.
    if (local) packed |= 0x80 | (colorMap_.Optimized() ? 0x20 : 0) | (colorMap_.BitsPerPixel() - 1);
    const std::uint8_t d[10] = {',',
                                std::uint8_t(left_),
                                std::uint8_t(left_ >> 8),
                                std::uint8_t(top_),
                                std::uint8_t(top_ >> 8),
                                std::uint8_t(width_),
                                std::uint8_t(width_ >> 8),
                                std::uint8_t(height_),
                                std::uint8_t(height_ >> 8),
                                packed};
    Stream.WriteBuffer(d, sizeof d);
    if (local) colorMap_.SaveToStream(Stream);
    // Without a local table, the code size follows the image's bits per pixel.
    const int bits = local ? colorMap_.BitsPerPixel() : Image()->BitsPerPixel();
    CreateGIFEncoder(Image()->Compression())
        ->Encode(Stream, data_.data(), width_, height_, interlaced_, ActiveColorMap().Count(), bits);
}

void TGIFSubImage::Assign(const TGIFSubImage& Source) {
    left_ = Source.left_;
    top_ = Source.top_;
    interlaced_ = Source.interlaced_;
    colorMap_.Assign(Source.colorMap_);
    extensions_.clear();
    gce_ = nullptr;
    transparent_ = false;
    // Clones go through AddExtension so that gce_ points at this frame's copy rather than the
    // source's.
    for (const auto& e : Source.extensions_) AddExtension(e->Clone(this));
    // An empty source keeps its width and height but no pixels, and this frame's claim on the
    // budget is released.
    if (Source.Empty()) {
        if (Image()) Image()->ClaimPixels(data_.size(), 0);
        data_.clear();
        width_ = Source.width_;
        height_ = Source.height_;
        FreeBitmap();
        return;
    }
    // SetSize claims the budget and drops the bitmap before the pixels are copied.
    SetSize(Source.width_, Source.height_);
    data_ = Source.data_;
}

// ---- frames from bitmaps

void TGIFSubImage::AssignBitmap(TGIFBitmap& Bitmap) {
    if (Bitmap.PixelFormat() == TGIFPixelFormat::pf24bit) {
        TGIFImage& img = *Image();
        // 24-bit bitmaps are reduced with the image's settings, and the result is assigned by
        // calling this method again.
        auto reduced = ReduceBitmapColors(Bitmap, img.ColorReduction(), img.DitherMode(), img.ReductionBits());
        AssignBitmap(*reduced);
        return;
    }
    // A frame made from a bitmap sits at the top-left corner.
    left_ = top_ = 0;
    SetSize(Bitmap.Width(), Bitmap.Height());
    if (IsIndexedFormat(Bitmap.PixelFormat()))
        SetPixelsFromIndexed(Bitmap);
    else
        SetPixelsFromColors(Bitmap);
}

void TGIFSubImage::SetPixelsFromIndexed(TGIFBitmap& Bitmap) {
    colorMap_.ImportPalette(Bitmap.Palette());
    Image()->Progress(TGIFProgressStage::psStarting, 0, "Converting...");
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* out = data_.data() + std::size_t(y) * std::size_t(width_);
        // 8-bit rows are copied directly; other indexed formats are read pixel by pixel.
        if (Bitmap.PixelFormat() == TGIFPixelFormat::pf8bit)
            std::copy_n(Bitmap.ScanLine(y), width_, out);
        else
            for (int x = 0; x < width_; ++x) out[x] = static_cast<std::uint8_t>(Bitmap.PixelIndex(x, y));
        // Progress is reported every 32 rows; for example, row 64 of 200 reports 32.
        if (y % 32 == 0) Image()->Progress(TGIFProgressStage::psRunning, y * 100 / height_, "Converting...");
    }
    Image()->Progress(TGIFProgressStage::psEnding, 100, "Converting...");
}

// Colours are added to the table as they are met; the eight met last are tried first.
void TGIFSubImage::SetPixelsFromColors(TGIFBitmap& Bitmap) {
    colorMap_.Clear();
    std::array<std::pair<TGIFColor, int>, 8> recent{};
    int recentCount = 0, recentNext = 0;
    Image()->Progress(TGIFProgressStage::psStarting, 0, "Converting...");
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* in = Bitmap.ScanLine(y);
        std::uint8_t* out = data_.data() + std::size_t(y) * std::size_t(width_);
        for (int x = 0; x < width_; ++x, in += 3) {
            // Each scan line holds three bytes per pixel in blue, green, red order.
            const TGIFColor c{in[2], in[1], in[0]};
            int index = -1;
            for (int i = 0; i < recentCount && index < 0; ++i)
                if (recent[i].first == c) index = recent[i].second;
            if (index < 0) {
                index = colorMap_.AddUnique(c);
                // The cache is a ring: once all eight slots hold colours, slot recentNext is
                // overwritten oldest first.
                recent[recentNext] = {c, index};
                recentNext = (recentNext + 1) % 8;
                recentCount = std::min(recentCount + 1, 8);
            }
            out[x] = static_cast<std::uint8_t>(index);
        }
        if (y % 32 == 0) Image()->Progress(TGIFProgressStage::psRunning, y * 100 / height_, "Converting...");
    }
    Image()->Progress(TGIFProgressStage::psEnding, 100, "Converting...");
}

void TGIFSubImage::Optimize(bool Cut) {
    TGIFColorMap& map = colorMap_;
    // With one entry or none there is nothing to sort.
    if (map.Count() <= 1) return;
    std::array<std::uint64_t, 256> uses{};
    for (std::uint8_t p : data_) ++uses[p];
    std::array<int, 256> order;
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps equal counts in index order; for example, uses 5, 9, 5 give the order
    // 1, 0, 2.
    std::stable_sort(order.begin(), order.begin() + map.Count(), [&](int a, int b) { return uses[a] > uses[b]; });
    std::array<std::uint8_t, 256> newIndex;
    std::iota(newIndex.begin(), newIndex.end(), 0);
    TGIFColorMap sorted;
    for (int i = 0; i < map.Count(); ++i) {
        // newIndex maps old index to new; entries past Count keep their own value.
        newIndex[order[i]] = static_cast<std::uint8_t>(i);
        sorted.Add(map.Data()[order[i]]);
    }
    for (std::uint8_t& p : data_) p = newIndex[p];
    // The transparent index follows its colour to its new position.
    if (gce_) gce_->SetTransparentColorIndex(newIndex[gce_->TransparentColorIndex()]);
    int count = map.Count();
    if (Cut)
        while (count > 1 && uses[order[count - 1]] == 0) --count;
    map.Assign(sorted);
    map.SetCount(count);
    map.SetOptimized(true);
    // Pixel indices changed, so the cached bitmap is stale.
    FreeBitmap();
}

// ---- bitmaps for drawing

const TGIFBitmap& TGIFSubImage::Bitmap() {
    if (!bitmap_) RenderBitmap();
    return *bitmap_;
}

const std::vector<std::uint8_t>* TGIFSubImage::Mask() {
    if (!bitmap_) RenderBitmap();
    return hasMask_ ? &mask_ : nullptr;
}

bool TGIFSubImage::MaskBit(int X, int Y) const {
    // Bit 7 of each byte is the leftmost pixel; for example, X 10 is byte 1, bit 5 (mask 0x20).
    return (mask_[std::size_t(Y) * MaskRowBytes() + std::size_t(X >> 3)] >> (7 - (X & 7))) & 1;
}

void TGIFSubImage::FreeBitmap() {
    bitmap_.reset();
    mask_.clear();
    hasMask_ = false;
}

void TGIFSubImage::RenderBitmap() {
    auto bmp = std::make_unique<TGIFBitmap>(width_, height_, TGIFPixelFormat::pf8bit);
    // bitmap_ is set before rendering because RenderFixedPalette writes into it.
    bitmap_ = std::move(bmp);
    if (Image() && Image()->UsesFixedPalette()) {
        RenderFixedPalette();
    } else {
        bitmap_->SetPalette(ActiveColorMap().Export());
        if (Image()) Image()->Progress(TGIFProgressStage::psStarting, 0, "Rendering...");
        for (int y = 0; y < height_; ++y) {
            std::copy_n(data_.data() + std::size_t(y) * std::size_t(width_), width_, bitmap_->ScanLine(y));
            if (Image() && y % 32 == 0) Image()->Progress(TGIFProgressStage::psRunning, y * 100 / height_, "Rendering...");
        }
        if (Image()) Image()->Progress(TGIFProgressStage::psEnding, 100, "Rendering...");
    }
    // The mask is built after either rendering path.
    BuildMask();
}

// Floyd-Steinberg into the 6x6x6 cube, errors scaled by 1024, serpentine rows; transparent
// pixels take their colour's cube index without diffusion.
void TGIFSubImage::RenderFixedPalette() {
    bitmap_->SetPalette(CreateCubePalette216());
    const TGIFColorMap& map = ActiveColorMap();
    const int transparentIndex = TransparentIndex();
    // Indices past the table's end render as a default-constructed colour.
    auto colorOf = [&](int i) { return i < map.Count() ? map.Data()[i] : TGIFColor{}; };
    // The scaled value divided by 51*1024 and rounded gives a cube level from 0 to 5; for example,
    // 128*1024 gives 2.51, which rounds to 3.
    auto level = [](long v) { return static_cast<int>(std::clamp<std::int64_t>(platform::Round(v / (51.0L * 1024)), 0, 5)); };
    // Each row has one spare entry at each end, so the neighbours of edge pixels need no bounds
    // checks; each entry holds three channels, and pixel x lives at entry x+1.
    std::vector<long> cur(std::size_t(width_ + 2) * 3, 0), next(cur.size(), 0);
    for (int y = 0; y < height_; ++y) {
        // Even rows run left to right and odd rows right to left; the error pushed forward follows
        // dir.
        const int dir = (y % 2 == 0) ? 1 : -1;
        const std::uint8_t* in = data_.data() + std::size_t(y) * std::size_t(width_);
        std::uint8_t* out = bitmap_->ScanLine(y);
        for (int i = 0; i < width_; ++i) {
            const int x = dir > 0 ? i : width_ - 1 - i;
            const TGIFColor c = colorOf(in[x]);
            if (in[x] == transparentIndex) {
                out[x] = static_cast<std::uint8_t>(level(c.Red * 1024L) * 36 + level(c.Green * 1024L) * 6 +
                                                   level(c.Blue * 1024L));
                continue;
            }
            const int channel[3] = {c.Red, c.Green, c.Blue};
            int q[3];
            for (int k = 0; k < 3; ++k) {
                // Clamping keeps accumulated error from pushing a channel outside 0..255.
                const long v = std::clamp<long>(channel[k] * 1024L + cur[std::size_t(x + 1) * 3 + k], 0, 255 * 1024L);
                q[k] = level(v);
                // For example, 128 gives level 3 (153), so the error is -25*1024. It is spread
                // 7/16 ahead, 3/16 behind on the next row, 5/16 below and 1/16 ahead on the next
                // row.
                const long err = v - q[k] * 51L * 1024;
                cur[std::size_t(x + 1 + dir) * 3 + k] += err * 7 / 16;
                next[std::size_t(x + 1 - dir) * 3 + k] += err * 3 / 16;
                next[std::size_t(x + 1) * 3 + k] += err * 5 / 16;
                next[std::size_t(x + 1 + dir) * 3 + k] += err / 16;
            }
            // The cube index is red*36 + green*6 + blue.
            out[x] = static_cast<std::uint8_t>(q[0] * 36 + q[1] * 6 + q[2]);
        }
        // next becomes the current row's error buffer, and the old buffer is cleared for the row
        // after.
        cur.swap(next);
        std::fill(next.begin(), next.end(), 0);
    }
}

void TGIFSubImage::BuildMask() {
    mask_.clear();
    hasMask_ = false;
    const int t = TransparentIndex();
    // No transparent index means no mask.
    if (t < 0) return;
    const int rowBytes = MaskRowBytes();
    // Rows are MaskRowBytes wide, padded to 16 bits; for example, width 20 gives 4 bytes.
    mask_.assign(std::size_t(rowBytes) * std::size_t(height_), 0);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* in = data_.data() + std::size_t(y) * std::size_t(width_);
        std::uint8_t* row = mask_.data() + std::size_t(y) * std::size_t(rowBytes);
        for (int x = 0; x < width_; ++x)
            if (in[x] == t) {
                row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
                hasMask_ = true;
            }
    }
    // A frame with no transparent pixel keeps no buffer, and Mask returns nullptr.
    if (!hasMask_) mask_.clear();
}
