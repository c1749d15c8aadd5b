#pragma once
// One frame of a GIF: image descriptor, local colour table, extensions and 8-bit pixels
// (one byte per pixel, rows top-down), with the bitmap and mask made on demand for drawing.
#include "image/gif/GIFBitmap.h"
#include "image/gif/GIFColorMap.h"
#include "image/gif/GIFExtension.h"
#include "image/gif/GIFItem.h"

#include <cstdint>
#include <memory>
#include <vector>

class TGIFSubImage : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFImage* Image);
    ~TGIFSubImage() override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int Value) { left_ = Value; }
    void SetTop(int Value) { top_ = Value; }
    bool Interlaced() const { return interlaced_; }
    void SetInterlaced(bool Value) { interlaced_ = Value; }
    // Right and bottom edges on the logical screen.
    int Right() const { return left_ + width_; }
    int Bottom() const { return top_ + height_; }

    TGIFColorMap& ColorMap() { return colorMap_; }
    const TGIFColorMap& ColorMap() const { return colorMap_; }
    // The local table when it has entries, else the global one.
    const TGIFColorMap& ActiveColorMap() const;

    std::vector<std::unique_ptr<TGIFExtension>>& Extensions() { return extensions_; }
    const std::vector<std::unique_ptr<TGIFExtension>>& Extensions() const { return extensions_; }
    void AddExtension(std::unique_ptr<TGIFExtension> Extension);
    TGIFGraphicControlExtension* GraphicControlExtension() const { return gce_; }

    // Pixels, Width() x Height(); empty for a frame that only holds extensions.
    const std::vector<std::uint8_t>& Data() const { return data_; }
    // New size and pixels (all Fill); the size passes the image's budget first.
    void SetSize(int Width, int Height, std::uint8_t Fill = 0);
    std::uint8_t* Pixels() { return data_.data(); }
    bool Empty() const { return data_.empty(); }
    bool Transparent() const { return transparent_; }
    int TransparentIndex() const { return gce_ && transparent_ ? gce_->TransparentColorIndex() : -1; }

    TGIFVersion GetVersion() const override;
    // From the frame's first extension or its descriptor on. A ";", a 0 or an unexpected
    // byte ends the frame after its extensions and stays unread.
    void LoadFromStream(platform::Stream& Stream) override;
    void SaveToStream(platform::Stream& Stream) override;
    void Assign(const TGIFSubImage& Source);
    // The frame takes a bitmap: indexed ones with their palette, device-dependent ones by
    // mapping colours as met, true colour through the image's colour reduction.
    void AssignBitmap(TGIFBitmap& Bitmap);
    // Sorts the table by use (ties by index), rewriting pixels and the transparent index;
    // Cut drops the entries after the last used one.
    void Optimize(bool Cut);

    // The frame as an 8-bit bitmap (its palette, or the colour cube when the image uses the
    // fixed palette), made on first use.
    const TGIFBitmap& Bitmap();
    bool HasBitmap() const { return bitmap_ != nullptr; }
    // Rows padded to 16 bits, most significant bit first, set where the pixel is
    // transparent; nullptr when no pixel is.
    const std::vector<std::uint8_t>* Mask();
    int MaskRowBytes() const { return ((width_ + 15) / 16) * 2; }
    bool MaskBit(int X, int Y) const;
    void FreeBitmap();

private:
    void ReadDescriptor(platform::Stream& Stream);
    void RenderBitmap();
    void RenderFixedPalette();
    void BuildMask();
    void SetPixelsFromIndexed(TGIFBitmap& Bitmap);
    void SetPixelsFromColors(TGIFBitmap& Bitmap);

    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool interlaced_ = false;
    TGIFColorMap colorMap_;
    std::vector<std::unique_ptr<TGIFExtension>> extensions_;
    std::vector<std::uint8_t> data_;
    bool transparent_ = false;
    TGIFGraphicControlExtension* gce_ = nullptr;
    std::unique_ptr<TGIFBitmap> bitmap_;
    std::vector<std::uint8_t> mask_;
    bool hasMask_ = false;
};
