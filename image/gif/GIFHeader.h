#pragma once
// The logical screen descriptor and the global colour table.
#include "image/gif/GIFColorMap.h"
#include "image/gif/GIFItem.h"

#include <cstdint>

class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage* Image);

    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int Value) { width_ = Value; }
    void SetHeight(int Value) { height_ = Value; }
    std::uint8_t BackgroundColorIndex() const { return background_; }
    void SetBackgroundColorIndex(std::uint8_t Value) { background_ = Value; }
    std::uint8_t AspectRatio() const { return aspect_; }
    int ColorResolution() const { return colorResolution_; }
    TGIFColorMap& ColorMap() { return colorMap_; }
    const TGIFColorMap& ColorMap() const { return colorMap_; }
    void Clear();
    void Assign(const TGIFHeader& Source);

    // "GIF" + version, then the descriptor with its packed byte rebuilt from the tables.
    void SaveToStream(platform::Stream& Stream) override;
    // Signature (retried once 4 bytes on), descriptor and global table.
    void LoadFromStream(platform::Stream& Stream) override;

private:
    int width_ = 0, height_ = 0;
    std::uint8_t background_ = 0, aspect_ = 0;
    int colorResolution_ = 0;
    TGIFColorMap colorMap_;
};
