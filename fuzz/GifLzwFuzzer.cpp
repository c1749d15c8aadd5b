// The GIF LZW decoder on its own: a 4-byte frame (flags, width, height, fill) and then the
// image data as a GIF stores it (code size byte, sub-blocks, terminator).
#include "FuzzSupport.h"

#include "image/gif/GIFDecoder.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 4) return 0;
    const bool interlaced = Data[0] & 1;
    const int width = Data[1] + 1;
    const int height = Data[2] + 1;
    const std::uint8_t fill = Data[3];
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height));
    platform::ByteViewStream stream(Data + 4, Size - 4);
    try {
        DecodeGIFImageData(stream, pixels.data(), width, height, interlaced, fill, [](TGIFSeverity, const std::string&) {});
    } catch (const platform::Exception&) {
    }
    return 0;
}
