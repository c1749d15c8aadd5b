// The BMP RLE4/RLE8 decoder on its own: the input is a 5-byte frame (flags, width, height)
// and the run-length data; the frame becomes a minimal bitmap header so that only the
// run-length data is left to mutate.
#include "FuzzSupport.h"

#include "image/PGraphic.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 5) return 0;
    const bool rle4 = Data[0] & 1;
    const bool statedSize = Data[0] & 2; // else biSizeImage 0: the decoder must go by the data
    const std::uint32_t width = (Data[1] | (Data[2] << 8)) & 0x3FF;
    const std::uint32_t height = (Data[3] | (Data[4] << 8)) & 0x3FF;
    const std::uint8_t* rle = Data + 5;
    const std::size_t rleSize = Size - 5;
    const std::uint32_t colors = rle4 ? 16 : 256;
    const std::uint32_t bitsOffset = 14 + 40 + 4 * colors;

    std::vector<std::uint8_t> file;
    file.reserve(bitsOffset + rleSize);
    file.push_back('B');
    file.push_back('M');
    Put32(file, std::uint32_t(bitsOffset + rleSize));
    Put32(file, 0);
    Put32(file, bitsOffset);
    Put32(file, 40);
    Put32(file, width);
    Put32(file, height);
    Put16(file, 1);
    Put16(file, rle4 ? 4 : 8);
    Put32(file, rle4 ? 2 : 1);
    Put32(file, statedSize ? std::uint32_t(rleSize) : 0);
    Put32(file, 2835);
    Put32(file, 2835);
    Put32(file, 0);
    Put32(file, 0);
    for (std::uint32_t i = 0; i < colors; ++i) Put32(file, i * 0x010101u);
    file.insert(file.end(), rle, rle + rleSize);

    platform::ByteViewStream stream(file.data(), file.size());
    TPixelGraphic graphic;
    try {
        graphic.LoadFromStreamExt(stream, "bmp", 0);
    } catch (const platform::Exception&) {
        return 0;
    }
    volatile std::uint32_t sink = qvfuzz::TouchPixels(graphic.GetBits(), graphic.GetImageBytes());
    (void)sink;
    return 0;
}
