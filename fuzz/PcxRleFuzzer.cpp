// The PCX run-length decoder on its own: the first two bytes give the line length, the rest
// is run-length data decoded line by line until it ends.
#include "FuzzSupport.h"

#include "image/codecs/PCXReader.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void EndOfData() { throw platform::EReadError(); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 2) return 0;
    const std::size_t length = 1 + ((Data[0] | (Data[1] << 8)) & 0x1FFF);
    platform::ByteViewStream stream(Data + 2, Size - 2);
    TBufferedReader in(stream, 256, EndOfData);
    std::vector<std::uint8_t> line(length);
    try {
        for (;;) PCXDecodeLine(in, line.data(), line.size());
    } catch (const platform::Exception&) {
    }
    return 0;
}
