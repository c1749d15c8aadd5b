#include "FuzzSupport.h"

#include "image/FileFormatReaderWriter.h"
#include "image/PGraphic.h"
#include "image/gif/GIFImage.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <algorithm>

namespace qvfuzz {

void Setup() {
    PGMaxImageBytes = MaxImageBytes;
    // All frames of one GIF together: the same bound as one pixel store.
    TGIFImage::PixelBudget = MaxImageBytes;
}

std::uint32_t TouchPixels(const std::uint8_t* Bits, std::int64_t Count) {
    std::uint32_t sum = 0;
    for (std::int64_t i = 0; Bits && i < Count; ++i) sum += Bits[i];
    return sum;
}

namespace {

// Multi-image files: the first image, and the last one the description names (bounded so
// that one input costs little).
constexpr int MaxIndexTried = 7;

void LoadIndex(const std::uint8_t* Data, std::size_t Size, const std::string& Extension, int Index) {
    platform::ByteViewStream stream(Data, Size);
    TPixelGraphic graphic;
    try {
        graphic.LoadFromStreamExt(stream, Extension, Index);
    } catch (const platform::Exception&) {
        return;
    }
    volatile std::uint32_t sink = TouchPixels(graphic.GetBits(), graphic.GetImageBytes());
    (void)sink;
}

} // namespace

void LoadAndDescribe(const std::uint8_t* Data, std::size_t Size, const std::string& Extension) {
    std::string description, colors, remark, subFormat;
    int imageCount = 0, bitCount = 0, height = 0, width = 0;
    platform::ByteViewStream stream(Data, Size);
    // Never raises: an escaping exception is a finding.
    const bool described = GetGraphicStreamInfo(stream, Extension, 0, description, imageCount, bitCount, colors,
                                                height, width, remark, subFormat);
    LoadIndex(Data, Size, Extension, 0);
    if (described && imageCount > 1) {
        const int last = std::min(imageCount, MaxIndexTried) - 1;
        platform::ByteViewStream again(Data, Size);
        GetGraphicStreamInfo(again, Extension, last, description, imageCount, bitCount, colors, height, width, remark,
                             subFormat);
        LoadIndex(Data, Size, Extension, last);
    }
}

} // namespace qvfuzz
